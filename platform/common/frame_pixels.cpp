#include "lumora/platform/frame_pixels.h"

#include <cstddef>
#include <cstring>

namespace lumora::platform {

namespace {

constexpr std::uint32_t kOpaquePixel = 0xFF000000u;
constexpr std::uint64_t kOpaquePair = 0xFF000000FF000000ull;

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

std::uint64_t loadPair(const std::uint8_t* at) {
    std::uint64_t pair;
    std::memcpy(&pair, at, 8);
    return pair;
}

// The target is read while it is written: readers of a published frame buffer copy it meanwhile and
// keep their copy only when its sequence counter says no write overlapped it. Each store to it is an
// atomic one, relaxed (a plain move on this hardware): an overlapped read is then a torn copy thrown
// away, not a data race, which C++ leaves undefined.
void storePixel(std::uint8_t* at, std::uint32_t pixel) {
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(at), pixel, __ATOMIC_RELAXED);
}

// Two pixels, the first in the low half; as two stores where the target is not aligned for one.
void storePair(std::uint8_t* at, std::uint64_t pair) {
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::uint64_t) == 0) {
        __atomic_store_n(reinterpret_cast<std::uint64_t*>(at), pair, __ATOMIC_RELAXED);
    } else {
        storePixel(at, static_cast<std::uint32_t>(pair));
        storePixel(at + 4, static_cast<std::uint32_t>(pair >> 32));
    }
}

void copyRow(std::uint8_t* target, const std::uint8_t* source, std::size_t pixels, std::uint64_t setBits) {
    std::size_t x = 0;
    if (reinterpret_cast<std::uintptr_t>(target) % alignof(std::uint64_t) != 0 && pixels > 0) {
        storePixel(target, loadPixel(source) | static_cast<std::uint32_t>(setBits));
        x = 1;
    }
    // Aligned from here: one store for each pair, with no test of its own.
    auto* pairs = reinterpret_cast<std::uint64_t*>(target + x * 4);
    for (; x + 2 <= pixels; x += 2, ++pairs) {
        __atomic_store_n(pairs, loadPair(source + x * 4) | setBits, __ATOMIC_RELAXED);
    }
    if (x < pixels) {
        storePixel(target + x * 4, loadPixel(source + x * 4) | static_cast<std::uint32_t>(setBits));
    }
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
        std::uint64_t pair = loadPair(source + x * 4);
        if constexpr (kOpaque) pair |= kOpaquePair;
        storePair(target + x * 4, pair);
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
    ChangeHash hash;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* to = target + static_cast<std::ptrdiff_t>(y) * targetStride;
        const std::uint8_t* from = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        if (mode.hash) {
            mode.makeOpaque ? copyHashedRow<true>(to, from, rowPixels, hash)
                            : copyHashedRow<false>(to, from, rowPixels, hash);
        } else {
            copyRow(to, from, rowPixels, mode.makeOpaque ? kOpaquePair : 0);
        }
    }
    return mode.hash ? hash.finish() : 0;
}

void readPublishedPixels(std::uint8_t* target, const std::uint8_t* source, std::size_t bytes) {
    std::size_t at = 0;
    for (; at + 4 <= bytes; at += 4) {
        const std::uint32_t word = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(source + at),
                                                   __ATOMIC_RELAXED);
        std::memcpy(target + at, &word, 4);
    }
    for (; at < bytes; ++at) target[at] = __atomic_load_n(source + at, __ATOMIC_RELAXED);
}

}  // namespace lumora::platform
