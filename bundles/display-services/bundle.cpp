// The exported C functions of libkavoMacService.so. No exception may cross into the host: each entry
// catches everything and answers with its fallback.
#include <cstring>

#include "kavoMacService.h"
#include "mac_service.h"
#include "mac_service_helper.h"

// Exposes display, virtual-display, mouse, window and messaging operations to a host as plain C
// functions. An entry turns its C arguments into C++ values, forwards to a process-wide object or
// to the shared MacServiceHelper, and turns the result back into a number, a pointer or a heap
// string. All of that runs inside one of the wrappers below, so the entries hold no state and
// differ mainly in their fallback. Unmangled names and default visibility let the host find the
// functions by name.
#define KAVO_EXPORT extern "C" __attribute__((visibility("default")))

using namespace lumora::macservice;

namespace {

// The copy is allocated with strdup, so whoever receives it owns it and releases it with free, not
// delete. It ends at the first null character in the text.
char* copied(const std::string& text) { return ::strdup(text.c_str()); }

// A null pointer becomes an empty string, because constructing std::string from null is undefined
// behaviour and no catch block would help.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// Callers name Result when the fallback's own type would be wrong: a bare -1 would deduce int and
// narrow a 64-bit id, and nullptr would deduce its own type instead of void*.
template <typename Result, typename Call>
Result guarded(Result fallback, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// For calls without a result: a failure ends the call early and the host gets no sign of it.
template <typename Call>
void guarded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

char* guardedText(const char* fallback, const std::function<std::string()>& call) noexcept {
    try {
        return copied(call());
    } catch (...) {
        // The fallback is duplicated too, so the host can free the answer the same way on both
        // paths.
        return ::strdup(fallback);
    }
}

}  // namespace

KAVO_EXPORT char* kavoMacService_listDisplay(void) {
    return guardedText(R"({"count":0,"infos":[]})",
                       [] { return toJson(processDisplayPlacer().getDisplayList()).dump(); });
}

KAVO_EXPORT void kavoMacService_placeDisplay(const char* input) {
    // The text is converted inside the lambda, so that an exception from copying or splitting it
    // is also caught.
    guarded([input] { processDisplayPlacer().placeDisplay(splitPlacementArguments(textOf(input))); });
}

KAVO_EXPORT int64_t kavoMacService_getK7DisplayId(void) {
    return guarded<int64_t>(-1, [] { return processHostOperations().getK7DisplayId(); });
}

KAVO_EXPORT char* kavoMacService_getMainDisplayResolution(void) {
    return guardedText("-1, -1", [] { return processHostOperations().getMainDisplayResolution(); });
}

KAVO_EXPORT int64_t kavoMacService_createVirtualDisplay(int64_t id, int32_t width, int32_t height,
                                                        uint32_t vid, uint32_t pid, uint32_t sn) {
    return guarded<int64_t>(-1, [=] {
        auto& manager = processVirtualDisplayManager();
        // The caller's id is only a key; the answer is the display id the manager holds for it,
        // looked up after the add succeeded. A refused add and an exception both give -1.
        return manager.addVirtualDisplay(id, width, height, vid, pid, sn) ? manager.getDisplayIdFromId(id)
                                                                          : -1;
    });
}

KAVO_EXPORT void kavoMacService_removeVirtualDisplay(int64_t id) {
    guarded([id] { processVirtualDisplayManager().removeVirtualDisplay(id); });
}

KAVO_EXPORT char* kavoMacService_listVirtalDisplay(void) {
    // The fallback is a well-formed empty list, so the host can parse the answer even after a
    // failure.
    return guardedText(R"({"count":0,"virtualDisplays":[]})",
                       [] { return toJson(processVirtualDisplayManager().getVirtualDisplayList()).dump(); });
}

KAVO_EXPORT void kavoMacService_setIPCCallback(KavoMessageCallback callback) {
    guarded([callback] { MacServiceHelper::shared(callback).registerLCXMessageCallback(callback); });
}

KAVO_EXPORT void kavoMacService_sendMessageToLCX(const char* method, const char* param) {
    guarded([method, param] { MacServiceHelper::shared().sendToLCXCommand(textOf(method), textOf(param)); });
}

KAVO_EXPORT void kavoMacService_setDebugCallback(KavoDebugCallback callback) {
    guarded([callback] { MacServiceHelper::shared().registerDebugCallback(callback); });
}

KAVO_EXPORT void kavoMacService_stop(void) {
    guarded([] { MacServiceHelper::shared().stopObserverThread(); });
}

KAVO_EXPORT void kavoMacService_moveMouse(int32_t x, int32_t y) {
    guarded([x, y] { processHostOperations().moveMouse(x, y); });
}

KAVO_EXPORT void kavoMacService_TerminateEvent(KavoTerminateCallback callback) {
    guarded([callback] {
        // Called only for its effect, before the registration; if it throws, the callback is not
        // registered.
        MacServiceHelper::shared();
        registerTerminateCallback(callback);
    });
}

KAVO_EXPORT int64_t kavoMacService_getDisplayIDFromMouse(void) {
    return guarded<int64_t>(-1, [] { return processHostOperations().getDisplayIDFromMouse(); });
}

KAVO_EXPORT double kavoMacService_getMouseX(void) {
    return guarded(0.0, [] { return processHostOperations().getMouseX(); });
}

KAVO_EXPORT double kavoMacService_getMouseY(void) {
    return guarded(0.0, [] { return processHostOperations().getMouseY(); });
}

KAVO_EXPORT void kavoMacService_moveMouseToDisplay(int32_t displayId) {
    guarded([displayId] { processHostOperations().moveMouseToDisplay(displayId); });
}

KAVO_EXPORT int32_t kavoMacService_checkUnityDisplayScreen(void) {
    return guarded<int32_t>(-1, [] { return processHostOperations().checkUnityDisplayScreen(); });
}

KAVO_EXPORT void kavoMacService_moveWindowToDisplay(int32_t screenIndex) {
    guarded([screenIndex] { processHostOperations().moveWindowToDisplay(screenIndex); });
}

KAVO_EXPORT void kavoMacService_setWindowFullscreen(bool on) {
    guarded([on] { processHostOperations().setWindowFullscreen(on); });
}

KAVO_EXPORT void* createVirtualDisplay(int32_t width, int32_t height, int32_t pixelsPerInch, uint32_t hiDPI,
                                       uint32_t vendorId, uint32_t productId, uint32_t serialNumber,
                                       const char* name, uint32_t* displayId) {
    // The capture copies the displayId pointer, not what it points to, so the manager receives the
    // caller's own address. After an exception the result is null, and this wrapper writes nothing
    // through displayId itself.
    return guarded<void*>(nullptr, [=]() -> void* {
        return processVirtualDisplayManager().createVirtualDisplay(
            width, height, pixelsPerInch, hiDPI, vendorId, productId, serialNumber, textOf(name), displayId);
    });
}
