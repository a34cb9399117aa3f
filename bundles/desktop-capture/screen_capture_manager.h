#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture_records.h"
#include "screen_capture.h"

namespace lumora::capture {

// The captures of the displays the host started, by display id, over one capture backend. Callable
// from any thread, also from the debug callback: the host's calls are serialised, and streams are
// stopped and messages handed to the debug callback only after every lock is released, since stopping
// a stream waits for its handler, which may be calling back in.
class ScreenCaptureManager {
public:
    explicit ScreenCaptureManager(std::shared_ptr<platform::ScreenCaptureService> service);
    ~ScreenCaptureManager();

    // Fetches the displays again and waits for them; a failed fetch keeps the old content and gives
    // its error text.
    std::optional<std::string> updateContent();
    DisplayList displays() const;

    void startCaptureWithDisplayId(std::uint32_t displayId);
    void stop(std::uint32_t displayId);
    FrameEntity getFrameEntity(std::uint32_t displayId);
    // Stops the display and forgets its capture (the name is the interface's own).
    void destory(std::uint32_t displayId);

    void SetDebugCallback(DebugLogCallback handler);
    void LogToUnity(const std::string& message) const;

private:
    std::shared_ptr<ScreenCapture> captureOf(std::uint32_t displayId) const;
    // Stops the stream an operation ended, then hands its messages out: called with no lock held.
    static void finish(std::unique_ptr<platform::CaptureStream> ended, Outbox& outbox);
    DebugLogCallback callback() const;

    std::shared_ptr<platform::ScreenCaptureService> service_;
    std::mutex operations_;  // one host operation at a time
    mutable std::mutex mutex_;
    std::optional<std::vector<platform::CaptureDisplay>> currentShareableContent_;
    std::map<std::uint32_t, std::shared_ptr<ScreenCapture>> captureDisplays_;
    DebugLogCallback debugCallback_ = nullptr;
};

}  // namespace lumora::capture
