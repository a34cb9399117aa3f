#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "lumora/platform/brightness_display.h"
#include "lumora/platform/display_registry.h"

class QWidget;

namespace lumora::platform {
class DispatchQueue;
}

namespace lumora::app {

// The on-screen brightness display as a small Qt overlay: a bar of the level on the display it
// belongs to, hidden after the fade time. Called from any thread; the widget lives on the GUI thread.
class BrightnessOverlay final : public platform::BrightnessDisplay,
                                public std::enable_shared_from_this<BrightnessOverlay> {
public:
    using ScreenBounds = std::function<std::optional<platform::DisplayBounds>(std::uint32_t displayId)>;

    // `mainQueue` must run on the GUI thread; null: the process's main queue at each call.
    explicit BrightnessOverlay(std::shared_ptr<platform::DispatchQueue> mainQueue = nullptr,
                               ScreenBounds bounds = {});
    ~BrightnessOverlay() override;

    void showImage(int image, std::uint32_t displayId, int priority, int msecUntilFade,
                   std::uint32_t filledChiclets, std::uint32_t totalChiclets, bool locked) override;

    // GUI thread: the overlay widget once shown (tests look at it).
    QWidget* widget() const;

private:
    struct View;
    void present(std::uint32_t displayId, int msecUntilFade, std::uint32_t filled, std::uint32_t total);

    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    ScreenBounds bounds_;
    std::unique_ptr<View> view_;
};

}  // namespace lumora::app
