#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// What the system tells about one HID device; a property the device lacks stays empty.
struct HIDDeviceInfo {
    std::optional<std::uint32_t> locationId;  // stable per device node while it is attached
    std::optional<std::int64_t> vendorId;
    std::optional<std::int64_t> productId;
    std::optional<std::string> product;
    std::string path;  // the device node, or the simulation's name
    // From the report descriptor: the first top-level usage, and the longest input report in bytes
    // (its report id byte included).
    std::optional<std::int64_t> usagePage;
    std::optional<std::int64_t> usage;
    std::optional<std::int64_t> maxInputReportSize;
    // From the USB device the interface belongs to.
    std::optional<std::string> manufacturer;
    std::optional<std::string> serialNumber;
    std::optional<std::int64_t> version;  // bcdDevice
};

enum class HIDReportType { input, output, feature };

// One HID device the service lists. Thread-safe; report calls block until the device answers.
class HIDDevice {
public:
    using InputReportHandler = std::function<void(std::vector<std::uint8_t>)>;

    virtual ~HIDDevice() = default;

    virtual const HIDDeviceInfo& info() const = 0;
    // Opens the device for reading and writing, never exclusively. False when it cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // While the device is open, every input report, cut to at most maxLength bytes, reaches the
    // handler on its service's queue. A null handler stops the delivery.
    virtual void setInputReportHandler(std::size_t maxLength, InputReportHandler handler) = 0;
    // Sends an output or feature report; `report` starts with the report id byte.
    virtual bool setReport(HIDReportType type, const std::vector<std::uint8_t>& report) = 0;
    // Reads a feature report into `buffer` (its first byte becomes the report id as the device sends it).
    // Returns the number of bytes the device gave, or nothing on failure.
    virtual std::optional<std::size_t> getReport(HIDReportType type, std::uint8_t reportId,
                                                 std::span<std::uint8_t> buffer) = 0;
};

using HIDDevicePtr = std::shared_ptr<HIDDevice>;

struct HIDMatch {
    std::int64_t vendorId = 0;
    std::int64_t productId = 0;
    friend bool operator==(const HIDMatch&, const HIDMatch&) = default;
};

// The system's HID devices, filtered by vendor and product id. Arrivals and removals of matching
// devices reach the handlers on the service's queue (the main queue unless it was given another);
// the methods are called on that queue.
class HIDService {
public:
    using DeviceHandler = std::function<void(HIDDevicePtr)>;

    virtual ~HIDService() = default;

    // Set before open().
    virtual void setDeviceMatchedHandler(DeviceHandler handler) = 0;
    virtual void setDeviceRemovedHandler(DeviceHandler handler) = 0;
    // Starts watching the system. False when it cannot; nothing is reported then.
    virtual bool open() = 0;
    // Stops watching and drops the handlers; devices already handed out stay usable until closed.
    virtual void close() = 0;
    // Replaces the criteria; an empty list matches nothing. Every attached device that matches the
    // new criteria is reported as matched, also one reported before.
    virtual void setMatching(const std::vector<HIDMatch>& criteria) = 0;
    // The attached devices that match the current criteria.
    virtual std::vector<HIDDevicePtr> devices() = 0;
};

bool hidMatches(const std::vector<HIDMatch>& criteria, const HIDDeviceInfo& info);

// The real service of this machine (hidraw), created on first use and kept for the process's life.
std::shared_ptr<HIDService> systemHIDService();
// A separate instance of the real service, for tests of the backend itself and for processes that
// deliver on a queue of their own (a null queue: the main queue).
std::shared_ptr<HIDService> makeHidrawService(std::shared_ptr<DispatchQueue> queue = nullptr);

}  // namespace lumora::platform
