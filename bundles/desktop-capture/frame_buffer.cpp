/*
 * Allocates, fills and frees the record that readers poll through its sequence counter. make()
 * sets the header once, and copy() then rewrites the pixels in place, moving the counter around
 * each pass. Calls to copy() on one buffer must not overlap, because it advances the counter with
 * a separate load and store. A process-wide byte total follows creation and destruction.
 */
#include "frame_buffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lumora/platform/frame_pixels.h"

namespace lumora::capture {

namespace {

std::atomic<std::size_t>& frameBufferBytesInUse() {
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

std::size_t frameBufferBytesOf(std::int64_t stride, std::int64_t height) {
    // The pixels are a flexible array member, so sizeof covers the header alone; 1920 x 1080 adds
    // 7680 * 1080 = 8294400 bytes.
    return sizeof(KavoFrameBuffer) + static_cast<std::size_t>(stride * height);
}

}  // namespace

std::unique_ptr<FrameBuffer> FrameBuffer::make(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t kMaxSide = 1 << 16;  // far beyond any display; keeps the size arithmetic exact
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return nullptr;
    }
    const std::int64_t stride = width * 4;
    const auto bytes = frameBufferBytesOf(stride, height);
    // Zeroed memory starts the counter at 0, an even value.
    auto* record = static_cast<KavoFrameBuffer*>(std::calloc(1, bytes));
    if (record == nullptr) {
        return nullptr;
    }
    record->magic = KAVO_FRAME_BUFFER_MAGIC;
    record->pixelFormat = KAVO_PIXEL_FORMAT_BGRA;
    record->width = width;
    record->height = height;
    record->stride = stride;
    frameBufferBytesInUse() += bytes;
    return std::unique_ptr<FrameBuffer>(new FrameBuffer(record));
}

FrameBuffer::~FrameBuffer() {
    // Computed from the record, so it must precede the free.
    frameBufferBytesInUse() -= frameBufferBytesOf(record_->stride, record_->height);
    std::free(record_);
}

std::size_t FrameBuffer::bytesInUse() { return frameBufferBytesInUse().load(); }

bool FrameBuffer::copy(const platform::CaptureFrame& frame) {
    std::atomic_ref<std::uint64_t> sequence(record_->sequence);
    const std::uint64_t start = sequence.load(std::memory_order_relaxed);
    sequence.store(start + 1, std::memory_order_relaxed);
    // Readers that see the new pixels also see the odd counter.
    std::atomic_thread_fence(std::memory_order_release);
    const std::uint64_t hash =
        platform::copyFramePixels(record_->pixels, record_->stride, frame.pixels, frame.stride,
                                  record_->width, record_->height, {frame.alphaIsPadding, frame.mayRepeat});
    // The same pixels were written over themselves, so whatever a reader took meanwhile is whole.
    const bool repeated = frame.mayRepeat && lastHash_ == hash;
    // Without a hash, the next frame counts as new.
    lastHash_ = frame.mayRepeat ? std::optional(hash) : std::nullopt;
    // From 4, the counter reads 5 during the copy, then 6 for new pixels or 4 for repeated ones.
    sequence.store(repeated ? start : start + 2, std::memory_order_release);
    return !repeated;
}

std::uint64_t FrameBuffer::sequence() const {
    return std::atomic_ref<std::uint64_t>(record_->sequence).load(std::memory_order_acquire);
}

}  // namespace lumora::capture
