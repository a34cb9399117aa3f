#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "kavoDesktopCapture.h"
#include "screen_capture_manager.h"

namespace lumora::capture {

// What the eight C functions do, over a backend that may be missing. The manager is published by the
// first init whose fetch succeeds and kept for the life of the object; before that every call gives its
// fallback. Texts are strdup() copies for the caller. Thread-safe.
class CaptureBundle {
public:
    using Backend = std::function<std::shared_ptr<platform::ScreenCaptureService>()>;
    explicit CaptureBundle(Backend backend);

    const char* init();
    void update();
    const char* displays();
    void startWithDisplayID(std::uint32_t displayId);
    void stop(std::uint32_t displayId);
    void destroy(std::uint32_t displayId);
    FrameEntity getTexture(std::uint32_t displayId);
    void setDebugCallback(DebugLogCallback callback);

private:
    std::shared_ptr<ScreenCaptureManager> manager() const;

    Backend backend_;
    std::mutex initializing_;
    mutable std::mutex mutex_;
    std::shared_ptr<ScreenCaptureManager> manager_;
};

// The bundle behind the exports: the process's capture backend.
CaptureBundle& processCaptureBundle();
// The session's desktop services for this bundle, shared with its host's where the host opened them
// (platform::ProcessDesktopHold); held from the first call until the bundle's unload.
void holdProcessDesktop();

}  // namespace lumora::capture
