#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/dispatch.h"

namespace lumora::presets {

// Follows a monitor's reported orientation (VCP 0xAA, 1..4 for 0/90/180/270 degrees): while it runs, a
// background thread reads it once per interval and asks the host to rotate the display whenever the
// system's rotation differs. start() and stop() are called on the main queue, where the published
// values change; the thread never waits for the main queue.
class OrientationPollingService {
public:
    // `clock` times the pauses and the monitor's protocol waits; a stop ends a pause at once.
    explicit OrientationPollingService(platform::DispatchQueue& mainQueue,
                                       platform::Clock& clock = platform::systemClock());
    ~OrientationPollingService();  // stops and joins

    OrientationPollingService(const OrientationPollingService&) = delete;
    OrientationPollingService& operator=(const OrientationPollingService&) = delete;

    sdk::Published<std::uint32_t> rotationValue{0};
    sdk::Published<std::uint32_t> maxValue{0};

    // Starts the loop unless one was started and not stopped since (also when it has ended).
    void start(sdk::LumoraDevicePtr device, sdk::MainAppServicePtr host, sdk::LoggerPtr logger,
               std::chrono::nanoseconds interval);
    // Ends the loop: a pause ends at once, a cycle under way finishes; joins the thread.
    void stop();

    bool hasTask() const { return task_.joinable(); }

private:
    void run(std::stop_token stop, const sdk::LumoraDevicePtr& device,
             const std::weak_ptr<sdk::IMainAppService>& host, const sdk::LoggerPtr& logger,
             std::chrono::nanoseconds interval);

    platform::DispatchQueue& mainQueue_;
    platform::Clock& clock_;
    // What the main queue's publications reach; reset on destruction so late ones do nothing.
    std::shared_ptr<OrientationPollingService*> self_;
    std::jthread task_;
};

}  // namespace lumora::presets
