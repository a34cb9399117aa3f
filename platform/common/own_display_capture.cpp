/*
 * Joins two capture services into one, so that callers see a single list of displays. Where both
 * services list the same display id, the own service wins, both in the list and when a stream is
 * made. No list is kept between calls: making a stream asks the own service again, so the choice
 * follows the displays that exist at that moment.
 */
#include <algorithm>

#include "lumora/platform/screen_capture.h"

namespace lumora::platform {
namespace {

class OwnDisplayCapture final : public ScreenCaptureService {
public:
    OwnDisplayCapture(std::shared_ptr<ScreenCaptureService> monitors,
                      std::shared_ptr<ScreenCaptureService> own)
        : monitors_(std::move(monitors)), own_(std::move(own)) {}

    Content fetchContent() override {
        // Own displays first: a display made while the monitors are asked is still listed.
        const auto own = own_->fetchContent();
        auto content = monitors_->fetchContent();
        const auto isOwn = [&own](const CaptureDisplay& display) {
            return std::any_of(own.displays.begin(), own.displays.end(),
                               [&display](const auto& o) { return o.displayId == display.displayId; });
        };
        // With monitors listing 1, 2 and 7 and the own service listing 7, the result is 1, 2 and
        // the own entry for 7, with no id from both sides.
        std::erase_if(content.displays, isOwn);
        content.displays.insert(content.displays.end(), own.displays.begin(), own.displays.end());
        // A failure to list monitors is dropped as long as there is some display to offer.
        if (!content.displays.empty()) content.error.reset();
        return content;
    }

    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override {
        const auto own = own_->fetchContent();
        const bool isOwn = std::any_of(own.displays.begin(), own.displays.end(), [&display](const auto& o) {
            return o.displayId == display.displayId;
        });
        return (isOwn ? own_ : monitors_)->makeStream(display, configuration, std::move(handlers), error);
    }

private:
    std::shared_ptr<ScreenCaptureService> monitors_;
    std::shared_ptr<ScreenCaptureService> own_;
};

}  // namespace

std::shared_ptr<ScreenCaptureService> withOwnDisplays(std::shared_ptr<ScreenCaptureService> monitors,
                                                      std::shared_ptr<ScreenCaptureService> own) {
    return std::make_shared<OwnDisplayCapture>(std::move(monitors), std::move(own));
}

}  // namespace lumora::platform
