/*
 * Connects the HID reports of the glasses to a host application. One background thread runs the
 * monitor, whose notifications reach the handlers registered in the constructor; they keep the
 * device list, fuse motion samples into an orientation and forward events to the host's callbacks.
 * state_ guards the data, lifecycle_ the thread and its flags, and the methods here take the two
 * one after the other, not nested. Host callbacks run with state_ released, so they may call back
 * in. The working order is startService, a device arriving, then connect; until then samples are
 * checked and timed but not fused.
 */
#include "lumora/glassesdevice/veyra_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>

#include "lumora/glassesdevice/simulated_glasses.h"

namespace lumora::glassesdevice {
namespace {

void printDeviceLine(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::string randomIdentifier() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    // Room for 36 characters and the terminator, in the form of a version 4 UUID: the fixed 4 is
    // the version, and 0x8000 over 14 random bits makes the fourth group start with 8, 9, a or b.
    char text[37];
    const std::uint64_t a = random(), b = random();
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

// Null when the key is absent or holds another type, as the pointer form of any_cast does not
// throw. The type must match exactly, and the result points into info, so it lasts no longer than
// the map entry.
template <typename T>
const T* entry(const UserInfo& info, const char* key) {
    const auto found = info.find(key);
    return found == info.end() ? nullptr : std::any_cast<T>(&found->second);
}

bool within(const Vector3f& v, double fullScale) {
    for (const float value : {v.x, v.y, v.z}) {
        // NaN compares false with everything, so the range test alone would let it pass.
        if (!std::isfinite(value) || std::abs(double{value}) > fullScale) return false;
    }
    return true;
}

}  // namespace

VeyraDevice::VeyraDevice(std::unique_ptr<HIDBackend> backend, ReportWriter& writer,
                         const platform::Clock& clock, std::vector<HIDMonitorData> matching)
    : backend_(std::move(backend)),
      writer_(writer),
      clock_(clock),
      rfDeviceMonitor_(std::move(matching), 64, center_, clock),
      lastUpdate_(clock.monotonicNow()) {
    auto observe = [this](std::string_view name, void (VeyraDevice::*handler)(const Notification&)) {
        observers_.emplace_back(center_, center_.addObserver(name, [this, handler](const Notification& n) {
            (this->*handler)(n);
        }));
    };
    observe(notifications::HIDDeviceConnected, &VeyraDevice::usbConnected);
    observe(notifications::HIDDeviceDisconnected, &VeyraDevice::usbDisconnected);
    observe(notifications::TouchBarNotification, &VeyraDevice::touchBarEvent);
    observe(notifications::IMUDataNotification, &VeyraDevice::imuReadData);
    observe(notifications::MagnetometerDataNotification, &VeyraDevice::magnetometerReadData);
    observe(notifications::PSensorNotification, &VeyraDevice::pSensorReadData);
}

VeyraDevice::~VeyraDevice() {
    stopService();
    observers_.clear();
}

VeyraDevice& VeyraDevice::shared() {
    // Never destroyed: the host may call in from its own threads until the process ends.
    static VeyraDevice* const instance = [] {
        static SerialReportWriter writer;
        std::unique_ptr<HIDBackend> backend;
        // Read once, on the first call; a later change of the environment does not switch the
        // backend.
        if (const auto definition = SimulatedGlasses::definitionFromEnvironment()) {
            backend = std::make_unique<SimulatedGlassesBackend>(*definition, platform::systemClock());
        } else {
            backend = std::make_unique<HidrawBackend>();
        }
        return new VeyraDevice(std::move(backend), writer, platform::systemClock());
    }();
    // A host may exit without kavoVeyra_Release while reports arrive: the HID thread ends at the start
    // of the exit, before the statics made on the way here (the writer, the clock, the backend's) go.
    static const bool stopsAtExit = std::atexit([] { instance->stopService(); }) == 0;
    (void)stopsAtExit;
    return *instance;
}

DeviceList VeyraDevice::devicesDesc() const {
    std::lock_guard lock(state_);
    DeviceList list;
    for (const Device& device : devices_) list.ids.push_back(device.deviceInfo.id);
    return list;
}

EulerAngle VeyraDevice::getEuler() const {
    std::lock_guard lock(state_);
    return eulerAngle_;
}

std::shared_ptr<platform::HIDService> VeyraDevice::openService() {
    const auto service = backend_->open(rfDeviceMonitor_.deliveryQueue());
    rfDeviceMonitor_.begin(service);
    return service;
}

void VeyraDevice::hidThreadBody(std::shared_ptr<platform::HIDService> service) {
    for (;;) {
        rfDeviceMonitor_.run(service);
        // The backend is given back before the flags change, so whoever sees daemonEnded_ can open
        // it again.
        backend_->close();
        std::lock_guard lifecycle(lifecycle_);
        if (!restartRequested_) {
            daemonEnded_ = true;
            lifecycleChanged_.notify_all();
            return;
        }
        restartRequested_ = false;
        daemonStopped_ = false;
        service = openService();
        lifecycleChanged_.notify_all();
    }
}

// Taking the thread out and clearing the flags under the lock keeps a second caller from joining
// it too. The join itself runs unlocked, so another caller may have started a new run by the time
// the lock is back; startService therefore tests again in its loop.
void VeyraDevice::joinEndedDaemon(std::unique_lock<std::mutex>& lifecycle) {
    std::thread ended = std::move(*rfDeviceDaemon_);
    rfDeviceDaemon_.reset();
    daemonStopped_ = daemonEnded_ = false;
    lifecycleChanged_.notify_all();
    lifecycle.unlock();
    ended.join();
    lifecycle.lock();
}

void VeyraDevice::startService() {
    {
        std::lock_guard lock(state_);
        IsInit_ = true;
    }
    std::unique_lock lifecycle(lifecycle_);
    while (rfDeviceDaemon_) {
        if (!daemonStopped_) return;  // running
        if (daemonEnded_) {
            joinEndedDaemon(lifecycle);
        } else if (rfDeviceDaemon_->get_id() == std::this_thread::get_id()) {
            // From a callback of the run that is ending: this thread cannot wait for itself, so it
            // runs again once the run is over.
            restartRequested_ = true;
            return;
        } else {
            // Released from a callback a moment ago: the new run needs the backend and the monitor
            // that the old one is still giving back.
            lifecycleChanged_.wait(lifecycle);
        }
    }
    rfDeviceDaemon_.emplace(&VeyraDevice::hidThreadBody, this, openService());
}

void VeyraDevice::stopService() {
    // Declared before the locks, so the manager is destroyed after both are released.
    std::optional<ARDeviceManager> dropped;
    {
        std::lock_guard lock(state_);
        isConnected_ = false;
        dropped = std::move(deviceManager_);
        // A moved-from optional still counts as holding a value; the reset is what makes later
        // tests of deviceManager_ false.
        deviceManager_.reset();
        // The entries belong to the monitor's run that is ending; the next start lists the devices
        // still plugged in afresh, so nothing stale is left to connect to.
        devices_.clear();
    }
    std::unique_lock lifecycle(lifecycle_);
    if (!rfDeviceDaemon_) return;
    // A stop overrides a restart asked for earlier from a callback.
    restartRequested_ = false;
    if (!daemonStopped_) {
        daemonStopped_ = true;
        rfDeviceMonitor_.stop();
    }
    const auto thread = rfDeviceDaemon_->get_id();
    // From a host callback on the HID thread: it ends once the callback has returned, and the next
    // start or stop joins it.
    if (thread == std::this_thread::get_id()) return;
    // Four things end the wait: another caller joined the thread, a new one took its place, its
    // body ended, or a callback's start request made the same thread run again. Just the third
    // leaves a join to do here.
    lifecycleChanged_.wait(lifecycle, [&] {
        return !rfDeviceDaemon_ || rfDeviceDaemon_->get_id() != thread || daemonEnded_ || !daemonStopped_;
    });
    if (rfDeviceDaemon_ && rfDeviceDaemon_->get_id() == thread && daemonEnded_) joinEndedDaemon(lifecycle);
}

bool VeyraDevice::connect() {
    std::lock_guard lock(state_);
    if (devices_.empty()) return false;
    if (deviceManager_) return true;
    const Device& first = devices_.front();
    deviceManager_.emplace(ARDevice::create(first.deviceInfo, center_, writer_, clock_));
    deviceManager_->setTouchBarDirect(false);
    connectedDevice_ = first;
    isConnected_ = true;
    return true;
}

void VeyraDevice::disconnect() {
    std::optional<ARDeviceManager> dropped;
    std::lock_guard lock(state_);
    isConnected_ = false;
    dropped = std::move(deviceManager_);
    deviceManager_.reset();
}

void VeyraDevice::setBrightness(std::uint8_t level) {
    std::lock_guard lock(state_);
    if (deviceManager_) deviceManager_->setScreenBrightness(level);
}

void VeyraDevice::setDisplayMode(std::uint8_t mode) {
    std::lock_guard lock(state_);
    if (!deviceManager_) return;
    deviceManager_->setDisplayMode(mode);
    // updateFreq_ holds seconds between samples, not a rate. This replaces whatever setUpdateRate
    // had chosen.
    updateFreq_ = (mode == 0 || mode == 1) ? kSlowModeInterval : kDefaultInterval;
}

void VeyraDevice::setTouchBarDirect(bool enable) {
    std::lock_guard lock(state_);
    if (deviceManager_) deviceManager_->setTouchBarDirect(enable);
}

void VeyraDevice::setUpdateRate(std::int64_t rate) {
    std::lock_guard lock(state_);
    if (rate > 0) {
        // A rate of 100 becomes 0.01 s. Zero turns the throttle off, and a negative rate changes
        // nothing.
        updateFreq_ = 1.0 / static_cast<double>(rate);
    } else if (rate == 0) {
        updateFreq_ = 0.0;
    }
}

void VeyraDevice::SetMovingAverageFactor(double factor) {
    std::lock_guard lock(state_);
    movingAverageFactor_ = factor;
}

float VeyraDevice::pSensorValue() const {
    std::lock_guard lock(state_);
    return pSensor_;
}

bool VeyraDevice::isConnected() const {
    std::lock_guard lock(state_);
    return isConnected_;
}

// False from the moment a stop is requested, though the thread may still be finishing.
bool VeyraDevice::hidThreadRunning() const {
    std::lock_guard lifecycle(lifecycle_);
    return rfDeviceDaemon_.has_value() && !daemonStopped_;
}

double VeyraDevice::updateInterval() const {
    std::lock_guard lock(state_);
    return updateFreq_;
}

std::optional<SensorFusionInput> VeyraDevice::lastFusionInput() const {
    std::lock_guard lock(state_);
    return lastFusionInput_;
}

// Counts fused samples: one that is split into several filter steps adds one.
std::uint64_t VeyraDevice::fusionSteps() const {
    std::lock_guard lock(state_);
    return fusionSteps_;
}

// Tells of a restart after a gap; one the filter makes by itself is only printed and sent to the
// debug callback.
bool VeyraDevice::fusionRestartedLastStep() const {
    std::lock_guard lock(state_);
    return fusionRestarted_;
}

std::uint64_t VeyraDevice::samplesOutOfRange() const {
    std::lock_guard lock(state_);
    return samplesOutOfRange_;
}

void VeyraDevice::sleepNotification() {
    stopService();
    if (const auto callback = systemSleep_.load()) callback();
}

// stopService dropped the connection and the device list, so after waking the host has to call
// connect again once the device is listed.
void VeyraDevice::wakeNotification() {
    startService();
    if (const auto callback = systemWake_.load()) callback();
}

void VeyraDevice::usbConnected(const Notification& notification) {
    printDeviceLine("[Veyra][Native]Device Connected");
    const auto* object = std::any_cast<UserInfo>(&notification.object);
    const HIDDevice* device = object ? entry<HIDDevice>(*object, "device") : nullptr;
    if (!device) return;
    {
        std::lock_guard lock(state_);
        // Listed before the callback, so the host can call connect from inside it. The random
        // identifier is new for each connection; the callback gets the HID id instead.
        devices_.push_back({randomIdentifier(), device->name, *device});
    }
    if (const auto callback = connectedEvent_.load()) callback(device->id);
}

void VeyraDevice::usbDisconnected(const Notification& notification) {
    printDeviceLine("[Veyra][Native]Device Removed");
    const auto* object = std::any_cast<UserInfo>(&notification.object);
    const std::int32_t* id = object ? entry<std::int32_t>(*object, "id") : nullptr;
    if (!id) return;
    std::optional<ARDeviceManager> dropped;
    {
        std::lock_guard lock(state_);
        if (deviceManager_) {
            const auto info = deviceManager_->getDeviceInfo();
            // Just the removal of the connected device ends the connection; that of another one
            // leaves it alone.
            if (info && info->hidDevice.id == *id) {
                isConnected_ = false;
                dropped = std::move(deviceManager_);
                deviceManager_.reset();
            }
        }
        const auto found = std::find_if(devices_.begin(), devices_.end(),
                                        [id](const Device& d) { return d.deviceInfo.id == *id; });
        if (found != devices_.end()) devices_.erase(found);
    }
    // Called even when the id matches no entry in the list.
    if (const auto callback = disconnectedEvent_.load()) callback(*id);
}

void VeyraDevice::imuReadData(const Notification& notification) {
    const auto* imu = entry<IMUData>(notification.userInfo, "imuData");
    const auto* mag = entry<MagnetometerData>(notification.userInfo, "magData");
    const auto* pSensor = entry<float>(notification.userInfo, "pSensor");
    if (!imu || !mag || !pSensor) return;
    const auto* arrivedAt = entry<std::chrono::steady_clock::time_point>(notification.userInfo, "arrivedAt");
    std::unique_lock lock(state_);
    if (!within(imu->gyroscope, kGyroFullScale) || !within(imu->acceleration, kAccelFullScale) ||
        !within(mag->magneticField, std::numeric_limits<double>::max())) {
        // Rejected before lastUpdate_ moves, so the interval of the next good sample covers the
        // lost time.
        ++samplesOutOfRange_;
        return;
    }
    // Timed by its arrival: a sample that waited behind a slow callback keeps its own moment.
    const auto now = arrivedAt ? *arrivedAt : clock_.monotonicNow();
    const double interval = std::chrono::duration<double>(now - lastUpdate_).count();
    // A sample that comes too soon is dropped without moving lastUpdate_, so the time adds up:
    // with 0.01 s set and one sample every 0.004 s, the third is fused with an interval of 0.012
    // s.
    if (updateFreq_ > interval) return;
    // Moves even with no device connected, so while samples keep coming, the first one after
    // connect does not look like one after a long gap.
    lastUpdate_ = now;
    if (!deviceManager_ || !isConnected_) return;
    pSensor_ = *pSensor;
    constexpr double kRadiansPerMilliDegree = std::numbers::pi / 180.0 / 1000.0;
    const Vector3f& a = imu->acceleration;
    const Vector3f& g = imu->gyroscope;
    const Vector3f& m = mag->magneticField;
    // Axes are rearranged for the filter: acceleration is negated, gyroscope z goes negated to
    // second place and y to third, and magnetometer x goes negated to third. A gyroscope z of 1000
    // becomes about -0.01745 rad/s in second place.
    const SensorFusionInput input{
        {-double{a.x}, -double{a.y}, -double{a.z}},
        {double{g.x} * kRadiansPerMilliDegree, -double{g.z} * kRadiansPerMilliDegree,
         double{g.y} * kRadiansPerMilliDegree},
        {double{m.y}, double{m.z}, -double{m.x}},
        interval,
    };
    // The second term keeps a slow rate from looking like a gap: at one sample per second the
    // limit is at least 2 s.
    fusionRestarted_ = interval > std::max(kRestartGap, 2 * updateFreq_);
    if (fusionRestarted_) ekfFusion_.reset();
    // Read after the reset, so a first sample or one after a gap is not taken for a restart by the
    // filter itself.
    const bool wasInitialised = ekfFusion_.initialised();
    // A restart initialises from the sample alone; an interval longer than one step is fused in equal
    // steps that add up to it.
    const int steps = fusionRestarted_ || !wasInitialised
                          ? 1
                          : std::max(1, static_cast<int>(std::ceil(interval / kLongestFusionStep - 1e-9)));
    SensorFusionInput step = input;
    step.deltaTime = interval / steps;
    bool filterRestarted = false;
    // Stops at a restart of the filter, so the rest of the interval is not fused into the fresh
    // state.
    for (int k = 0; k < steps && !filterRestarted; ++k) {
        ekfFusion_.update(step);
        // The filter restarts itself when its state or covariance leaves its sane range.
        filterRestarted = wasInitialised && !ekfFusion_.initialised();
    }
    lastFusionInput_ = input;
    ++fusionSteps_;
    eulerAngle_ = ekfFusion_.eulerAngle;
    if (!fusionRestarted_ && !filterRestarted) return;
    lock.unlock();
    char line[128];
    if (fusionRestarted_) {
        std::snprintf(line, sizeof line,
                      "[kavoVeyra] No motion sample for %.1f s: tilt restarted, heading kept", interval);
    } else {
        std::snprintf(line, sizeof line,
                      "[kavoVeyra] Orientation out of range: tilt restarted, heading kept");
    }
    printDeviceLine(line);
    if (const auto callback = debug_.load()) callback(line);
}

void VeyraDevice::touchBarEvent(const Notification& notification) {
    const auto* event = entry<TouchBarEvent>(notification.userInfo, "touchBarEvent");
    if (!event) return;
    {
        std::lock_guard lock(state_);
        if (!deviceManager_) return;
    }
    const auto raw = static_cast<std::int32_t>(event->touchBarEventType);
    std::printf("%d\n", raw);
    std::fflush(stdout);
    if (const auto callback = touchEvent_.load()) callback(raw);
}

void VeyraDevice::magnetometerReadData(const Notification& notification) {
    const auto* data = entry<MagnetometerData>(notification.userInfo, "magnetometerData");
    std::lock_guard lock(state_);
    // Fusion does not use this copy: imuReadData takes the magData that comes with its own sample.
    if (data && deviceManager_) magnetoData_ = *data;
}

// Only prints the value; pSensorValue returns what imuReadData stored.
void VeyraDevice::pSensorReadData(const Notification& notification) {
    if (const auto* value = entry<float>(notification.userInfo, "pSensorData")) {
        std::printf("pSensor: %g\n", static_cast<double>(*value));
        std::fflush(stdout);
    }
}

}  // namespace lumora::glassesdevice
