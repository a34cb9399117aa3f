/*
 * Reads each of the accessory's two switches and sends a set only when the reply calls for one.
 * Both configure functions follow the same path: query() sends and reads, byte 3 of the reply
 * decides, and sendSet() writes. A device must have been given through setDevice() first,
 * otherwise they return false without any exchange. A failed step is not retried and ends as
 * false.
 */
#include "hid_manager.h"

#include <array>

#include "log_text.h"

namespace lumora::calibration {
namespace {

constexpr std::uint8_t kReportId = 0x0A;
constexpr std::uint8_t kQuery = 0xC1;
constexpr std::uint8_t kSet = 0xC0;
constexpr std::uint8_t kSideband = 0x04;
constexpr std::uint8_t kInterface = 0x03;
constexpr std::int64_t kReplyLength = 5;
// The byte of a reply that carries the switch's value.
constexpr std::size_t kValueByte = 3;
// Byte 3 of the sideband reply: open for the computer, or closed but settable.
constexpr std::uint8_t kSidebandOpen = 0;
constexpr std::uint8_t kSidebandClosed = 1;

// Indexed by the enumerator's position, so the order must match DeviceMode.
constexpr std::array<std::string_view, 4> kModeNames = {"ms_dial", "kavo_dial", "osd_control",
                                                        "calibration_mode"};

}  // namespace

// The enumerators' order is thus part of the protocol: calibration_mode, at position 3, goes out
// as 4.
std::uint8_t wireValue(DeviceMode mode) { return static_cast<std::uint8_t>(static_cast<int>(mode) + 1); }

std::string_view modeName(DeviceMode mode) { return kModeNames.at(static_cast<std::size_t>(mode)); }

HIDManager::HIDManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::HIDManagerAPI> hidAPI)
    : logger_(std::move(logger)), hidAPI_(std::move(hidAPI)) {}

// Adds only the opening bracket and the name, so `rest` has to begin with "] ".
void HIDManager::logInformation(const std::string& rest) const {
    if (logger_) {
        logger_->logInformation("[" + std::string(kPluginName) + rest);
    }
}

std::vector<std::uint8_t> HIDManager::query(const std::vector<std::uint8_t>& report,
                                            const std::string& what) {
    if (!device_ || !hidAPI_->sendHIDReport(device_, report)) {
        return {};
    }
    auto reply = hidAPI_->readHIDReport(device_, kReportId, kReplyLength);
    if (logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " " + what + " report = " + byteList(reply));
    }
    // A reply too short to hold the value byte counts as no reply.
    if (reply.size() <= kValueByte) {
        // Callers test only for an empty reply before they index byte 3, so four bytes is the
        // shortest reply that may pass.
        reply.clear();
    }
    return reply;
}

bool HIDManager::sendSet(const std::vector<std::uint8_t>& set) {
    return device_ && hidAPI_->sendHIDReport(device_, set);
}

bool HIDManager::configureUSBSideband() {
    const std::vector<std::uint8_t> queryReport = {kReportId, kQuery, kSideband, 0x00, 0x00};
    const std::string what = "HID USB Sideband";
    if (!device_) {
        return false;
    }
    const auto reply = query(queryReport, what);
    // Only a value of 1 goes on to the set. A value of 0 returns true at once; no reply, or
    // another value such as 2, returns false with nothing sent.
    if (reply.empty() || reply[kValueByte] != kSidebandClosed) {
        return !reply.empty() && reply[kValueByte] == kSidebandOpen;
    }
    logInformation("] Trying to configure the USB sideband for PC control");
    const bool done = sendSet({kReportId, kSet, kSideband, 0x00, 0x00});
    logInformation(done ? "] Configure the USB sideband for PC control succeeded"
                        : "] Configure the USB sideband for PC control failed");
    return done;
}

bool HIDManager::configureInterface(DeviceMode mode) {
    const std::uint8_t wanted = wireValue(mode);
    const std::vector<std::uint8_t> queryReport = {kReportId, kQuery, kInterface, 0x00};
    const std::string what = "Control Interface";
    const std::string name(modeName(mode));
    if (!device_) {
        return false;
    }
    const auto reply = query(queryReport, what);
    if (reply.empty()) {
        return false;
    }
    // For osd_control `wanted` is 3: a reply with 3 in byte 3 ends here, any other value leads to
    // the set 0A C0 03 03.
    if (reply[kValueByte] == wanted) {
        logInformation("] Interface is already in " + name);
        return true;
    }
    const bool done = sendSet({kReportId, kSet, kInterface, wanted});
    logInformation("] Configure the interface to " + name + (done ? " succeeded" : " failed"));
    return done;
}

}  // namespace lumora::calibration
