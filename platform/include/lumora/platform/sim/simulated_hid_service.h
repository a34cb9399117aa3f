#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/hid_service.h"
#include "lumora/platform/posted_handler.h"

namespace lumora::platform {

// A scriptable HID device: a test sends input reports, scripts feature-report answers and reads back
// what was sent to it.
class SimulatedHIDDevice final : public HIDDevice {
public:
    struct SentReport {
        HIDReportType type;
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const SentReport&, const SentReport&) = default;
    };

    SimulatedHIDDevice(HIDDeviceInfo info, std::shared_ptr<DispatchQueue> queue);

    const HIDDeviceInfo& info() const override { return info_; }
    bool open() override;
    void close() override;
    bool isOpen() const override;
    void setInputReportHandler(std::size_t maxLength, InputReportHandler handler) override;
    bool setReport(HIDReportType type, const std::vector<std::uint8_t>& report) override;
    std::optional<std::size_t> getReport(HIDReportType type, std::uint8_t reportId,
                                         std::span<std::uint8_t> buffer) override;

    // Script: delivers an input report (cut to the handler's length) when open with a handler.
    void sendInputReport(std::vector<std::uint8_t> report);
    // Script: a report already waiting when the device is opened, as in a real device's buffer: it is
    // read the moment the device opens, so only a handler set by then receives it.
    void holdInputReportUntilOpen(std::vector<std::uint8_t> report);
    // Script: the bytes a feature-report read of this id returns (first byte included).
    void answerFeatureReport(std::uint8_t reportId, std::vector<std::uint8_t> bytes);
    // Script: called with each report sent to the device (under its lock: it must not call back into
    // the device); bytes it returns become the answer to reads of the report's id (its first byte).
    using ReportResponder = std::function<std::optional<std::vector<std::uint8_t>>(
        HIDReportType, const std::vector<std::uint8_t>&)>;
    void setReportResponder(ReportResponder responder);
    void setOpenFails(bool fails);
    void setReportsFail(bool fails);

    std::vector<SentReport> sentReports() const;
    int openCount() const;
    int closeCount() const;
    int getReportCount() const;
    bool hasInputHandler() const;

private:
    void deliverLocked(std::vector<std::uint8_t> report);

    const HIDDeviceInfo info_;
    mutable std::mutex mutex_;
    bool open_ = false;
    bool openFails_ = false;
    bool reportsFail_ = false;
    int openCount_ = 0;
    int closeCount_ = 0;
    int getReportCount_ = 0;
    std::size_t maxInputLength_ = 0;
    bool hasInputHandler_ = false;
    PostedHandler<std::vector<std::uint8_t>> input_;
    std::vector<std::vector<std::uint8_t>> heldUntilOpen_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> featureAnswers_;
    ReportResponder responder_;
    std::vector<SentReport> sent_;
};

// An in-memory HID service: devices are attached and detached by the test; arrivals, removals and
// input reports go through the queue it was given (the main queue when none).
class SimulatedHIDService final : public HIDService {
public:
    explicit SimulatedHIDService(std::shared_ptr<DispatchQueue> queue = nullptr);

    void setDeviceMatchedHandler(DeviceHandler handler) override;
    void setDeviceRemovedHandler(DeviceHandler handler) override;
    bool open() override;
    void close() override;
    void setMatching(const std::vector<HIDMatch>& criteria) override;
    std::vector<HIDDevicePtr> devices() override;

    // Script: plugs a device in; reported as matched when the service is open and it matches.
    std::shared_ptr<SimulatedHIDDevice> attach(HIDDeviceInfo info);
    // Script: unplugs it; it is closed and reported as removed when it matched.
    void detach(const std::shared_ptr<SimulatedHIDDevice>& device);
    void setOpenFails(bool fails);

    bool isOpen() const;
    std::vector<HIDMatch> matching() const;

private:
    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    bool open_ = false;
    bool openFails_ = false;
    std::vector<HIDMatch> criteria_;
    std::vector<std::shared_ptr<SimulatedHIDDevice>> attached_;
    PostedHandler<HIDDevicePtr> matched_;
    PostedHandler<HIDDevicePtr> removed_;
};

}  // namespace lumora::platform
