#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora::platform {

// What one copy of a captured frame does besides copying its 32-bit pixels (low byte first).
struct FrameCopyMode {
    // The fourth byte of each pixel is padding (an X server's 24-bit depth), not alpha: the copy
    // writes 0xFF there.
    bool makeOpaque = false;
    // The copy returns the change hash of the pixels it wrote.
    bool hash = false;
};

// Copies `height` rows of `width` pixels from rows of `sourceStride` bytes to rows of `targetStride`
// bytes, in one pass that also does what `mode` asks; the padding past each row's pixels is left as
// it was. Returns the change hash when asked (else 0): equal frames have equal hashes. The hash runs
// over the written pixels as if their rows lay back to back, so neither stride changes it: 64-bit
// little-endian words of two pixels each, mixed one after another, and a last pixel of its own when
// the count is odd. The target may be read meanwhile (see readPublishedPixels): every store to it is
// atomic.
std::uint64_t copyFramePixels(std::uint8_t* target, std::int64_t targetStride, const std::uint8_t* source,
                              std::int64_t sourceStride, std::int64_t width, std::int64_t height,
                              FrameCopyMode mode);

// Copies `bytes` of a target that copyFramePixels() may be writing at the same time (a published frame
// buffer, read under its sequence counter), with atomic loads: what a write overlapped is torn, and
// the counter tells the reader so.
void readPublishedPixels(std::uint8_t* target, const std::uint8_t* source, std::size_t bytes);

}  // namespace lumora::platform
