/*
 * Simulates HID devices and the service that finds them. A device records the reports sent to it,
 * answers feature reads from a table and passes input reports to its handler; the service keeps
 * the attached devices and announces arrivals and removals that fit its criteria. For arrivals to
 * be announced, set the handlers, open the service, then set the criteria. Service and device each
 * have their own mutex, and detach() takes the service's before the device's.
 */
#include "lumora/platform/sim/simulated_hid_service.h"

#include <algorithm>
#include <utility>

namespace lumora::platform {

SimulatedHIDDevice::SimulatedHIDDevice(HIDDeviceInfo info, std::shared_ptr<DispatchQueue> queue)
    : info_(std::move(info)), input_(std::move(queue)) {}

bool SimulatedHIDDevice::open() {
    std::lock_guard lock(mutex_);
    if (openFails_) {
        return false;
    }
    // Must come before the loop, because deliverLocked() drops reports while the device is closed.
    open_ = true;
    ++openCount_;
    // The held list is emptied even if no handler is set, and the reports are then lost. A handler
    // that should see them has to be set before open().
    for (auto& report : std::exchange(heldUntilOpen_, {})) {
        deliverLocked(std::move(report));
    }
    return true;
}

void SimulatedHIDDevice::close() {
    std::lock_guard lock(mutex_);
    // Closing a closed device is allowed and not counted, so closeCount() shows real transitions.
    if (open_) {
        ++closeCount_;
    }
    open_ = false;
    // The handler does not survive a close; it has to be set again for the next session.
    hasInputHandler_ = false;
    input_.clear();
}

bool SimulatedHIDDevice::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void SimulatedHIDDevice::setInputReportHandler(std::size_t maxLength, InputReportHandler handler) {
    std::lock_guard lock(mutex_);
    maxInputLength_ = maxLength;
    hasInputHandler_ = static_cast<bool>(handler);
    input_.set(std::move(handler));
}

bool SimulatedHIDDevice::setReport(HIDReportType type, const std::vector<std::uint8_t>& report) {
    std::lock_guard lock(mutex_);
    // An empty report is refused because its first byte is needed below as the report id. Refused
    // reports do not appear in sentReports().
    if (!open_ || reportsFail_ || report.empty()) {
        return false;
    }
    sent_.push_back({type, report});
    if (responder_) {
        // Runs with mutex_ held. An answer is stored under the id of the report just sent and
        // replaces the earlier one, so the next getReport() for that id returns it; no answer
        // leaves the table unchanged.
        if (auto answer = responder_(type, report)) {
            featureAnswers_[report.front()] = std::move(*answer);
        }
    }
    return true;
}

std::optional<std::size_t> SimulatedHIDDevice::getReport(HIDReportType type, std::uint8_t reportId,
                                                         std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    // Counts every attempt, including those that fail below.
    ++getReportCount_;
    if (!open_ || reportsFail_ || type != HIDReportType::feature) {
        return std::nullopt;
    }
    const auto answer = featureAnswers_.find(reportId);
    if (answer == featureAnswers_.end()) {
        return std::nullopt;
    }
    // The shorter length wins: a 3-byte answer fills 3 bytes of an 8-byte buffer and returns 3,
    // while a 10-byte answer is cut to 8. The answer stays in the table for further reads.
    const std::size_t count = std::min(buffer.size(), answer->second.size());
    std::copy_n(answer->second.begin(), count, buffer.begin());
    return count;
}

void SimulatedHIDDevice::sendInputReport(std::vector<std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    deliverLocked(std::move(report));
}

void SimulatedHIDDevice::holdInputReportUntilOpen(std::vector<std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    heldUntilOpen_.push_back(std::move(report));
}

// Expects the caller to hold mutex_. Reports arriving while the device is closed or has no handler
// are dropped, not queued.
void SimulatedHIDDevice::deliverLocked(std::vector<std::uint8_t> report) {
    if (!open_ || !hasInputHandler_) {
        return;
    }
    if (report.size() > maxInputLength_) {
        // With a maximum of 8, a 10-byte report loses its last 2 bytes, and shorter ones pass
        // unchanged.
        report.resize(maxInputLength_);
    }
    input_.post(std::move(report));
}

void SimulatedHIDDevice::answerFeatureReport(std::uint8_t reportId, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    featureAnswers_[reportId] = std::move(bytes);
}

void SimulatedHIDDevice::setReportResponder(ReportResponder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void SimulatedHIDDevice::setOpenFails(bool fails) {
    std::lock_guard lock(mutex_);
    openFails_ = fails;
}

void SimulatedHIDDevice::setReportsFail(bool fails) {
    std::lock_guard lock(mutex_);
    reportsFail_ = fails;
}

std::vector<SimulatedHIDDevice::SentReport> SimulatedHIDDevice::sentReports() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int SimulatedHIDDevice::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

int SimulatedHIDDevice::closeCount() const {
    std::lock_guard lock(mutex_);
    return closeCount_;
}

int SimulatedHIDDevice::getReportCount() const {
    std::lock_guard lock(mutex_);
    return getReportCount_;
}

bool SimulatedHIDDevice::hasInputHandler() const {
    std::lock_guard lock(mutex_);
    return hasInputHandler_;
}

SimulatedHIDService::SimulatedHIDService(std::shared_ptr<DispatchQueue> queue)
    : queue_(queue), matched_(queue), removed_(queue) {}

void SimulatedHIDService::setDeviceMatchedHandler(DeviceHandler handler) { matched_.set(std::move(handler)); }

void SimulatedHIDService::setDeviceRemovedHandler(DeviceHandler handler) { removed_.set(std::move(handler)); }

bool SimulatedHIDService::open() {
    std::lock_guard lock(mutex_);
    if (openFails_) {
        return false;
    }
    open_ = true;
    return true;
}

void SimulatedHIDService::close() {
    std::lock_guard lock(mutex_);
    // Attached devices and criteria are kept, but both handlers are cleared, so a reopened service
    // needs them set again.
    open_ = false;
    matched_.clear();
    removed_.clear();
}

void SimulatedHIDService::setMatching(const std::vector<HIDMatch>& criteria) {
    std::lock_guard lock(mutex_);
    criteria_ = criteria;
    // Criteria set while closed are kept, but open() announces nothing by itself. Devices attached
    // before opening are announced only by a later call here.
    if (!open_) {
        return;
    }
    for (const auto& device : attached_) {
        if (hidMatches(criteria_, device->info())) {
            // Every call announces all fitting devices again, including those already announced
            // under earlier criteria.
            matched_.post(device);
        }
    }
}

std::vector<HIDDevicePtr> SimulatedHIDService::devices() {
    std::lock_guard lock(mutex_);
    std::vector<HIDDevicePtr> result;
    for (const auto& device : attached_) {
        // Does not depend on open_, so fitting devices are listed even while the service is
        // closed.
        if (hidMatches(criteria_, device->info())) {
            result.push_back(device);
        }
    }
    return result;
}

std::shared_ptr<SimulatedHIDDevice> SimulatedHIDService::attach(HIDDeviceInfo info) {
    auto device = std::make_shared<SimulatedHIDDevice>(std::move(info), queue_);
    std::lock_guard lock(mutex_);
    // Attached whether or not it fits, so later criteria can still find it.
    attached_.push_back(device);
    if (open_ && hidMatches(criteria_, device->info())) {
        matched_.post(device);
    }
    return device;
}

void SimulatedHIDService::detach(const std::shared_ptr<SimulatedHIDDevice>& device) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(attached_.begin(), attached_.end(), device);
    // A device that is not attached, or was already detached, is ignored, so a removal is
    // announced once.
    if (it == attached_.end()) {
        return;
    }
    attached_.erase(it);
    // The system closes an unplugged device under its holders.
    device->close();
    // Posted after the close, so the device is already closed when the removed handler hears of
    // it. The caller's pointer keeps the device usable after it has left the list.
    if (open_ && hidMatches(criteria_, device->info())) {
        removed_.post(device);
    }
}

void SimulatedHIDService::setOpenFails(bool fails) {
    std::lock_guard lock(mutex_);
    openFails_ = fails;
}

bool SimulatedHIDService::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::vector<HIDMatch> SimulatedHIDService::matching() const {
    std::lock_guard lock(mutex_);
    return criteria_;
}

}  // namespace lumora::platform
