#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumora/glassesdevice/ar_device.h"
#include "lumora/glassesdevice/ek_fusion.h"
#include "lumora/glassesdevice/hid_backend.h"
#include "lumora/glassesdevice/hid_device_monitor.h"
#include "lumora/glassesdevice/notification_center.h"
#include "lumora/glassesdevice/report_writer.h"
#include "lumora/platform/clock.h"

namespace lumora::glassesdevice {

using DebugLogCallback = void (*)(const char* text);
using DeviceEventCallback = void (*)(std::int32_t id);
using TouchEventCallback = void (*)(std::int32_t event);
using SystemEventCallback = void (*)();

// One attached glasses interface as the service lists it.
struct Device {
    std::string id;  // a random identifier made when the device is listed
    std::string name;
    HIDDevice deviceInfo;
    friend bool operator==(const Device& a, const Device& b) { return a.id == b.id; }
};

struct DeviceList {
    std::vector<std::int32_t> ids;
};

// The glasses device service behind the C interface: owns the HID thread and its monitor, lists the
// attached glasses, holds the connection and fuses its samples. The host calls from its thread; the
// notification handlers and the host's attach, removal and touch callbacks run on the HID thread.
// One lock guards all state the two threads share; callbacks run outside it.
class VeyraDevice {
public:
    static constexpr double kDefaultInterval = 1.0 / 72.0;
    static constexpr double kSlowModeInterval = 1.0 / 60.0;
    // Samples are timed by their arrival, so a HID thread held up (a slow host callback) still fuses
    // each measured interval, and so does a pause in the samples or a backlog handed over at once, up
    // to this long (and at least two sample intervals). A longer time without any sample is a gap: one
    // rate integrated over it would be a guess at the turn, so the fusion restarts pitch and roll from
    // the glasses' accelerometer and keeps the yaw it had, and the host hears of it through the debug
    // callback.
    static constexpr double kRestartGap = 2.0;
    // The longest interval one filter step integrates: the filter's first-order prediction turns the
    // head short of a long interval's turn (about 4° of 57 over 1.9 s at 30 °/s), so a longer interval
    // is fused in equal steps of at most this, each with the sample's rates. Sample intervals at the
    // glasses' rates are one step each.
    static constexpr double kLongestFusionStep = 0.05;
    // The widest full-scale ranges a head-worn motion sensor reports: ±2000 °/s (in the glasses'
    // thousandths of a degree per second) and ±16 g. A reading beyond them, or one that is not a
    // number, is no motion at all: the sample is dropped as if it never came.
    static constexpr double kGyroFullScale = 2000.0 * 1000.0;
    static constexpr double kAccelFullScale = 16.0 * 9.80665;

    VeyraDevice(std::unique_ptr<HIDBackend> backend, ReportWriter& writer, const platform::Clock& clock,
                std::vector<HIDMonitorData> matching = glassesMatchingTable(developmentPairsRequested()));
    ~VeyraDevice();
    VeyraDevice(const VeyraDevice&) = delete;
    VeyraDevice& operator=(const VeyraDevice&) = delete;

    // The process's instance: real hidraw devices, or the simulated glasses that LUMORA_SIM_GLASSES names.
    static VeyraDevice& shared();

    DeviceList devicesDesc() const;
    EulerAngle getEuler() const;
    void startService();
    void stopService();
    bool connect();
    void disconnect();
    void setBrightness(std::uint8_t level);
    void setDisplayMode(std::uint8_t mode);
    void setTouchBarDirect(bool enable);
    void setUpdateRate(std::int64_t rate);
    float pSensorValue() const;
    void sleepNotification();
    void wakeNotification();

