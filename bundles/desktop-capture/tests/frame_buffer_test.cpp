/*
 * Checks how FrameBuffer::copy turns a captured frame into the published record. One test feeds a
 * single buffer a sequence of frames and follows its return value, sequence counter and pixels;
 * since each step is judged against the frames before it, the order of the steps matters. The
 * other copies one frame with real alpha and expects its bytes back unchanged.
 */
#include "frame_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora::capture {
namespace {

// Each row is 5 * 4 + 8 = 28 bytes, so a copy that ignored the stride would read row padding as
// pixels.
constexpr std::int64_t kTestFrameWidth = 5, kTestFrameHeight = 3, kTestFrameStride = kTestFrameWidth * 4 + 8;

// A frame as an X server gives it: BGRX rows wider than their pixels, any value in the pad byte.
struct ServerFrame {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kTestFrameStride * kTestFrameHeight);

    ServerFrame(std::uint8_t colour, std::uint8_t pad) {
        // The stride is a multiple of 4, so i % 4 == 3 hits the pad byte in every row.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 4 == 3 ? pad : colour;
    }
    platform::CaptureFrame frame(bool mayRepeat) const {
        // The frame borrows bytes, so this ServerFrame must outlive it.
        platform::CaptureFrame frame{kTestFrameWidth, kTestFrameHeight, kTestFrameStride, bytes.data()};
        frame.alphaIsPadding = true;
        frame.mayRepeat = mayRepeat;
        return frame;
    }
};

TEST(FrameBuffer, AFrameThatMayRepeatAdvancesTheCounterOnlyWhenItsColoursChanged) {
    const ServerFrame a(0x10, 0x00), aOtherPad(0x10, 0x7E), b(0x20, 0x00);
    struct Step {
        const char* what;
        const ServerFrame* source;
        bool mayRepeat;
        bool published;
    };
    const Step steps[] = {
        {"first frame", &a, true, true},
        {"the same pixels", &a, true, false},
        {"the same colours, other pad bytes", &aOtherPad, true, false},
        {"changed colours", &b, true, true},
        // The server said something was drawn: no comparison, a new frame either way.
        {"drawn, not compared", &b, false, true},
        {"compared after a frame that was not", &b, true, true},
        {"the same again", &b, true, false},
    };
    const auto buffer = FrameBuffer::make(kTestFrameWidth, kTestFrameHeight);
    ASSERT_TRUE(buffer);
    std::uint64_t expected = buffer->sequence();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(buffer->copy(step.source->frame(step.mayRepeat)), step.published);
        // A publication adds two, leaving the counter even; the four published steps add 8 in
        // total.
        expected += step.published ? 2 : 0;
        EXPECT_EQ(buffer->sequence(), expected);
        const KavoFrameBuffer& record = *buffer->record();
        bool opaque = true, colours = true;
        for (std::int64_t i = 0; i < record.stride * record.height; ++i) {
            if (i % 4 == 3) {
                opaque = opaque && record.pixels[i] == 0xFF;
            } else {
                colours = colours && record.pixels[i] == step.source->bytes[0];
            }
        }
        EXPECT_TRUE(opaque);
        EXPECT_TRUE(colours);
    }
}

TEST(FrameBuffer, AFrameWithAlphaKeepsIt) {
    std::vector<std::uint8_t> pixels(kTestFrameWidth * 4 * kTestFrameHeight);
    // Alpha bytes run 3, 7, up to 59, never 0xFF, so forcing opacity would show.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    const auto buffer = FrameBuffer::make(kTestFrameWidth, kTestFrameHeight);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->copy({kTestFrameWidth, kTestFrameHeight, kTestFrameWidth * 4, pixels.data()}));
    // Comparing one contiguous run requires the record's rows to be 20 bytes apart, without
    // padding.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer->record()->pixels, buffer->record()->pixels + pixels.size()),
              pixels);
}

}  // namespace
}  // namespace lumora::capture
