#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lumora/glassesdevice/hid_device.h"
#include "lumora/glassesdevice/notification_center.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/hid_service.h"
#include "lumora/platform/run_loop_queue.h"

namespace lumora::glassesdevice {

// The HID thread's run loop as the service posts to it: each task keeps the moment it was posted, which
// for an input report is the moment it arrived, however long the thread was held up before running it.
class ArrivalStampingQueue final : public platform::DispatchQueue {
public:
    ArrivalStampingQueue(std::shared_ptr<platform::RunLoopQueue> loop, const platform::Clock& clock)
        : loop_(std::move(loop)), clock_(clock) {}

    void post(platform::Task task) override;
    void postAfter(std::chrono::milliseconds delay, platform::Task task) override;
    bool isCurrent() const override { return loop_->isCurrent(); }

    // Inside a task posted here: when it was posted.
    static std::optional<std::chrono::steady_clock::time_point> postedAt();

private:
    std::shared_ptr<platform::RunLoopQueue> loop_;
    const platform::Clock& clock_;
};

// Watches the HID service for the devices of the matching table and turns every attach, removal and
// input report into a notification; an input report's carries its arrival ("arrivedAt"). start() is the
// body of the HID thread and returns after stop(); the service must deliver on deliveryQueue(), which
// runs on queue(), the HID thread's run loop. stop() may be called from any thread.
class HIDDeviceMonitor {
public:
    HIDDeviceMonitor(std::vector<HIDMonitorData> vp, int reportSize, NotificationCenter& center,
                     const platform::Clock& clock = platform::systemClock());

    // The run loop the service delivers on; start() runs it.
    const std::shared_ptr<platform::RunLoopQueue>& queue() const { return runLoop_; }
    // The same loop, with the arrival of what is posted to it kept: the queue to hand the service.
    const std::shared_ptr<ArrivalStampingQueue>& deliveryQueue() const { return delivery_; }

    // Runs until stop(); devices already attached are announced first. Open devices are closed
    // (their node and input buffer released) when they are removed or when start() returns.
    void start(const std::shared_ptr<platform::HIDService>& service);
    // start() in two halves: begin() on the thread that creates the HID thread, so that a stop()
    // right after it is not missed; run() as the HID thread's body.
    void begin(const std::shared_ptr<platform::HIDService>& service);
    void run(const std::shared_ptr<platform::HIDService>& service);
    // Does nothing before the first start().
    void stop();

private:
    void rawDeviceAdded(const platform::HIDDevicePtr& device);
    void rawDeviceRemoved(const platform::HIDDevicePtr& device);
    void read(const platform::HIDDevicePtr& device, std::vector<std::uint8_t> report);

    const std::vector<HIDMonitorData> vp_;
    const int reportSize_;
    NotificationCenter& center_;
    const std::shared_ptr<platform::RunLoopQueue> runLoop_ = std::make_shared<platform::RunLoopQueue>();
    const std::shared_ptr<ArrivalStampingQueue> delivery_;

    std::mutex mutex_;                                  // guards the two below (start and stop)
    std::shared_ptr<platform::HIDService> managerRef_;  // the running service, none when stopped
    std::uint64_t generation_ = 0;
    // Only on the HID thread: the devices given an input buffer, until their removal.
    std::vector<platform::HIDDevicePtr> open_;
};

}  // namespace lumora::glassesdevice