    void SetDeviceConnectedCallback(DeviceEventCallback callback) { connectedEvent_ = callback; }
    void SetDeviceDisconnectedCallback(DeviceEventCallback callback) { disconnectedEvent_ = callback; }
    void SetTouchEventCallback(TouchEventCallback callback) { touchEvent_ = callback; }
    void SetDebugCallback(DebugLogCallback callback) { debug_ = callback; }
    void SetSystemSleepCallback(SystemEventCallback callback) { systemSleep_ = callback; }
    void SetSystemWakeCallback(SystemEventCallback callback) { systemWake_ = callback; }
    void SetMovingAverageFactor(double factor);

    // For tests and tools.
    bool isConnected() const;
    bool hidThreadRunning() const;
    double updateInterval() const;
    SystemEventCallback sleepCallback() const { return systemSleep_; }
    SystemEventCallback wakeCallback() const { return systemWake_; }
    NotificationCenter& notificationCenter() { return center_; }
    // The last input the fusion got, and how many steps it has run since creation.
    std::optional<SensorFusionInput> lastFusionInput() const;
    std::uint64_t fusionSteps() const;
    bool fusionRestartedLastStep() const;
    // Samples dropped for readings out of the sensor's range.
    std::uint64_t samplesOutOfRange() const;

private:
    void usbConnected(const Notification& notification);
    void usbDisconnected(const Notification& notification);
    void imuReadData(const Notification& notification);
    void touchBarEvent(const Notification& notification);
    void magnetometerReadData(const Notification& notification);
    void pSensorReadData(const Notification& notification);

    NotificationCenter center_;
    std::unique_ptr<HIDBackend> backend_;
    ReportWriter& writer_;
    const platform::Clock& clock_;
    HIDDeviceMonitor rfDeviceMonitor_;

    std::atomic<DeviceEventCallback> connectedEvent_{nullptr};
    std::atomic<DeviceEventCallback> disconnectedEvent_{nullptr};
    std::atomic<TouchEventCallback> touchEvent_{nullptr};
    std::atomic<DebugLogCallback> debug_{nullptr};
    std::atomic<SystemEventCallback> systemSleep_{nullptr};
    std::atomic<SystemEventCallback> systemWake_{nullptr};

    // The body of the HID thread: runs the monitor, and again when it was started anew from its own
    // callback while its run was ending.
    void hidThreadBody(std::shared_ptr<platform::HIDService> service);
    std::shared_ptr<platform::HIDService> openService();
    // With the lifecycle lock held and the HID thread ended: joins it (outside the lock).
    void joinEndedDaemon(std::unique_lock<std::mutex>& lifecycle);

    // Start and stop of the HID thread; never taken while the state lock is held. A stopped thread
    // stays here until it has ended and is joined, by whoever needs it gone, exactly once; the backend
    // and the monitor serve one run at a time.
    mutable std::mutex lifecycle_;
    std::condition_variable lifecycleChanged_;
    std::optional<std::thread> rfDeviceDaemon_;
    bool daemonStopped_ = false;     // its run is ending
    bool daemonEnded_ = false;       // its body is done with the backend and the monitor
    bool restartRequested_ = false;  // started from its own callback while ending: it runs again

    // The state the host's thread and the HID thread share.
    mutable std::mutex state_;
    bool IsInit_ = false;
    double movingAverageFactor_ = 0.3;
    float pSensor_ = 0;
    std::vector<Device> devices_;
    std::optional<ARDeviceManager> deviceManager_;
    bool isConnected_ = false;
    std::optional<Device> connectedDevice_;
    EKFusion ekfFusion_;
    std::chrono::steady_clock::time_point lastUpdate_;
    MagnetometerData magnetoData_;
    EulerAngle eulerAngle_;
    double updateFreq_ = kDefaultInterval;
    std::optional<SensorFusionInput> lastFusionInput_;
    std::uint64_t fusionSteps_ = 0;
    bool fusionRestarted_ = false;
    std::uint64_t samplesOutOfRange_ = 0;

    std::vector<ObserverToken> observers_;
};

}  // namespace lumora::glassesdevice
