/*
 * Turns a brightness key press into a level change on the external monitor with the requested
 * screen number. The handler checks the request, copies the monitors' numbers and handles, and
 * posts a step to the brightness queue. There the first matching monitor is looked up, its level
 * comes from the cache or from the monitor, and the new level is written and then shown. The tap
 * manager is told that the request has finished on the failure paths too, because a claimed
 * request stays pending until then.
 */
#include "lumora/app/brightness_adjuster.h"

#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/brightness_display.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/dispatch.h"

namespace lumora::app {

namespace {

constexpr std::uint32_t kStep = 10;
constexpr int kOsdImage = 1;
constexpr int kOsdPriority = 500;
constexpr int kOsdFadeMs = 1500;

}  // namespace

LastBrightnessAdjustment LastBrightnessAdjustment::seeded(std::chrono::system_clock::time_point now) {
    LastBrightnessAdjustment seed;
    seed.lastSeenTime = now - std::chrono::hours(24);
    return seed;
}

std::optional<BrightnessStep> brightnessStep(std::uint32_t current, std::uint32_t maximum,
                                             const std::string& type) {
    if (type == "up") {
        // At the end of the range nothing is written, but the level is still shown, so the key
        // press gets an answer.
        if (current == maximum) {
            return BrightnessStep{std::nullopt, maximum};
        }
        // Testing maximum < kStep first keeps the unsigned maximum - kStep from wrapping. With
        // maximum 100, a level of 95 goes to 100 here, not past it.
        if (maximum < kStep || current > maximum - kStep) {
            return BrightnessStep{maximum, maximum};
        }
        // Integer division drops the last digit: 57 gives 50 + 10 = 60, and 50 gives 60 too.
        const std::uint32_t level = current / kStep * kStep + kStep;
        return BrightnessStep{level, level};
    }
    if (type == "down") {
        if (current == 0) {
            return BrightnessStep{std::nullopt, 0};
        }
        if (current < kStep) {
            return BrightnessStep{0u, 0};
        }
        // current is at least 10 here, so the subtraction can't go below 0: 57 gives 50 - 10 = 40,
        // and 10 gives 0.
        const std::uint32_t level = current / kStep * kStep - kStep;
        return BrightnessStep{level, level};
    }
    return std::nullopt;
}

// lastSeen_ is built from clock(), which reads parts_, so parts_ must stay declared before
// lastSeen_.
BrightnessAdjuster::BrightnessAdjuster(Parts parts)
    : parts_(std::move(parts)), lastSeen_(LastBrightnessAdjustment::seeded(clock().now())) {}

MediaKeyEventTapManager& BrightnessAdjuster::tapManager() const {
    return parts_.tapManager ? *parts_.tapManager : MediaKeyEventTapManager::shared();
}

platform::Clock& BrightnessAdjuster::clock() const {
    return parts_.clock ? *parts_.clock : platform::systemClock();
}

void BrightnessAdjuster::debug(const std::string& message) const {
    if (parts_.logger) {
        parts_.logger->logDebug(message);
    }
}

// Null devices are skipped; a device without a "DisplayId" entry gets an empty id, which
// adjustBrightness passes over.
std::vector<BrightnessAdjuster::MonitorEntry> BrightnessAdjuster::snapshot(
    const std::vector<sdk::LumoraDevicePtr>& devices) {
    std::vector<MonitorEntry> entries;
    for (const auto& device : devices) {
        if (!device) {
            continue;
        }
        const auto found = device->deviceInformation().find("DisplayId");
        entries.push_back(
            {found == device->deviceInformation().end() ? std::string() : found->second, device->handle()});
    }
    return entries;
}

void BrightnessAdjuster::handleBrightnessNotification(const MediaKeyEventTapManager::UserInfo& userInfo) {
    const auto screen = userInfo.find(kScreenIdKey);
    const auto type = userInfo.find(kAdjustmentTypeKey);
    // any_cast on a pointer gives null for a value of another type, so a wrongly typed entry is
    // handled like a missing one.
    const auto* screenId = screen == userInfo.end() ? nullptr : std::any_cast<std::uint32_t>(&screen->second);
    const auto* adjustmentType = type == userInfo.end() ? nullptr : std::any_cast<std::string>(&type->second);
    if (!screenId || !adjustmentType) {
        if (parts_.logger) {
            parts_.logger->log(sdk::LoggerLevel::Information, "MainApp",
                               "Invalid or missing userInfo in BrightnessNotification");
        }
        tapManager().finishBrightnessRequest();
        return;
    }
    tapManager().claimBrightnessRequest();
    // The device list belongs to the main queue: the step gets a copy of what it needs.
    auto monitors = snapshot(parts_.devicesList ? parts_.devicesList->deviceList.get()
                                                : std::vector<sdk::LumoraDevicePtr>{});
    // The queued step doesn't keep the adjuster alive. If the adjuster is gone by then, the step
    // still finishes the request through manager, which is held by reference and must outlive the
    // queued work.
    std::weak_ptr<BrightnessAdjuster> weak = weak_from_this();
    auto& manager = tapManager();
    parts_.brightnessQueue->post(
        [weak, &manager, id = *screenId, kind = *adjustmentType, monitors = std::move(monitors)] {
            if (const auto self = weak.lock()) {
                self->adjustBrightness(id, kind, monitors);
            } else {
                manager.finishBrightnessRequest();
            }
        });
}

void BrightnessAdjuster::adjustBrightness(std::uint32_t screenId, const std::string& adjustmentType,
                                          const std::vector<MonitorEntry>& monitors) {
    for (const auto& monitor : monitors) {
        if (monitor.displayId.empty() || monitor.displayId.front() == '-') {
            continue;
        }
        const auto number = sdk::parseUnsigned32(monitor.displayId, 10);
        if (!number || *number != screenId) {
            continue;
        }
        // The search stops at the first monitor with this number, even when it has no handle, so a
        // later duplicate is not tried.
        if (monitor.handle) {
            stepBrightness(screenId, monitor.handle, adjustmentType, lastSeen_);
        }
        break;
    }
    tapManager().finishBrightnessRequest();
}

void BrightnessAdjuster::stepBrightness(std::uint32_t screenId, const sdk::MonitorHandle& handle,
                                        const std::string& adjustmentType,
                                        LastBrightnessAdjustment& lastAdjustment) {
    sdk::VCPAPI api(clock());
    std::uint32_t current = 0;
    std::uint32_t maximum = 0;
    const auto now = clock().now();
    // The cache holds one monitor, so a step on another display than the last one reads that
    // monitor afresh.
    if (now - lastAdjustment.lastSeenTime <= kCacheLifetime && lastAdjustment.lastMonitorId == screenId) {
        current = lastAdjustment.lastValue;
        maximum = lastAdjustment.lastMaxValue;
        debug("MainApp;Using cached brightness values: currentValue = " + std::to_string(current) +
              ", maxValue = " + std::to_string(maximum));
    } else {
        if (!api.GetVCPFeatureInternal(handle, sdk::vcp::kBrightness, current, maximum)) {
            debug("MainApp;Failed to get brightness value");
            return;
        }
        lastAdjustment.lastSeenTime = clock().now();
        lastAdjustment.lastValue = current;
        lastAdjustment.lastMaxValue = maximum;
        lastAdjustment.lastMonitorId = screenId;
        debug("MainApp;Fetched latest brightness values: currentValue = " + std::to_string(current) +
              ", maxValue = " + std::to_string(maximum));
    }
    const auto step = brightnessStep(current, maximum, adjustmentType);
    if (!step) {
        return;
    }
    if (step->write) {
        if (!api.SetVCPFeatureInternal(handle, sdk::vcp::kBrightness, *step->write)) {
            // The monitor kept its level: neither the cache nor the display may claim the new one.
            debug("MainApp;Failed to set brightness value");
            return;
        }
        // lastSeenTime stays as it was: writes don't extend the cache's life, so repeated presses
        // still lead to a fresh read.
        lastAdjustment.lastValue = *step->write;
    }
    const auto display = parts_.display ? parts_.display() : platform::sharedBrightnessDisplay();
    if (display) {
        display->showImage(kOsdImage, screenId, kOsdPriority, kOsdFadeMs, step->shown, maximum, false);
    }
}

}  // namespace lumora::app
