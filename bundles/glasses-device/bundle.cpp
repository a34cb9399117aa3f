// The kavoVeyra bundle's C entry points: each forwards to the one device service and lets no
// exception cross into the host.
#include "kavoVeyra.h"
#include "lumora/glassesdevice/c_interface.h"

// C linkage keeps the names unmangled so the host can look them up, and default visibility exports
// them even when the library is built with hidden symbols.
#define VEYRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using lumora::glassesdevice::VeyraDevice;
namespace capi = lumora::glassesdevice::capi;

// Called inside the guarded lambdas and not before them, so that an exception while the shared
// service is first obtained is caught too.
VeyraDevice& service() { return VeyraDevice::shared(); }

// For calls without a result: a failure is swallowed and the host gets no sign of it.
template <typename Work>
void guarded(Work work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

// The fallback is returned when work throws, so its value is part of the entry point's contract
// with the host.
template <typename Result, typename Work>
Result guarded(Result fallback, Work work) noexcept {
    try {
        return work();
    } catch (...) {
        return fallback;
    }
}

// Takes a plain function pointer, so only lambdas without captures fit. Building the error text
// allocates and can itself throw, hence the inner try; null is the last resort, and hosts must be
// ready for it.
char* guardedText(char* (*work)()) noexcept {
    try {
        return work();
    } catch (...) {
        try {
            return capi::unknownError();
        } catch (...) {
            return nullptr;
        }
    }
}

}  // namespace

// The text is a strdup copy, as with the other text entry points, and the host must free it.
VEYRA_EXPORT char* kavoVeyra_HelloWorld(void) {
    return guardedText([] { return capi::helloWorld(); });
}
VEYRA_EXPORT int64_t kavoVeyra_Init(void) {
    // Result is spelled out because a plain 0 would make it int.
    return guarded<int64_t>(0, [] { return capi::init(service()); });
}
VEYRA_EXPORT char* kavoVeyra_Devices(void) {
    return guardedText([] { return capi::devices(service()); });
}
// Returns 0 when connected. A refused connection and an exception both give -1.
VEYRA_EXPORT int64_t kavoVeyra_Connect(void) {
    return guarded<int64_t>(-1, [] { return capi::connect(service()); });
}
VEYRA_EXPORT void kavoVeyra_Disconnect(void) {
    guarded([] { service().disconnect(); });
}
VEYRA_EXPORT void kavoVeyra_Release(void) {
    guarded([] { service().stopService(); });
}
// Gives JSON with roll, pitch and yaw, or the plain text "unknown error" when an angle is not
// finite, so the host should be ready for text that is not JSON.
VEYRA_EXPORT char* kavoVeyra_getEuler(void) {
    return guardedText([] { return capi::getEuler(service()); });
}
VEYRA_EXPORT void kavoVeyra_setDisplayMode(uint8_t mode) {
    guarded([mode] { service().setDisplayMode(mode); });
}
VEYRA_EXPORT void kavoVeyra_setBrightness(uint8_t value) {
    guarded([value] { service().setBrightness(value); });
}
VEYRA_EXPORT void kavoVeyra_setDebugCallback(DebugLogCallback callback) {
    guarded([callback] { service().SetDebugCallback(callback); });
}
VEYRA_EXPORT void kavoVeyra_setDeviceConnectCallback(DeviceEventCallback callback) {
    guarded([callback] { service().SetDeviceConnectedCallback(callback); });
}
VEYRA_EXPORT void kavoVeyra_setDeviceDisconnectCallback(DeviceEventCallback callback) {
    guarded([callback] { service().SetDeviceDisconnectedCallback(callback); });
}
VEYRA_EXPORT void kavoVeyra_setTouchEventCallback(TouchEventCallback callback) {
    guarded([callback] { service().SetTouchEventCallback(callback); });
}
VEYRA_EXPORT float kavoVeyra_getPSensor(void) {
    return guarded(0.0f, [] { return service().pSensorValue(); });
}
VEYRA_EXPORT void kavoVeyra_setUpdateFrequency(int64_t fps) {
    guarded([fps] { service().setUpdateRate(fps); });
}
VEYRA_EXPORT void kavoVeyra_setMovingAverageFactor(double factor) {
    guarded([factor] { service().SetMovingAverageFactor(factor); });
}
VEYRA_EXPORT void kavoVeyra_resetIMU(void) {
    guarded([] { service(); });
}
VEYRA_EXPORT void kavoVeyra_setSystemSleepCallback(SystemEventCallback callback) {
    guarded([callback] { service().SetSystemSleepCallback(callback); });
}
VEYRA_EXPORT void kavoVeyra_setSystemWakeCallback(SystemEventCallback callback) {
    guarded([callback] { service().SetSystemWakeCallback(callback); });
}
