/*
 * Builds a fixed panel with a centred message and a button that hands its click to the opener.
 * Only the ground follows the theme: it is looked up at each paint, so a theme change needs no
 * more than a repaint. The greys of the text and the outline are constants.
 */
#include "layout/system_managed_layout_mode_view.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "layout/layout_palette.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "model/display_settings_opener.h"

namespace lumora::veyra {

SystemManagedLayoutModeView::SystemManagedLayoutModeView(sdk::ThemeEnvironment& theme,
                                                         std::shared_ptr<DisplaySettingsOpener> opener,
                                                         double, double, bool, QWidget* parent)
    : QWidget(parent), theme_(theme), opener_(std::move(opener)) {
    setFixedSize(kWidth, kHeight);
    // Starts from the widget's own palette, so that only the two text roles differ from it.
    QPalette grey = palette();
    grey.setColor(QPalette::WindowText, QColor(112, 112, 112));
    grey.setColor(QPalette::ButtonText, QColor(112, 112, 112));

    message_ = new QLabel(sdk::toQString(sdk::kitText(
                              "Please use the system managed layout mode to configure your display layout.")),
                          this);
    message_->setPalette(grey);
    message_->setFont(sdk::kitFont(13));
    message_->setAlignment(Qt::AlignCenter);
    message_->setContentsMargins(16, 16, 16, 0);
    open_ = new QPushButton(sdk::toQString(sdk::kitText("Open System Settings")), this);
    open_->setPalette(grey);
    open_->setFont(sdk::kitFont(13));
    open_->setCursor(Qt::PointingHandCursor);
    connect(open_, &QPushButton::clicked, this, [this] {
        // Without an opener the button still shows, and a click does nothing.
        if (opener_) opener_->openSettings();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep the message and button together in the middle of the
    // height.
    column->addStretch();
    column->addWidget(message_, 0, Qt::AlignHCenter);
    column->addWidget(open_, 0, Qt::AlignHCenter);
    column->addStretch();
    themeConnection_ = theme_.observe([this] { update(); });
}

// The theme is held by reference and must outlive the panel; the observer captures `this`, so it
// is cut off before the members go.
SystemManagedLayoutModeView::~SystemManagedLayoutModeView() { themeConnection_.disconnect(); }

void SystemManagedLayoutModeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(sdk::roundedRectPath(QRectF(rect()), 6),
                     sdk::toQColor(layoutCanvasBackgroundColor(theme_.currentTheme().key())));
    // A 1-wide line is centred on its path, so half a unit inwards keeps it whole: across 968 the
    // path runs from 0.5 to 967.5.
    sdk::strokePath(painter, sdk::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6),
                    QPen(QColor(220, 220, 220), 1));
}

}  // namespace lumora::veyra
