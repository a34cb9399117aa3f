#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "kavoDesktopCapture.h"
#include "lumora/platform/screen_capture.h"

namespace lumora::capture {

// One published frame buffer (the record behind FrameEntity.texturePtr), made for one size and kept
// while frames of that size arrive.
class FrameBuffer {
public:
    // Nothing when the size is not positive or the buffer cannot be allocated.
    static std::unique_ptr<FrameBuffer> make(std::int64_t width, std::int64_t height);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    KavoFrameBuffer* record() const { return record_; }
    bool hasSize(std::int64_t width, std::int64_t height) const {
        return record_->width == width && record_->height == height;
    }
    // Copies one frame of this buffer's size in one pass, the sequence counter odd while it runs, which
    // also makes padding opaque and, for a frame that may repeat, takes its change hash. Such a frame
    // equal to the last one copied is no new frame: the counter goes back to where it was and the
    // result is false.
    bool copy(const platform::CaptureFrame& frame);
    std::uint64_t sequence() const;
    // Bytes of all frame buffers alive in the process, so that a leak of replaced buffers shows.
    static std::size_t bytesInUse();

private:
    explicit FrameBuffer(KavoFrameBuffer* record) : record_(record) {}
    KavoFrameBuffer* record_;
    std::optional<std::uint64_t> lastHash_;  // of the last frame copied, when it was taken
};

}  // namespace lumora::capture
