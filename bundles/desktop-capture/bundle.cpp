// The exported C functions of libkavoDesktopCapture.so. No exception may cross into the host: each
// entry catches everything and answers with its fallback.
#include <cstring>

#include "capture_bundle.h"

// Each entry forwards its arguments to the process's single CaptureBundle, which the first call
// creates, so the entries share one manager. Entries that return nothing run through guarded();
// the others carry their own try block because their fallbacks differ: a text for init and
// displays, kNoFrame for getTexture.
#define KAVO_EXPORT extern "C" __attribute__((visibility("default")))

using lumora::capture::processCaptureBundle;
using lumora::capture::kNoFrame;

namespace {

template <typename Call>
void guarded(Call call) noexcept {
    // The catch is needed besides noexcept: an exception leaving a noexcept function ends in
    // std::terminate, which would take the host process down.
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

KAVO_EXPORT const char* kavoDesktopCapture_init(void) {
    try {
        return processCaptureBundle().init();
    } catch (...) {
        // Copied to the heap even here, since the host passes the result to free().
        return strdup("unknown error");
    }
}

KAVO_EXPORT void kavoDesktopCapture_update(void) {
    guarded([] { processCaptureBundle().update(); });
}

KAVO_EXPORT const char* kavoDesktopCapture_displays(void) {
    try {
        return processCaptureBundle().displays();
    } catch (...) {
        return strdup("unknown error");
    }
}

KAVO_EXPORT void kavoDesktopCapture_startWithDisplayID(uint32_t displayID) {
    guarded([displayID] { processCaptureBundle().startWithDisplayID(displayID); });
}

KAVO_EXPORT void kavoDesktopCapture_stop(uint32_t displayID) {
    guarded([displayID] { processCaptureBundle().stop(displayID); });
}

KAVO_EXPORT void kavoDesktopCapture_destroy(uint32_t displayId) {
    guarded([displayId] { processCaptureBundle().destroy(displayId); });
}

KAVO_EXPORT FrameEntity kavoDesktopCapture_getTexture(uint32_t displayId) {
    try {
        return processCaptureBundle().getTexture(displayId);
    } catch (...) {
        return kNoFrame;
    }
}

KAVO_EXPORT void kavoDesktopCapture_setDebugCallback(DebugLogCallback callback) {
    guarded([callback] { processCaptureBundle().setDebugCallback(callback); });
}
