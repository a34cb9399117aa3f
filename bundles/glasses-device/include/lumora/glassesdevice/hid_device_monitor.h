#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "lumora/glassesdevice/hid_device.h"
#include "lumora/glassesdevice/notification_center.h"
#include "lumora/platform/hid_service.h"
#include "lumora/platform/run_loop_queue.h"

namespace lumora::glassesdevice {

// Watches the HID service for the devices of the matching table and turns every attach, removal and
// input report into a notification. start() is the body of the HID thread and returns after stop();
// the service must deliver on queue(), the HID thread's run loop. stop() may be called from any thread.
class HIDDeviceMonitor {
public:
    HIDDeviceMonitor(std::vector<HIDMonitorData> vp, int reportSize, NotificationCenter& center);

    // The run loop the service delivers on; start() runs it.
    const std::shared_ptr<platform::RunLoopQueue>& queue() const { return runLoop_; }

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

    std::mutex mutex_;                                  // guards the two below (start and stop)
    std::shared_ptr<platform::HIDService> managerRef_;  // the running service, none when stopped
    std::uint64_t generation_ = 0;
    // Only on the HID thread: the devices given an input buffer, until their removal.
    std::vector<platform::HIDDevicePtr> open_;
};

}  // namespace lumora::glassesdevice
