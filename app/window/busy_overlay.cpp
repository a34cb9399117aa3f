#include "busy_overlay.h"

#include <QPainter>

#include "lumora/app/main_window.h"
#include "lumora/uikit/theme_environment.h"
#include "window_image.h"

namespace lumora::app {

std::string spinnerImageName(const sdk::ThemeKey& key) {
    return key == sdk::ThemeKey::velmorTheme ? "velmor/loading"
           : key == sdk::ThemeKey::qorTheme  ? "qor/loading"
                                             : "standard/loading";
}

BusyOverlay::BusyOverlay(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    // The page area only: the sidebar and its monitor dropdown stay usable while a page waits for its
    // monitor, so the user can leave a page whose monitor does not answer.
    setGeometry(MainWindow::kMenuWidth, 0, MainWindow::kContainerWidth, MainWindow::kWindowHeight);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
        rotateDegree_ += 1;
        if (rotateDegree_ >= 360) rotateDegree_ = 0;
        // Only the turning spinner is drawn again (its square at any angle): the overlay is translucent,
        // so a whole repaint would repaint the window beneath a hundred times a second.
        constexpr int kTurningReach = 46;  // half the 64-point square's diagonal, rounded up
        update(width() / 2 - kTurningReach, height() / 2 - kTurningReach, 2 * kTurningReach,
               2 * kTurningReach);
    });
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(rotateDegree_);
    const QPixmap image = imageOf(windowImage(spinnerImageName(theme_.currentTheme())));
    if (!image.isNull()) {
        painter.drawPixmap(QRectF(-32, -32, 64, 64), image, image.rect());
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(-28, -28, 56, 56), 0, 270 * 16);
    }
}

}  // namespace lumora::app
