/*
 * Turns raw HID reports from one pair of glasses into state and notifications, and sends commands
 * back as padded reports. Incoming data passes from the notification center through hidReadData(),
 * which filters by sender, to processData(), which checks the length and picks a decoder by
 * command, and for sensor packets on to sensorSteps(). Decoded values are kept in info_ under
 * infoMutex_, and getDeviceInfo() hands out a copy. The setters build short byte sequences and
 * pass them to write(). ARDeviceManager sits on top and answers with defaults when it was given no
 * device. Devices must be made with create(), because the constructor does not subscribe to
 * reports.
 */
#include "lumora/glassesdevice/ar_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace lumora::glassesdevice {
namespace {

// Smallest report that processData() accepts. The highest offset read by sensorSteps() is 60, so
// this one check covers the fixed offsets used there.
constexpr std::size_t kSensorReportSize = 64;

// The values commandTypeOf() recognizes. An enumerator left out of this list is treated as
// unknown, and processData() drops its reports without even the hex dump.
constexpr std::array kCommandTypes{
    CommandType::sw_version,
    CommandType::hw_version,
    CommandType::device_id,
    CommandType::imu_calibration_value,
    CommandType::mag_calibration_value,
    CommandType::als_calibration_value,
    CommandType::ps_calibration_value,
    CommandType::stid_read_all_sensor,
    CommandType::read_write_pcba_sn,
    CommandType::read_write_dsn,
    CommandType::read_panel_hwid_left_right,
    CommandType::stid_read_touch_raw_left_right,
    CommandType::read_touch_fw_version_left_right,
    CommandType::touch_fw_download_left_right,
    CommandType::read_write_angle_offset,
    CommandType::gyro_calibration_value,
    CommandType::acc_calibration_value,
    CommandType::touch_function_setting,
    CommandType::touch_tk_verify,
    CommandType::dmic_switch,
    CommandType::read_write_kavo_sn,
    CommandType::hid_continuous_mode,
    CommandType::auto_brightness_mode,
    CommandType::read_device_information,
    CommandType::app_touch_flag,
    CommandType::panel_now_brightness,
    CommandType::read_write_lt_version,
    CommandType::touch_trigger_on_value_left_right,
    CommandType::sensorData,
};

// Little-endian: bytes 01 02 00 00 give 0x0201, which is 513. Each byte is widened to unsigned 32
// bits before shifting, so a top byte of 0x80 or more does not shift into the sign bit of an int.
// The caller must make sure that offset + 3 is inside data.
std::uint32_t u32At(std::span<const std::uint8_t> data, std::size_t offset) {
    return std::uint32_t{data[offset]} | std::uint32_t{data[offset + 1]} << 8 |
           std::uint32_t{data[offset + 2]} << 16 | std::uint32_t{data[offset + 3]} << 24;
}

float f32At(std::span<const std::uint8_t> data, std::size_t offset) {
    const std::uint32_t bits = u32At(data, offset);
    float value = 0;
    // Copies the bit pattern instead of casting the pointer, which would break the aliasing rules.
    // For example, bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Vector3f vectorAt(std::span<const std::uint8_t> data, std::size_t offset) {
    return {f32At(data, offset), f32At(data, offset + 4), f32At(data, offset + 8)};
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void printArLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Searches the list instead of casting raw straight to the enum, so that a number from the device
// that matches no listed type gives nullopt and not an unnamed enum value.
std::optional<CommandType> commandTypeOf(std::uint32_t raw) {
    for (const CommandType type : kCommandTypes) {
        if (static_cast<std::uint32_t>(type) == raw) return type;
    }
    return std::nullopt;
}

// The id byte is removed before the search for the terminating zero; the other way round, an id of
// 0 would cut the text to nothing. With both flags set, 05 41 31 20 00 7F becomes "A1": 05 is
// dropped, the text ends at 00, and the trailing space is trimmed.
std::string byteArrayToString(std::span<const std::uint8_t> bytes, bool removeId, bool cleanGarbage) {
    if (removeId && !bytes.empty()) bytes = bytes.subspan(1);
    if (cleanGarbage) {
        const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        bytes = bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
    }
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // One code point per byte, as UTF-8.
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            // Values from 0x80 up need two UTF-8 bytes: 0xE9 becomes C3 A9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return trimmed(text);
}

// Subscribing needs a shared_ptr to take a weak one from, so it happens here and not in the
// constructor.
std::shared_ptr<ARDevice> ARDevice::create(HIDDevice hidDevice, NotificationCenter& center,
                                           ReportWriter& writer, const platform::Clock& clock) {
    auto device = std::make_shared<ARDevice>(std::move(hidDevice), center, writer, clock);
    // The device owns the observer token. A callback holding a strong pointer would keep the
    // device alive through its own subscription, so the callback locks a weak pointer and does
    // nothing once the device is gone.
    std::weak_ptr<ARDevice> weak = device;
    device->observer_ = ObserverToken(
        center, center.addObserver(notifications::HIDDeviceDataReceived, [weak](const Notification& n) {
            if (const auto self = weak.lock()) {
                self->hidReadData(n);
            }
        }));
    // Sent only after the observer is registered, so that a quick answer still finds a listener.
    static constexpr std::uint8_t kVersionRequest[] = {0x00, 0x02};
    device->write(kVersionRequest);
    return device;
}

ARDevice::ARDevice(HIDDevice hidDevice, NotificationCenter& center, ReportWriter& writer,
                   const platform::Clock& clock)
    : hidDevice_(std::move(hidDevice)), center_(center), writer_(writer), gestures_(clock) {
    info_.hidDevice = hidDevice_;
}

ARDevice::~ARDevice() = default;

ARDeviceInfo ARDevice::getDeviceInfo() const {
    std::lock_guard lock(infoMutex_);
    return info_;
}

void ARDevice::hidReadData(const Notification& notification) {
    const auto data = notification.userInfo.find("data");
    const auto source = notification.userInfo.find("source");
    if (data == notification.userInfo.end()) return;
    // Every matched device's reports are posted under the one name: decode only our own, or a second
    // pair of glasses would move this one's orientation and fire its touches.
    const auto* sender = source == notification.userInfo.end()
                             ? nullptr
                             : std::any_cast<platform::HIDDevicePtr>(&source->second);
    if (!sender || *sender != hidDevice_.device) return;
    // The arrival time is optional: when it is absent or of another type the report is still
    // decoded, and the IMU notification simply carries no "arrivedAt".
    std::optional<std::chrono::steady_clock::time_point> arrivedAt;
    if (const auto at = notification.userInfo.find("arrivedAt"); at != notification.userInfo.end()) {
        if (const auto* time = std::any_cast<std::chrono::steady_clock::time_point>(&at->second)) {
            arrivedAt = *time;
        }
    }
    if (const auto* bytes = std::any_cast<std::vector<std::uint8_t>>(&data->second)) {
        processData(*bytes, arrivedAt);
    }
}

void ARDevice::processData(std::span<const std::uint8_t> data,
                           std::optional<std::chrono::steady_clock::time_point> arrivedAt) {
    // Must come before any read by offset, since the helpers do no bounds checks. Longer reports
    // are accepted.
    if (data.size() < kSensorReportSize) return;
    const auto command = commandTypeOf(u32At(data, 0));
    if (!command) return;
    switch (*command) {
        case CommandType::sw_version:
        case CommandType::mag_calibration_value: {
            // Skips 12 bytes, and byteArrayToString() then drops one more as the id, so the text
            // starts at byte 13. It is built before the lock is taken, which keeps the locked part
            // to a move.
            std::string version = byteArrayToString(data.subspan(12), true, true);
            std::lock_guard lock(infoMutex_);
            info_.firmwareVersion = std::move(version);
            return;
        }
        case CommandType::sensorData:
            sensorSteps(data, arrivedAt);
            return;
        // Recognized commands without a decoder are printed as two lowercase hex digits per byte,
        // high half first: 0x4F gives "4f".
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            std::string line = "bytes:";
            for (const std::uint8_t byte : data) {
                line.push_back(kHex[byte >> 4]);
                line.push_back(kHex[byte & 0xF]);
            }
            printArLine(line);
            return;
        }
    }
}

void ARDevice::sensorSteps(std::span<const std::uint8_t> data,
                           std::optional<std::chrono::steady_clock::time_point> arrivedAt) {
    // The first member comes from bytes 24 to 35 and the second from bytes 12 to 23, the reverse
    // of their order in the packet. Swapping the two calls would exchange the vectors without a
    // compile error.
    IMUData imu{vectorAt(data, 24), vectorAt(data, 12)};
    MagnetometerData mag{vectorAt(data, 36)};
    const std::uint8_t brightness = data[50];
    const std::uint8_t volume = data[51];
    const float pSensor = f32At(data, 52);
    bool brightnessChanged = false;
    bool volumeChanged = false;
    {
        std::lock_guard lock(infoMutex_);
        info_.imuData = imu;
        info_.magnetometerData = mag;
    }
    // The recognizer is fed from every sensor report, and most of what it needs is its own earlier
    // input, so reports must reach it in order. The post is made with infoMutex_ released, so an
    // observer it runs may call getDeviceInfo(). Such an observer already sees this packet's IMU
    // and magnetometer values, but still the previous brightness and volume.
    if (const auto gesture = gestures_.step(data[48], data[60])) {
        center_.post(notifications::TouchBarNotification, {},
                     {{"touchBarEvent", TouchBarEvent{TempleType::left, *gesture}}});
    }
    {
        std::lock_guard lock(infoMutex_);
        // Each comparison must come before its assignment. The flags carry the result out of the
        // locked block, so the change notifications are posted after unlocking and only when the
        // value differs from the stored one.
        brightnessChanged = info_.brightness != brightness;
        info_.brightness = brightness;
        volumeChanged = info_.volume != volume;
        info_.volume = volume;
        info_.pSensor = pSensor;
        info_.lightSensor = f32At(data, 56);
    }
    if (brightnessChanged)
        center_.post(notifications::BrightnessChangedNotification, {}, {{"brightness", brightness}});
    if (volumeChanged) center_.post(notifications::VolumeChangedNotification, {}, {{"volume", volume}});
    UserInfo sample{{"imuData", imu}, {"magData", mag}, {"pSensor", pSensor}};
    // The key is added only when a time is known, so observers must look it up and not assume it
    // is there.
    if (arrivedAt) sample.emplace("arrivedAt", *arrivedAt);
    center_.post(notifications::IMUDataNotification, {}, std::move(sample));
}

void ARDevice::write(std::span<const std::uint8_t> command) {
    // A negative report size counts as 0. With size 0 the length check is skipped and the command
    // bytes are not copied.
    const auto size = static_cast<std::size_t>(std::max(hidDevice_.reportSize, 0));
    if (command.size() > size && size != 0) {
        printArLine("[kavoVeyra] Command of " + std::to_string(command.size()) +
                    " bytes is longer than the report size " + std::to_string(size) + "; not written");
        return;
    }
    // Report id 0 first, then the command padded with zeros to the report size. A report size of 0
    // gives the empty report.
    std::vector<std::uint8_t> report(1 + size, 0);
    if (size != 0) std::copy(command.begin(), command.end(), report.begin() + 1);
    writer_.write(hidDevice_.device, std::move(report));
}

// Sends the characters themselves; hex digits in the text are not parsed. Surrounding whitespace,
// such as a final newline, is not sent.
void ARDevice::sendCommad(const std::string& command) {
    const std::string text = trimmed(command);
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ARDevice::setAutoBrightness(bool enable) {
    const std::uint8_t bytes[] = {0x07, static_cast<std::uint8_t>(enable ? 1 : 0)};
    write(bytes);
}

void ARDevice::setBrightness(std::uint8_t level) {
    // Limits the level to 1 through 10: 0 is sent as 1, and 200 as 10.
    const std::uint8_t sent = level == 0 ? 1 : std::min<std::uint8_t>(level, 10);
    const std::uint8_t bytes[] = {0x07, sent};
    write(bytes);
}

void ARDevice::setDisplayMode(Mode mode) {
    const std::uint8_t bytes[] = {0x08, static_cast<std::uint8_t>(mode)};
    write(bytes);
}

void ARDevice::setTouchBarDirect(bool enable) {
    // The third byte is 1 for false.
    const std::uint8_t bytes[] = {0x00, 0x1B, static_cast<std::uint8_t>(enable ? 0 : 1)};
    write(bytes);
}

void Display::setDisplayMode(std::uint8_t mode) {
    // Checked before the cast, so a number above the last mode sends nothing to the device. This
    // relies on display_2d_72hz having the highest value in Mode.
    if (mode <= static_cast<std::uint8_t>(Mode::display_2d_72hz))
        device_->setDisplayMode(static_cast<Mode>(mode));
}

// The helpers exist exactly when there is a device. The other methods can therefore test just the
// helper they use: setters do nothing without it, and getters return zero or a default-constructed
// value.
ARDeviceManager::ARDeviceManager(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {
    if (device_) {
        display_.emplace(device_);
        volume_.emplace(device_);
        imuReader_.emplace(device_);
        magnetometerReader_.emplace(device_);
        touchBar_.emplace(device_);
    }
}

std::optional<ARDeviceInfo> ARDeviceManager::getDeviceInfo() const {
    if (!device_) return std::nullopt;
    return device_->getDeviceInfo();
}

void ARDeviceManager::setTouchBarDirect(bool enable) {
    if (touchBar_) touchBar_->setAppTouch(enable);
}

void ARDeviceManager::setScreenBrightness(std::uint8_t level) {
    if (display_) display_->setBrightness(level);
}

std::uint8_t ARDeviceManager::getScreenBrightness() const { return display_ ? display_->getBrightness() : 0; }

IMUData ARDeviceManager::getIMUData() const { return imuReader_ ? imuReader_->getIMUData() : IMUData{}; }

// Reads through a copy of the whole info record, so the value is taken under the device's lock.
float ARDeviceManager::getPSensorData() const { return device_ ? device_->getDeviceInfo().pSensor : 0.0f; }

MagnetometerData ARDeviceManager::getMagnetometerData() const {
    return magnetometerReader_ ? magnetometerReader_->getMagnetometerData() : MagnetometerData{};
}

void ARDeviceManager::setDisplayMode(std::uint8_t mode) {
    if (display_) display_->setDisplayMode(mode);
}

}  // namespace lumora::glassesdevice
