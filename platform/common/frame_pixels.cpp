#include "lumora/platform/frame_pixels.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora::platform {

namespace {

constexpr std::uint32_t kOpaquePixel = 0xFF000000u;
constexpr std::uint64_t kOpaquePair = 0xFF000000FF000000ull;

// Four pixels at a time where only alpha is set: nothing ties one block to the next, so the copy runs
// at the speed of memory.
using PixelBlock = std::uint32_t __attribute__((vector_size(16)));
constexpr PixelBlock kOpaqueBlock = {kOpaquePixel, kOpaquePixel, kOpaquePixel, kOpaquePixel};

// The change hash as the pixels pass by, pair after pair; a row of an odd width leaves its last pixel
// to pair with the next row's first.
struct ChangeHash {
    std::uint64_t value = 0x9E3779B97F4A7C15ull;
    std::uint32_t pending = 0;
    bool hasPending = false;

    void mix(std::uint64_t pair) {
        value = (value ^ pair) * 0x100000001B3ull;
        value ^= value >> 29;
    }
    std::uint64_t finish() {
        if (hasPending) value = (value ^ pending) * 0x100000001B3ull;
        return value;
    }
};

std::uint32_t loadPixel(const std::uint8_t* at) {
    std::uint32_t pixel;
    std::memcpy(&pixel, at, 4);
    return pixel;
}

void storePixel(std::uint8_t* at, std::uint32_t pixel) { std::memcpy(at, &pixel, 4); }

void copyOpaqueRow(std::uint8_t* target, const std::uint8_t* source, std::size_t pixels) {
    std::size_t x = 0;
#if defined(__SSE2__)
    // Streaming stores: a frame is far larger than the caches, and a store that bypasses them spares
    // the read of each target line before it is written, a third of the memory traffic.
    for (; x < pixels && reinterpret_cast<std::uintptr_t>(target + x * 4) % 16 != 0; ++x) {
        storePixel(target + x * 4, loadPixel(source + x * 4) | kOpaquePixel);
    }
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaquePixel));
    for (; x + 4 <= pixels; x += 4) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x * 4));
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + x * 4), _mm_or_si128(block, opaque));
    }
#endif
    for (; x + 4 <= pixels; x += 4) {
        PixelBlock block;
        std::memcpy(&block, source + x * 4, sizeof block);
        block |= kOpaqueBlock;
        std::memcpy(target + x * 4, &block, sizeof block);
    }
    for (; x < pixels; ++x) storePixel(target + x * 4, loadPixel(source + x * 4) | kOpaquePixel);
}

template <bool kOpaque>
void copyHashedRow(std::uint8_t* target, const std::uint8_t* source, std::size_t pixels, ChangeHash& hash) {
    std::size_t x = 0;
    if (hash.hasPending && pixels > 0) {
        const std::uint32_t pixel = loadPixel(source) | (kOpaque ? kOpaquePixel : 0);
        storePixel(target, pixel);
        hash.mix(hash.pending | std::uint64_t{pixel} << 32);
        hash.hasPending = false;
        x = 1;
    }
    for (; x + 2 <= pixels; x += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, source + x * 4, 8);
        if constexpr (kOpaque) pair |= kOpaquePair;
        std::memcpy(target + x * 4, &pair, 8);
        hash.mix(pair);
    }
    if (x < pixels) {
        hash.pending = loadPixel(source + x * 4) | (kOpaque ? kOpaquePixel : 0);
        hash.hasPending = true;
        storePixel(target + x * 4, hash.pending);
    }
}

}  // namespace

std::uint64_t copyFramePixels(std::uint8_t* target, std::int64_t targetStride, const std::uint8_t* source,
                              std::int64_t sourceStride, std::int64_t width, std::int64_t height,
                              FrameCopyMode mode) {
    if (width <= 0 || height <= 0) return mode.hash ? ChangeHash{}.finish() : 0;
    auto rowPixels = static_cast<std::size_t>(width);
    auto rows = static_cast<std::size_t>(height);
    // Rows that lie back to back in both buffers are one long row.
    if (sourceStride == width * 4 && targetStride == width * 4) {
        rowPixels *= rows;
        rows = 1;
    }
#if defined(__SSE2__)
    // Streamed stores may pass earlier plain ones: whatever the caller stored before (a sequence
    // counter that says a copy is under way) reaches memory before the first streamed pixel.
    if (mode.makeOpaque && !mode.hash) _mm_sfence();
#endif
    ChangeHash hash;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* to = target + static_cast<std::ptrdiff_t>(y) * targetStride;
        const std::uint8_t* from = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        if (mode.hash) {
            mode.makeOpaque ? copyHashedRow<true>(to, from, rowPixels, hash)
                            : copyHashedRow<false>(to, from, rowPixels, hash);
        } else if (mode.makeOpaque) {
            copyOpaqueRow(to, from, rowPixels);
        } else {
            std::memcpy(to, from, rowPixels * 4);
        }
    }
#if defined(__SSE2__)
    // Streamed pixels reach memory in no set order: all of them are there before whatever the caller
    // publishes next (a sequence counter).
    if (mode.makeOpaque && !mode.hash) _mm_sfence();
#endif
    return mode.hash ? hash.finish() : 0;
}

}  // namespace lumora::platform
