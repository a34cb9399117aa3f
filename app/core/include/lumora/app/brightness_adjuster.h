#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/app/devices_view_model.h"
#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"

namespace lumora::platform {
class BrightnessDisplay;
class Clock;
class DispatchQueue;
}  // namespace lumora::platform

namespace lumora::app {

// The last brightness read: fresh for 60 seconds, for that display number only.
struct LastBrightnessAdjustment {
    std::chrono::system_clock::time_point lastSeenTime;
    std::uint32_t lastValue = 50;
    std::uint32_t lastMaxValue = 100;
    std::uint32_t lastMonitorId = 0;

    // A day old, so that the first step reads the monitor.
    static LastBrightnessAdjustment seeded(std::chrono::system_clock::time_point now);
};

// One step of the brightness keys: what to write (if anything) and what the display shows.
struct BrightnessStep {
    std::optional<std::uint32_t> write;
    std::uint32_t shown = 0;
};

// Up to the next multiple of 10 (at most the maximum), down to the multiple of 10 below the level
// rounded down (at least 0); nothing for another type.
std::optional<BrightnessStep> brightnessStep(std::uint32_t current, std::uint32_t maximum,
                                             const std::string& type);

// The brightness keys' work on the external monitors: the notification's handler on the main queue
// and the steps on the one serial brightness queue, which alone touches the cache.
class BrightnessAdjuster : public std::enable_shared_from_this<BrightnessAdjuster> {
public:
    struct Parts {
        std::shared_ptr<DevicesViewModel> devicesList;
        sdk::LoggerPtr logger;
        std::shared_ptr<platform::DispatchQueue> brightnessQueue;
        MediaKeyEventTapManager* tapManager = nullptr;  // null: MediaKeyEventTapManager::shared()
        platform::Clock* clock = nullptr;               // null: the system clock
        // The on-screen display at each step; empty: platform::sharedBrightnessDisplay().
        std::function<std::shared_ptr<platform::BrightnessDisplay>()> display;
    };

    static constexpr std::chrono::seconds kCacheLifetime{60};

    explicit BrightnessAdjuster(Parts parts);

    // Before the first notification (start-up makes the logger after the cache).
    void setLogger(sdk::LoggerPtr logger) { parts_.logger = std::move(logger); }

    // Main queue: checks the request, takes the monitors' numbers and channels as they are now and
    // hands the step to the brightness queue.
    void handleBrightnessNotification(const MediaKeyEventTapManager::UserInfo& userInfo);

    // A display number and channel of one listed monitor, taken on the main queue.
    struct MonitorEntry {
        std::string displayId;
        sdk::MonitorHandle handle;
    };
    static std::vector<MonitorEntry> snapshot(const std::vector<sdk::LumoraDevicePtr>& devices);

    // Brightness queue: finds the monitor and steps it; the pending mark is cleared on every path.
    void adjustBrightness(std::uint32_t screenId, const std::string& adjustmentType,
                          const std::vector<MonitorEntry>& monitors);
    // Brightness queue: one step on one monitor; reads and updates the cache.
    void stepBrightness(std::uint32_t screenId, const sdk::MonitorHandle& handle,
                        const std::string& adjustmentType, LastBrightnessAdjustment& lastAdjustment);

    // Brightness queue (or when it is idle).
    const LastBrightnessAdjustment& lastSeenMediaAuxSetting() const { return lastSeen_; }

private:
    MediaKeyEventTapManager& tapManager() const;
    platform::Clock& clock() const;
    void debug(const std::string& message) const;

    Parts parts_;
    LastBrightnessAdjustment lastSeen_;
};

}  // namespace lumora::app
