#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/media_key_tap.h"

namespace lumora::app {

inline constexpr const char* kBrightnessNotification = "BrightnessNotification";
inline constexpr const char* kScreenIdKey = "ScreenId";              // std::uint32_t
inline constexpr const char* kAdjustmentTypeKey = "AdjustmentType";  // std::string, "up" or "down"

// Watches the brightness keys: a press over an external screen is swallowed and becomes one
// "BrightnessNotification" unless a step is still pending; everything else passes on. Main queue,
// except the pending mark, which the brightness queue clears.
class MediaKeyEventTapManager {
public:
    using UserInfo = std::map<std::string, std::any>;
    // Posts a notification to the observers of this process, synchronously.
    using Poster = std::function<void(const std::string& name, const UserInfo& userInfo)>;
    using ScreenList = std::function<std::vector<platform::OnlineDisplay>()>;

    // The one manager: the system's tap service and the process's display registry; the application
    // gives it its poster.
    static MediaKeyEventTapManager& shared();

    MediaKeyEventTapManager(std::shared_ptr<platform::MediaKeyTapService> service, ScreenList screens,
                            Poster poster);

    void setPoster(Poster poster);

    // Creates the tap unless there is one; a refused tap stays off until the next launch.
    void startEventTap();
    // The tap callback: true passes the event on, false swallows it.
    bool mediaKeyTapCallback(const platform::TapEvent& event);
    // Turns the tap off or on; nothing without a tap.
    void setEventTapEnabled(bool enabled);
    // Takes the tap out of the run loop and forgets it (termination).
    void removeEventTap();
    bool isProcessTrusted() const;
    // Whether another program holds the brightness keys, so that no tap of ours sees them.
    bool keysTakenElsewhere() const { return service_ && service_->keysTakenElsewhere(); }

    // The first screen whose frame holds the pointer.
    std::optional<platform::OnlineDisplay> screenUnderMouse() const;
    static std::optional<std::uint32_t> screenNumber(const platform::OnlineDisplay& screen);

    const std::shared_ptr<platform::EventTapPort>& eventTap() const { return eventTap_; }

    // The observer that takes a posted request says so; the request's end (on any path) clears the mark.
    void claimBrightnessRequest() { requestClaimed_.store(true); }
    void finishBrightnessRequest() { isAdjustingBrightness.store(false); }

    // A step was requested and has not finished: further presses over external screens are dropped.
    std::atomic<bool> isAdjustingBrightness{false};

private:
    std::shared_ptr<platform::MediaKeyTapService> service_;
    ScreenList screens_;
    Poster poster_;
    std::shared_ptr<platform::EventTapPort> eventTap_;
    std::atomic<bool> requestClaimed_{false};
};

}  // namespace lumora::app
