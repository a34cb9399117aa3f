/*
 * Watches for matching HID devices and posts their arrival, removal and input reports to the
 * notification center. start() records the service and then blocks in run() until stop() ends the
 * loop; mutex_ guards the service reference and the generation number that tell run() whether it
 * was stopped early. Tasks posted through ArrivalStampingQueue carry the time they were posted,
 * and read() attaches that time to the report.
 */
#include "lumora/glassesdevice/hid_device_monitor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace lumora::glassesdevice {

namespace {

// Set only while a stamped task runs on this thread, so postedAt() gives nullopt elsewhere.
thread_local std::optional<std::chrono::steady_clock::time_point> runningTaskPostedAt;

}  // namespace

void ArrivalStampingQueue::post(platform::Task task) {
    // The clock is read when the lambda is created, on the posting side, so time spent waiting in
    // the queue does not shift the stamp.
    loop_->post([at = clock_.monotonicNow(), task = std::move(task)] {
        // The outer value is put back afterwards because a task may itself run the loop; the rest
        // of that task then sees its own time again.
        const auto outer = std::exchange(runningTaskPostedAt, at);
        task();
        runningTaskPostedAt = outer;
    });
}

void ArrivalStampingQueue::postAfter(std::chrono::milliseconds delay, platform::Task task) {
    loop_->postAfter(delay, std::move(task));  // no arrival to keep
}

std::optional<std::chrono::steady_clock::time_point> ArrivalStampingQueue::postedAt() {
    return runningTaskPostedAt;
}

HIDDeviceMonitor::HIDDeviceMonitor(std::vector<HIDMonitorData> vp, int reportSize, NotificationCenter& center,
                                   const platform::Clock& clock)
    : vp_(std::move(vp)),
      reportSize_(reportSize),
      center_(center),
      delivery_(std::make_shared<ArrivalStampingQueue>(runLoop_, clock)) {}

void HIDDeviceMonitor::start(const std::shared_ptr<platform::HIDService>& service) {
    begin(service);
    run(service);
}

// Separate from run() so that the service can be recorded before a thread is started. A stop() in
// between clears managerRef_, and run() then returns at once.
void HIDDeviceMonitor::begin(const std::shared_ptr<platform::HIDService>& service) {
    std::lock_guard lock(mutex_);
    managerRef_ = service;
    ++generation_;
}

void HIDDeviceMonitor::run(const std::shared_ptr<platform::HIDService>& service) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (managerRef_ != service) return;  // stopped before the thread got here
        generation = generation_;
    }
    std::vector<platform::HIDMatch> criteria;
    for (const HIDMonitorData& rule : vp_) criteria.push_back({rule.vendorId, rule.productId});
    service->setDeviceMatchedHandler([this](platform::HIDDevicePtr device) { rawDeviceAdded(device); });
    service->setDeviceRemovedHandler([this](platform::HIDDevicePtr device) { rawDeviceRemoved(device); });
    // Matching after opening: the service then reports every device already attached.
    if (!service->open()) {
        std::printf("[kavoVeyra] The HID service cannot be opened\n");
        std::fflush(stdout);
    }
    service->setMatching(criteria);
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        // The generation also catches a stop() followed by a new begin() with the same service,
        // which the pointer comparison alone would miss.
        stopped = managerRef_ != service || generation_ != generation;
    }
    // A stop() that came before this point may have quit the loop before it ran: it is not run then.
    if (!stopped) runLoop_->run();
    service->close();
    // Tasks the service posted before it closed find their handlers cleared; run them so that nothing
    // of this run stays queued.
    runLoop_->runPending();
    // Devices are closed after the last tasks have run, and their handlers are cleared first so
    // that no report calls back into this monitor.
    for (const auto& device : open_) {
        device->setInputReportHandler(0, nullptr);
        device->close();
    }
    open_.clear();
}

// Does nothing when already stopped. Opened devices are left to run(), since mutex_ does not cover
// open_.
void HIDDeviceMonitor::stop() {
    std::lock_guard lock(mutex_);
    if (!managerRef_) return;
    managerRef_->close();
    managerRef_.reset();
    const std::uint64_t generation = generation_;
    runLoop_->quit();
    // Also from inside the loop, in case run() had not started yet when quit() came.
    runLoop_->post([this, generation] {
        std::lock_guard inner(mutex_);
        // Quits only if no newer run has begun; otherwise a leftover task from this stop would end
        // the next run's loop.
        if (!managerRef_ && generation_ == generation) runLoop_->quit();
    });
}

void HIDDeviceMonitor::rawDeviceAdded(const platform::HIDDevicePtr& device) {
    // A device reported twice is ignored, so it is neither opened nor announced again while it is
    // in open_.
    if (!device || std::find(open_.begin(), open_.end(), device) != open_.end()) return;
    const platform::HIDDeviceInfo& info = device->info();
    if (info.usage) {
        std::printf("Device Primary Usage: %lld\n", static_cast<long long>(*info.usage));
        std::fflush(stdout);
        if (*info.usage == 1) return;
    }
    if (device->open()) {
        // The device holds this handler, so a strong pointer in it would keep the device alive
        // through itself.
        std::weak_ptr<platform::HIDDevice> weak = device;
        device->setInputReportHandler(static_cast<std::size_t>(std::max(reportSize_, 0)),
                                      [this, weak](std::vector<std::uint8_t> report) {
                                          if (const auto source = weak.lock())
                                              read(source, std::move(report));
                                      });
        open_.push_back(device);
    }
    // Also posted when open() failed; such a device is announced but is not in open_ and delivers
    // no reports here.
    center_.post(notifications::HIDDeviceConnected, UserInfo{{"device", HIDDevice::from(device)}});
}

void HIDDeviceMonitor::rawDeviceRemoved(const platform::HIDDevicePtr& device) {
    const HIDDevice record = HIDDevice::from(device);
    center_.post(notifications::HIDDeviceDisconnected, UserInfo{{"id", record.id}, {"device", record}});
    // Released only now that the removal has been announced.
    if (const auto found = std::find(open_.begin(), open_.end(), device); found != open_.end()) {
        device->setInputReportHandler(0, nullptr);
        device->close();
        open_.erase(found);
    }
}

void HIDDeviceMonitor::read(const platform::HIDDevicePtr& device, std::vector<std::uint8_t> report) {
    // The source pointer lets each receiver pick out its own device's reports.
    UserInfo info{{"data", std::move(report)}, {"source", device}};
    if (const auto arrivedAt = ArrivalStampingQueue::postedAt()) info.emplace("arrivedAt", *arrivedAt);
    center_.post(notifications::HIDDeviceDataReceived, {}, std::move(info));
}

}  // namespace lumora::glassesdevice
