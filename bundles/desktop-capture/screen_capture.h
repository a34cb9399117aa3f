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
// debug callback is fixed when the capture is made.
class ScreenCapture {
public:
    ScreenCapture(std::shared_ptr<platform::ScreenCaptureService> service, DebugLogCallback debugger);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Builds and starts a stream of the whole display. A stream still running is stopped first, so
    // two streams never write one buffer; the buffer and the frame stay.
    Outbox startCaptureWithDisplay(const platform::CaptureDisplay& display);
    // Stops the stream and drops the frame and the buffer: the host's pointer is invalid from here on.
    void stop();
    // The latest frame, or {-1, -1, NULL} before the first frame after a start.
    FrameEntity getCurrentTexture() const;

private:
    void handleFrame(std::uint64_t generation, const platform::CaptureFrame& frame);
    void handleStop(const std::string& error);

    std::shared_ptr<platform::ScreenCaptureService> service_;
    const DebugLogCallback debugCallback_;
    std::mutex control_;  // start and stop, never taken by a frame handler
    mutable std::mutex mutex_;
    // Each start and stop begins a new generation; frames of an older stream are dropped.
    std::uint64_t generation_ = 0;
    std::unique_ptr<FrameBuffer> buffer_;
    // Buffers that are no longer current: replaced by a size change (kept readable while the display
    // runs) or released by a stop (marked stale). They are freed once the buffer of the next start
    // exists, so a new buffer never has the address of an old one.
    std::vector<std::unique_ptr<FrameBuffer>> retired_;
    std::optional<FrameEntity> currentFrame_;
    std::unique_ptr<platform::CaptureStream> stream_;
};

}  // namespace lumora::capture
