#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumora/glassesdevice/hid_device.h"
#include "lumora/glassesdevice/notification_center.h"
#include "lumora/glassesdevice/report_writer.h"
#include "lumora/glassesdevice/touch_bar.h"
#include "lumora/platform/clock.h"

namespace lumora::glassesdevice {

// The command word of an input report (bytes 0-3, little-endian).
enum class CommandType : std::uint32_t {
    sw_version = 0x0200,
    hw_version = 0x0300,
    device_id = 0x0400,
    imu_calibration_value = 0x0500,
    mag_calibration_value = 0x0600,
    als_calibration_value = 0x0700,
    ps_calibration_value = 0x0800,
    stid_read_all_sensor = 0x0A00,
    read_write_pcba_sn = 0x0B00,
    read_write_dsn = 0x0C00,
    read_panel_hwid_left_right = 0x0D00,
    stid_read_touch_raw_left_right = 0x0E00,
    read_touch_fw_version_left_right = 0x0F00,
    touch_fw_download_left_right = 0x1000,
    read_write_angle_offset = 0x1100,
    gyro_calibration_value = 0x1200,
    acc_calibration_value = 0x1300,
    touch_function_setting = 0x1400,
    touch_tk_verify = 0x1500,
    dmic_switch = 0x1600,
    read_write_kavo_sn = 0x1700,
    hid_continuous_mode = 0x1800,
    auto_brightness_mode = 0x1900,
    read_device_information = 0x1A00,
    app_touch_flag = 0xAB00,
    panel_now_brightness = 0x1C00,
    read_write_lt_version = 0x1D00,
    touch_trigger_on_value_left_right = 0x1F00,
    sensorData = 0x0002,
};

// The command of a raw word, when it is one.
std::optional<CommandType> commandTypeOf(std::uint32_t raw);

// Display modes of the glasses.
enum class Mode : std::uint8_t {
    display_2d_60hz = 0,
    display_3d_60hz = 1,
    display_3d_72hz_dpmd = 2,
    display_3d_72hz = 3,
    display_2d_72hz_dpmd = 4,
    display_2d_72hz = 5,
};

// The latest state of the glasses as their reports tell it.
struct ARDeviceInfo {
    HIDDevice hidDevice;
    std::uint8_t volume = 0;
    std::uint8_t brightness = 0;
    std::optional<std::string> firmwareVersion;
    IMUData imuData;
    MagnetometerData magnetometerData;
    float pSensor = 0;
    float lightSensor = 0;
};

// Bytes to text: each byte one code point (0-255, written as UTF-8), the first byte dropped when
// removeId, cut at the first NUL when cleanGarbage, white space trimmed at both ends.
std::string byteArrayToString(std::span<const std::uint8_t> bytes, bool removeId, bool cleanGarbage);

// The decoded glasses of one connection: decodes the input reports of its own device, keeps the
// latest state, posts the sensor, touch, brightness and volume notifications, and writes the output
// reports through the writer. Decoding runs on the HID thread; the setters and getters on any thread.
class ARDevice : public std::enable_shared_from_this<ARDevice> {
public:
    // Subscribes to the input reports and queues the version request. The subscription holds the
    // device weakly, so dropping the last owner on any thread ends it safely.
    static std::shared_ptr<ARDevice> create(HIDDevice hidDevice, NotificationCenter& center,
                                            ReportWriter& writer, const platform::Clock& clock);
    ARDevice(HIDDevice hidDevice, NotificationCenter& center, ReportWriter& writer,
             const platform::Clock& clock);
    ~ARDevice();
    ARDevice(const ARDevice&) = delete;
    ARDevice& operator=(const ARDevice&) = delete;

    ARDeviceInfo getDeviceInfo() const;
    // Decodes one input report of this device (reports of other devices never reach here); its sample
    // carries the report's arrival when known.
    void processData(std::span<const std::uint8_t> data,
                     std::optional<std::chrono::steady_clock::time_point> arrivedAt = std::nullopt);

    void sendCommad(const std::string& command);
    void setAutoBrightness(bool enable);
    void setBrightness(std::uint8_t level);
    void setDisplayMode(Mode mode);
    void setTouchBarDirect(bool enable);

    const HIDDevice& hidDevice() const { return hidDevice_; }

private:
    void hidReadData(const Notification& notification);
    void write(std::span<const std::uint8_t> command);
    void sensorSteps(std::span<const std::uint8_t> data,
                     std::optional<std::chrono::steady_clock::time_point> arrivedAt);

    const HIDDevice hidDevice_;
    NotificationCenter& center_;
    ReportWriter& writer_;
    TouchBarGestures gestures_;
    mutable std::mutex infoMutex_;
    ARDeviceInfo info_;
    ObserverToken observer_;
};

// The components over the one decoded device; each forwards to it and keeps no state.
class Display {
public:
    explicit Display(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {}
    void setAutoBrightness(bool enable) { device_->setAutoBrightness(enable); }
    void setBrightness(std::uint8_t level) { device_->setBrightness(level); }
    std::uint8_t getBrightness() const { return device_->getDeviceInfo().brightness; }
    // 0 to 5 only; other values do nothing.
    void setDisplayMode(std::uint8_t mode);

private:
    std::shared_ptr<ARDevice> device_;
};

class Volume {
public:
    explicit Volume(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {}
    std::uint8_t getVolum() const { return device_->getDeviceInfo().volume; }

private:
    std::shared_ptr<ARDevice> device_;
};

class IMUReader {
public:
    explicit IMUReader(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {}
    IMUData getIMUData() const { return device_->getDeviceInfo().imuData; }

private:
    std::shared_ptr<ARDevice> device_;
};

class MagnetometerReader {
public:
    explicit MagnetometerReader(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {}
    MagnetometerData getMagnetometerData() const { return device_->getDeviceInfo().magnetometerData; }

private:
    std::shared_ptr<ARDevice> device_;
};

class TouchBar {
public:
    explicit TouchBar(std::shared_ptr<ARDevice> device) : device_(std::move(device)) {}
    void setAppTouch(bool enable) { device_->setTouchBarDirect(enable); }

private:
    std::shared_ptr<ARDevice> device_;
};

// The facade over the one connected device.
class ARDeviceManager {
public:
    explicit ARDeviceManager(std::shared_ptr<ARDevice> device);

    std::optional<ARDeviceInfo> getDeviceInfo() const;
    void setTouchBarDirect(bool enable);
    void setScreenBrightness(std::uint8_t level);
    std::uint8_t getScreenBrightness() const;
    IMUData getIMUData() const;
    float getPSensorData() const;
    MagnetometerData getMagnetometerData() const;
    void setDisplayMode(std::uint8_t mode);

    const std::shared_ptr<ARDevice>& device() const { return device_; }

private:
    std::shared_ptr<ARDevice> device_;
    std::optional<Display> display_;
    std::optional<Volume> volume_;
    std::optional<IMUReader> imuReader_;
    std::optional<MagnetometerReader> magnetometerReader_;
    std::optional<TouchBar> touchBar_;
};

}  // namespace lumora::glassesdevice
