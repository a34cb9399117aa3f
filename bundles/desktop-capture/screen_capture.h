#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture_messages.h"
#include "frame_buffer.h"
#include "lumora/platform/screen_capture.h"

namespace lumora::capture {

// The frame handed out when a display has none (yet).
inline constexpr FrameEntity kNoFrame{-1, -1, nullptr};

// The capture of one display: its stream and the frame buffer the host reads. Frames arrive on the
// stream's thread; start and stop run on the caller's thread and are serialised with each other. The
// debug callback is fixed when the capture is made. Owned by a shared_ptr: a running handler keeps the
// capture alive, so a host may destroy the display from the display's own callback.
//
// Streams are never stopped here: start and stop hand the stream they end back to the caller, who
// stops it once it holds no lock, since stopping waits for a handler that may be calling back in.
class ScreenCapture : public std::enable_shared_from_this<ScreenCapture> {
public:
    ScreenCapture(std::shared_ptr<platform::ScreenCaptureService> service, DebugLogCallback debugger);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    struct Started {
        Outbox outbox;
        std::unique_ptr<platform::CaptureStream> replaced;  // still running: the caller stops it
    };
    // Builds and starts a stream of the whole display. Frames of the stream it replaces are dropped
    // from here on; the buffer and the frame stay.
    [[nodiscard]] Started startCaptureWithDisplay(const platform::CaptureDisplay& display);
    // Drops the frame and releases the buffers: the host's pointer is invalid from here on. Gives the
    // stream, still running, for the caller to stop.
    [[nodiscard]] std::unique_ptr<platform::CaptureStream> stop();
    // The latest frame, or {-1, -1, NULL} before the first frame after a start. Never waits for a copy.
    FrameEntity getCurrentTexture();

private:
    bool isCurrent(std::uint64_t generation) const;
    void handleFrame(std::uint64_t generation, const platform::CaptureFrame& frame);
    void handleStop(const std::string& error);

    std::shared_ptr<platform::ScreenCaptureService> service_;
    const DebugLogCallback debugCallback_;
    std::mutex control_;  // start and stop, never taken by a frame handler
    std::mutex writing_;  // one copy into the buffers at a time, never taken by a reader
    // Held only to read or publish the current frame, never during a copy or an allocation.
    mutable std::mutex mutex_;
    // Each start and stop begins a new generation; frames of an older stream are dropped.
    std::uint64_t generation_ = 0;
    std::shared_ptr<FrameBuffer> buffer_;
    // Buffers replaced by a size change. The one the host was handed last stays readable until the host
    // has been handed a newer one; the others are freed by the next frame.
    std::vector<std::shared_ptr<FrameBuffer>> retired_;
    const FrameBuffer* handedOut_ = nullptr;
    std::optional<FrameEntity> currentFrame_;
    std::unique_ptr<platform::CaptureStream> stream_;
};

}  // namespace lumora::capture
