/*
 * Shows a small brightness panel near the bottom of a display and hides it again after a delay. A
 * request may only queue work: showImage posts to the main queue, and present then builds the
 * window on first use, updates the bar, places the window and restarts its hide timer. The same
 * window serves later requests, so a new one replaces what is on screen.
 */
#include "lumora/app/brightness_overlay.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "lumora/platform/dispatch.h"

namespace lumora::app {

namespace {
constexpr int kWidth = 200;
constexpr int kHeight = 56;
constexpr int kBottomMargin = 120;
}  // namespace

// The window is the Qt parent of bar and fade, so both raw pointers are valid only while it lives
// and must not be deleted separately.
struct BrightnessOverlay::View {
    std::unique_ptr<QWidget> window;
    QProgressBar* bar = nullptr;
    QTimer* fade = nullptr;
};

BrightnessOverlay::BrightnessOverlay(std::shared_ptr<platform::DispatchQueue> mainQueue, ScreenBounds bounds)
    : mainQueue_(std::move(mainQueue)), bounds_(std::move(bounds)), view_(std::make_unique<View>()) {}

BrightnessOverlay::~BrightnessOverlay() = default;

void BrightnessOverlay::showImage(int, std::uint32_t displayId, int, int msecUntilFade,
                                  std::uint32_t filledChiclets, std::uint32_t totalChiclets, bool) {
    auto& queue = mainQueue_ ? *mainQueue_ : platform::mainQueue();
    // The queued task holds only a weak reference, so an overlay destroyed before it runs is
    // skipped. This needs the overlay to be owned by a shared_ptr, otherwise the lock fails and
    // nothing shows.
    std::weak_ptr<BrightnessOverlay> weak = weak_from_this();
    queue.post([weak, displayId, msecUntilFade, filledChiclets, totalChiclets] {
        if (const auto self = weak.lock()) {
            self->present(displayId, msecUntilFade, filledChiclets, totalChiclets);
        }
    });
}

void BrightnessOverlay::present(std::uint32_t displayId, int msecUntilFade, std::uint32_t filled,
                                std::uint32_t total) {
    if (!view_->window) {
        view_->window =
            std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                   Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        view_->window->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->window->setObjectName("BrightnessOverlay");
        view_->window->setStyleSheet(
            "#BrightnessOverlay { background: rgba(30, 30, 30, 220); border-radius: 10px; }"
            "QLabel { color: white; }");
        auto* layout = new QVBoxLayout(view_->window.get());
        layout->addWidget(new QLabel(QStringLiteral("Brightness"), view_->window.get()));
        view_->bar = new QProgressBar(view_->window.get());
        view_->bar->setTextVisible(false);
        layout->addWidget(view_->bar);
        view_->window->resize(kWidth, kHeight);
        view_->fade = new QTimer(view_->window.get());
        view_->fade->setSingleShot(true);
        QObject::connect(view_->fade, &QTimer::timeout, view_->window.get(), &QWidget::hide);
    }
    // QProgressBar takes int, so the total is capped at the largest one. The value is capped at
    // the total: 20 filled of 16 shows as 16.
    view_->bar->setRange(0, static_cast<int>(std::min<std::uint32_t>(total, 0x7FFFFFFF)));
    view_->bar->setValue(static_cast<int>(std::min(filled, total)));
    // Centred, with a gap below: a 1920 x 1080 screen at 0,0 gives x = (1920 - 200) / 2 = 860 and
    // y = 1080 - 56 - 120 = 904. Without bounds the window is not moved.
    if (const auto screen = bounds_ ? bounds_(displayId) : std::nullopt) {
        view_->window->move(static_cast<int>(screen->x + (screen->width - kWidth) / 2),
                            static_cast<int>(screen->y + screen->height - kHeight - kBottomMargin));
    }
    view_->window->show();
    // Starting a running timer begins its wait anew, so repeated requests keep the panel up.
    view_->fade->start(msecUntilFade);
}

QWidget* BrightnessOverlay::widget() const { return view_->window.get(); }

}  // namespace lumora::app
