/*
 * Keeps the system's display rotation in step with the orientation a monitor reports. start()
 * launches one thread whose loop reads the monitor, compares the answer with the host's rotation,
 * asks for a change when they differ, posts the reading to the main queue and then waits. The
 * thread never touches the published values itself: it reaches them through a shared pointer cell
 * that the destructor empties.
 */
#include "model/orientation_polling.h"

#include <string>

#include "lumora/contract/logger.h"
#include "lumora/monitor/vcp_api.h"
#include "model/display_id.h"

namespace lumora::presets {

// The cell holds the address of this object, and closures on the main queue check it before use.
OrientationPollingService::OrientationPollingService(platform::DispatchQueue& mainQueue,
                                                     platform::Clock& clock)
    : mainQueue_(mainQueue), clock_(clock), self_(std::make_shared<OrientationPollingService*>(this)) {}

// The thread is joined first, so no new publication can be posted; those already queued then find
// a null pointer and do nothing.
OrientationPollingService::~OrientationPollingService() {
    stop();
    *self_ = nullptr;
}

void OrientationPollingService::start(sdk::LumoraDevicePtr device, sdk::MainAppServicePtr host,
                                      sdk::LoggerPtr logger, std::chrono::nanoseconds interval) {
    // A loop that returned by itself still leaves the thread joinable, so stop() must come before
    // another start().
    if (task_.joinable()) {
        return;
    }
    // The host weakly: the poll would otherwise keep it, and with it every plug-in and this service,
    // past the end of main.
    task_ = std::jthread([this, device = std::move(device), host = std::weak_ptr<sdk::IMainAppService>(host),
                          logger = std::move(logger),
                          interval](std::stop_token stop) { run(stop, device, host, logger, interval); });
}

void OrientationPollingService::stop() {
    if (task_.joinable()) {
        task_.request_stop();
        // Joining waits for a cycle under way, including its monitor read and host calls, so the
        // caller can be held up that long.
        task_.join();
    }
    task_ = std::jthread();
}

void OrientationPollingService::run(std::stop_token stop, const sdk::LumoraDevicePtr& device,
                                    const std::weak_ptr<sdk::IMainAppService>& host,
                                    const sdk::LoggerPtr& logger, std::chrono::nanoseconds interval) {
    sdk::VCPAPI api(clock_);
    const std::weak_ptr<OrientationPollingService*> target = self_;
    while (!stop.stop_requested()) {
        if (!device) {
            return;
        }
        std::uint32_t current = 0;
        std::uint32_t maximum = 0;
        // Without a handle the read is skipped and counts as failed, leaving `current` at 0.
        const bool read = device->handle() && api.GetOrientation(device->handle(), current, maximum);
        const auto displayID = displayIdOf(device.get());
        // A display without an identifier ends the loop for good instead of being retried.
        if (!displayID) {
            return;
        }
        // The host is held only for each call, never across the wait below.
        const int degrees = [&] {
            const auto liveHost = host.lock();
            // A host that is gone counts as 0 degrees here; the second lock below then keeps any
            // rotation from being requested.
            return liveHost ? liveHost->getDisplayRotation(*displayID) : 0;
        }();
        // Turns degrees into the monitor's code: 0 gives 1, 90 gives 2, 270 gives 4.
        const std::uint32_t expected = static_cast<std::uint32_t>(degrees / 90 + 1);
        if (logger) {
            logger->logDebug("[Pellora]rotationValue:" + std::to_string(degrees) + " currentValue:" +
                             std::to_string(expected) + " curVCP:" + std::to_string(current));
        }
        // Only a report of an orientation counts: a failed read (0) or "cannot tell" (0xFF) would
        // otherwise turn the display every cycle.
        if (read && current >= 1 && current <= 4 && expected != current) {
            // The inverse step: a reported 3 gives 3 * 90 - 90 = 180 degrees.
            const int newDegrees = static_cast<int>(current) * 90 - 90;
            if (const auto liveHost = host.lock()) {
                liveHost->setDisplayRotation(*displayID, newDegrees);
            }
            if (logger) {
                logger->logInformation("[Pellora]Set Screen Rotation to degrees:" +
                                       std::to_string(newDegrees));
            }
        }
        // Successful readings are published even when outside 1..4, since that range only guards
        // the rotation.
        if (read) {
            mainQueue_.post([target, current, maximum] {
                if (const auto self = target.lock(); self && *self) {
                    (*self)->rotationValue.set(current);
                    (*self)->maxValue.set(maximum);
                }
            });
        }
        // The cast drops any fraction of a microsecond, and passing the stop token lets stop() cut
        // the pause short.
        clock_.waitFor(std::chrono::duration_cast<std::chrono::microseconds>(interval), stop);
    }
}

}  // namespace lumora::presets
