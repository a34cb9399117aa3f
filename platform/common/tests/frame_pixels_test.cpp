#include "lumora/platform/frame_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace lumora::platform {
namespace {

// The change hash as the X11 stream took it before the copy did, in a pass of its own over the packed
// rows, which it made opaque on the way: what the copy must still return.
std::uint64_t separatePassHash(std::vector<std::uint8_t> pixels) {
    constexpr std::uint64_t kAlpha = 0xFF000000FF000000ull;
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= pixels.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, pixels.data() + i, 8);
        word |= kAlpha;
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    for (; i + 4 <= pixels.size(); i += 4) {
        pixels[i + 3] = 0xFF;
        std::uint32_t word;
        std::memcpy(&word, pixels.data() + i, 4);
        hash = (hash ^ word) * 0x100000001B3ull;
    }
    return hash;
}

constexpr std::uint8_t kUntouchedByte = 0xCD;

struct PixelFrame {
    std::int64_t width, height, stride;
    std::vector<std::uint8_t> bytes;

    // Random pixels, pad bytes and row padding alike: an X server leaves any value in the pad byte.
    static PixelFrame random(std::int64_t width, std::int64_t height, std::int64_t stride, unsigned seed) {
        PixelFrame frame{width, height, stride,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(stride * height))};
        std::mt19937 generator(seed);
        for (auto& byte : frame.bytes) byte = static_cast<std::uint8_t>(generator());
        return frame;
    }
    std::uint8_t* pixel(std::int64_t x, std::int64_t y) { return bytes.data() + y * stride + x * 4; }
    std::vector<std::uint8_t> packed() const {
        std::vector<std::uint8_t> rows;
        for (std::int64_t y = 0; y < height; ++y) {
            rows.insert(rows.end(), bytes.begin() + y * stride, bytes.begin() + y * stride + width * 4);
        }
        return rows;
    }
};

struct PixelCopy {
    std::vector<std::uint8_t> target;
    std::uint64_t hash;
};

PixelCopy copyOf(const PixelFrame& source, std::int64_t targetStride, FrameCopyMode mode) {
    PixelCopy copy{
        std::vector<std::uint8_t>(static_cast<std::size_t>(targetStride * source.height), kUntouchedByte), 0};
    copy.hash = copyFramePixels(copy.target.data(), targetStride, source.bytes.data(), source.stride,
                                source.width, source.height, mode);
    return copy;
}

struct FrameShape {
    const char* name;
    std::int64_t width, height, sourcePadding, targetPadding;  // padding in bytes past each row
};

// Even and odd widths (an odd one pairs a row's last pixel with the next row's first), an odd pixel
// count (a last pixel of its own), rows that lie back to back and rows wider than their pixels.
const FrameShape kFrameShapes[] = {
    {"packed even width", 8, 5, 0, 0},
    {"packed odd width, odd count", 5, 3, 0, 0},
    {"packed odd width, even count", 3, 4, 0, 0},
    {"wider source rows", 6, 4, 12, 0},
    {"wider target rows", 6, 4, 0, 8},
    {"both wider, odd width", 7, 3, 20, 4},
    {"odd width, wider source rows: every other target row starts off a pair's alignment", 5, 4, 8, 0},
    {"one pixel", 1, 1, 0, 0},
    {"a 1080p frame", 1920, 1080, 0, 0},
};

TEST(FramePixels, TheCopySetsAlphaAndReturnsTheSeparatePassHashWhateverTheStrides) {
    unsigned seed = 1;
    for (const FrameShape& shape : kFrameShapes) {
        SCOPED_TRACE(shape.name);
        const PixelFrame source =
            PixelFrame::random(shape.width, shape.height, shape.width * 4 + shape.sourcePadding, seed++);
        const std::int64_t targetStride = shape.width * 4 + shape.targetPadding;
        const PixelCopy copy = copyOf(source, targetStride, {true, true});
        EXPECT_EQ(copy.hash, separatePassHash(source.packed()));
        bool pixelsRight = true, paddingUntouched = true;
        for (std::int64_t y = 0; y < shape.height; ++y) {
            const std::uint8_t* from = source.bytes.data() + y * source.stride;
            const std::uint8_t* to = copy.target.data() + y * targetStride;
            for (std::int64_t x = 0; x < shape.width * 4; ++x) {
                const std::uint8_t expected = x % 4 == 3 ? 0xFF : from[x];
                pixelsRight = pixelsRight && to[x] == expected;
            }
            for (std::int64_t x = shape.width * 4; x < targetStride; ++x) {
                paddingUntouched = paddingUntouched && to[x] == kUntouchedByte;
            }
        }
        EXPECT_TRUE(pixelsRight);
        EXPECT_TRUE(paddingUntouched);

        // Without the hash the same bytes, and the hash is 0.
        const PixelCopy unhashed = copyOf(source, targetStride, {true, false});
        EXPECT_EQ(unhashed.target, copy.target);
        EXPECT_EQ(unhashed.hash, 0u);
    }
}

TEST(FramePixels, OnlyAChangedColourChangesTheHash) {
    for (const FrameShape& shape : kFrameShapes) {
        SCOPED_TRACE(shape.name);
        PixelFrame frame =
            PixelFrame::random(shape.width, shape.height, shape.width * 4 + shape.sourcePadding, 7);
        const std::int64_t targetStride = shape.width * 4 + shape.targetPadding;
        const std::uint64_t first = copyOf(frame, targetStride, {true, true}).hash;

        // Unchanged: the same hash, also after the pad bytes and the row padding changed.
        EXPECT_EQ(copyOf(frame, targetStride, {true, true}).hash, first);
        frame.pixel(shape.width - 1, shape.height - 1)[3] ^= 0x5A;
        for (std::int64_t y = 0; y < shape.height; ++y) {
            for (std::int64_t x = shape.width * 4; x < frame.stride; ++x)
                frame.bytes[y * frame.stride + x] ^= 0xFF;
        }
        EXPECT_EQ(copyOf(frame, targetStride, {true, true}).hash, first);

        // Changed: one colour byte of the first pixel, of the last one.
        for (auto* pixel : {frame.pixel(0, 0), frame.pixel(shape.width - 1, shape.height - 1)}) {
            pixel[1] ^= 0x01;
            EXPECT_NE(copyOf(frame, targetStride, {true, true}).hash, first);
            pixel[1] ^= 0x01;
        }
    }
}

TEST(FramePixels, ACopyThatKeepsAlphaCopiesEveryByte) {
    const PixelFrame source = PixelFrame::random(7, 3, 7 * 4 + 4, 3);
    for (const bool hash : {false, true}) {
        const PixelCopy copy = copyOf(source, 7 * 4, {false, hash});
        EXPECT_EQ(copy.target, source.packed()) << hash;
    }
}

// A reader's copy of a published buffer is byte for byte, a length that is no whole pixel too.
TEST(FramePixels, AReadOfAPublishedBufferCopiesEveryByte) {
    const PixelFrame source = PixelFrame::random(5, 3, 5 * 4, 4);
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{59},
                                    source.bytes.size()}) {
        std::vector<std::uint8_t> read(bytes, kUntouchedByte);
        readPublishedPixels(read.data(), source.bytes.data(), bytes);
        EXPECT_EQ(read, std::vector<std::uint8_t>(source.bytes.begin(), source.bytes.begin() + bytes))
            << bytes;
    }
}

}  // namespace
}  // namespace lumora::platform
