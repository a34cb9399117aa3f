// The stream reader against a PipeWire daemon of the test's own, reading source nodes the test makes.
#include <gtest/gtest.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/pipewire_test_daemon.h"
#include "lumora/pipewire_test_source.h"
#include "lumora/platform/pipewire/pipewire_stream.h"

namespace lumora::platform {
namespace {

using testing::PipeWireTestDaemon;
using testing::TestVideoSource;

// What a reader's handlers were given.
struct Received {
    // Taken by the handlers and by the test's reads alike, because frames arrive on the stream's
    // thread while the test polls. It is not recursive, so a test holding it reads the fields
    // directly instead of calling hasFrame() or stopped().
    std::mutex mutex;
    std::optional<CaptureFrame> frame;  // the latest with pixels, its pixels copied below
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> errors;

    // The handlers capture this object, so it must outlive the stream they are given to. The tests
    // declare it before the stream, which is then destroyed first.
    CaptureHandlers handlers() {
        CaptureHandlers handlers;
        handlers.frame = [this](const CaptureFrame& delivered) {
            // A frame without pixels leaves the earlier one in place, so hasFrame() also means
            // that there are bytes to compare.
            if (!delivered.pixels) return;
            std::lock_guard lock(mutex);
            frame = delivered;
            // Copies whole strides, so the padding after a row can be checked too: 288 bytes by 48
            // rows gives 13824. The pixel pointer inside the stored frame is not read after the
            // handler returns.
            pixels.assign(delivered.pixels, delivered.pixels + delivered.stride * delivered.height);
        };
        handlers.stoppedWithError = [this](const std::string& error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        };
        return handlers;
    }
    bool hasFrame() {
        std::lock_guard lock(mutex);
        return frame.has_value();
    }
    // Returns a copy made under the lock, so the caller can look through it while further errors
    // may still be added.
    std::vector<std::string> stopped() {
        std::lock_guard lock(mutex);
        return errors;
    }
};

class PipeWireStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from here, so the test body does not run and daemon_ stays empty.
        if (!PipeWireTestDaemon::available()) GTEST_SKIP() << "pipewire and wireplumber are not installed";
        daemon_.emplace();
        ASSERT_TRUE(daemon_->ready()) << "see " << daemon_->runtimeFolder();
        pw_init(nullptr, nullptr);  // for the test's own sources
    }

    // Pushes frames until the reader has one (the link is made when the session manager gets to it).
    static bool pushUntilReceived(TestVideoSource& source, Received& received, std::array<std::uint8_t, 4> pixel) {
        // Pushing inside the condition repeats the frame at each poll, since one pushed before the
        // link exists would not reach the reader. An error also ends the wait, so a failed stream
        // does not use up the whole time, and the second hasFrame() turns that ending into false.
        return PipeWireTestDaemon::waitFor([&] {
            source.push(pixel);
            return received.hasFrame() || !received.stopped().empty();
        }) && received.hasFrame();
    }

    // Optional because it is built in SetUp, after the check that the programs are installed. Each
    // test has its own fixture object and so its own daemon.
    std::optional<PipeWireTestDaemon> daemon_;
};

struct FormatCase {
    spa_video_format format;
    bool alphaIsPadding;
};

TEST_F(PipeWireStreamTest, DeliversFramesWithTheSourcesStrideInEitherFormat) {
    for (const FormatCase& format : {FormatCase{SPA_VIDEO_FORMAT_BGRx, true}, FormatCase{SPA_VIDEO_FORMAT_BGRA, false}}) {
        SCOPED_TRACE(format.alphaIsPadding ? "BGRx" : "BGRA");
        // The stride is 288: 256 bytes of pixels and 32 of padding, so a reader that assumed width
        // times four would miss the later rows.
        constexpr std::uint32_t kWidth = 64, kHeight = 48, kStride = 64 * 4 + 32;
        TestVideoSource source(format.format, kWidth, kHeight, kStride);
        Received received;
        PipeWireSource where;
        where.remoteFd = daemon_->connect();  // as a portal hands the remote out
        where.nodeId = source.nodeId();
        ASSERT_GE(where.remoteFd, 0);
        std::string error;
        auto stream = makePipeWireStream(where, received.handlers(), &error);
        ASSERT_TRUE(stream) << error;
        ASSERT_EQ(stream->start(), std::nullopt);
        // Four different bytes, so swapped channels or a shifted row would fail the comparisons
        // below.
        const std::array<std::uint8_t, 4> pixel{0x10, 0x20, 0x30, 0x80};
        ASSERT_TRUE(pushUntilReceived(source, received, pixel));
        stream->stop();

        std::lock_guard lock(received.mutex);
        EXPECT_EQ(received.frame->width, kWidth);
        EXPECT_EQ(received.frame->height, kHeight);
        EXPECT_EQ(received.frame->stride, kStride);
        EXPECT_EQ(received.frame->alphaIsPadding, format.alphaIsPadding);
        // First and last pixel of the last row, and the padding after it left as the source wrote it.
        const std::size_t lastRow = (kHeight - 1) * kStride;
        EXPECT_EQ(std::memcmp(received.pixels.data(), pixel.data(), 4), 0);
        // The last row starts at 47 * 288 = 13536, its last pixel at 13788 and its padding at
        // 13792.
        EXPECT_EQ(std::memcmp(received.pixels.data() + lastRow + (kWidth - 1) * 4, pixel.data(), 4), 0);
        EXPECT_EQ(received.pixels[lastRow + kWidth * 4], TestVideoSource::kPadding);
        EXPECT_TRUE(received.errors.empty());
    }
}

TEST_F(PipeWireStreamTest, TheSessionsOwnDaemonServesWithoutADescriptor) {
    TestVideoSource source(SPA_VIDEO_FORMAT_BGRx, 32, 16, 32 * 4);
    Received received;
    // Neither a descriptor nor a remote is set here, so the reader has to find the daemon by
    // itself.
    PipeWireSource where;
    where.nodeId = source.nodeId();
    auto stream = makePipeWireStream(where, received.handlers(), nullptr);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->start(), std::nullopt);
    EXPECT_TRUE(pushUntilReceived(source, received, {1, 2, 3, 4}));
}

// A portal hands out one remote for all its monitors: both streams share one connection over it, and
// the one whose source goes away ends alone.
TEST_F(PipeWireStreamTest, StreamsOfOneRemoteShareItsConnectionAndEndAlone) {
    std::string error;
    auto remote = openPipeWireRemote(daemon_->connect(), &error);
    ASSERT_TRUE(remote) << error;
    // Held by pointer so that it can be destroyed in the middle of the test while the second
    // source lives on.
    auto first = std::make_unique<TestVideoSource>(SPA_VIDEO_FORMAT_BGRx, 32, 16, 32 * 4);
    TestVideoSource second(SPA_VIDEO_FORMAT_BGRx, 48, 24, 48 * 4);
    Received fromFirst, fromSecond;
    // Declared after both receivers, so the streams are gone before the objects their handlers
    // write to.
    std::vector<std::unique_ptr<CaptureStream>> streams;
    for (auto [source, received] : {std::pair{first.get(), &fromFirst}, std::pair{&second, &fromSecond}}) {
        PipeWireSource where;
        where.remote = remote;
        where.nodeId = source->nodeId();
        streams.push_back(makePipeWireStream(where, received->handlers(), &error));
        ASSERT_TRUE(streams.back()) << error;
        ASSERT_EQ(streams.back()->start(), std::nullopt);
    }
    remote.reset();  // the streams keep the connection
    ASSERT_TRUE(pushUntilReceived(*first, fromFirst, {1, 2, 3, 4}));
    ASSERT_TRUE(pushUntilReceived(second, fromSecond, {5, 6, 7, 8}));
    {
        std::lock_guard lock(fromSecond.mutex);  // the stream's thread still delivers frames
        // The first source is 32 wide, so 48 shows that the two streams' frames are not mixed up
        // on the shared connection.
        EXPECT_EQ(fromSecond.frame->width, 48);
    }

    first.reset();
    ASSERT_TRUE(PipeWireTestDaemon::waitFor([&] { return !fromFirst.stopped().empty(); }));
    EXPECT_NE(fromFirst.stopped()[0].find("went away"), std::string::npos) << fromFirst.stopped()[0];
    {
        std::lock_guard lock(fromSecond.mutex);
        // Without this the earlier frame would satisfy the next wait at once, and the test would
        // not show that the second stream outlived the first.
        fromSecond.frame.reset();
    }
    EXPECT_TRUE(pushUntilReceived(second, fromSecond, {9, 9, 9, 9}));
    EXPECT_TRUE(fromSecond.stopped().empty()) << fromSecond.stopped().front();
}

// A compositor sets aside one fixed room for the pointer's metadata, sized for its largest bitmap
// (GNOME's: 384 x 384); a reader whose offer does not reach it gets frames without the pointer.
TEST_F(PipeWireStreamTest, FramesTellThePointersPlaceWhateverRoomTheSourceSetsAsideForIt) {
    for (const std::uint32_t side : {64u, 384u, 1024u}) {
        SCOPED_TRACE(side);
        TestVideoSource source(SPA_VIDEO_FORMAT_BGRx, 32, 16, 32 * 4, side);
        Received received;
        PipeWireSource where;
        where.nodeId = source.nodeId();
        where.cursorMetadata = true;
        auto stream = makePipeWireStream(where, received.handlers(), nullptr);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->start(), std::nullopt);
        // Waits for a frame that knows the pointer, since a frame with pixels alone would already
        // satisfy pushUntilReceived. The push comes before the lock, leaving the mutex free for
        // the handler meanwhile.
        ASSERT_TRUE(PipeWireTestDaemon::waitFor([&] {
            source.push({1, 2, 3, 4}, 21, 13);
            std::lock_guard lock(received.mutex);
            return received.frame && received.frame->pointerKnown;
        }));
        stream->stop();
        std::lock_guard lock(received.mutex);
        // The place lies inside the 32 x 16 frame and its two numbers differ, so swapped axes
        // would show.
        EXPECT_EQ(received.frame->pointerX, 21);
        EXPECT_EQ(received.frame->pointerY, 13);
    }
}

TEST_F(PipeWireStreamTest, ASourceOfAnotherFormatEndsTheStreamWithTheReason) {
    TestVideoSource source(SPA_VIDEO_FORMAT_RGB, 32, 16, 32 * 3);
    Received received;
    PipeWireSource where;
    where.nodeId = source.nodeId();
    auto stream = makePipeWireStream(where, received.handlers(), nullptr);
    ASSERT_TRUE(stream);
    // Starting succeeds even here: the mismatch comes later, through the error handler.
    ASSERT_EQ(stream->start(), std::nullopt);
    // The error is the awaited result here, whereas pushUntilReceived would return false on it.
    EXPECT_TRUE(PipeWireTestDaemon::waitFor([&] {
        source.push({1, 2, 3, 4});
        return !received.stopped().empty();
    }));
    stream->stop();
    const auto errors = received.stopped();
    ASSERT_EQ(errors.size(), 1u);
    // The link's own reason, or its removal when that comes first.
    EXPECT_TRUE(errors[0].find("format was not agreed") != std::string::npos ||
                errors[0].find("before a format was agreed") != std::string::npos)
        << errors[0];
    EXPECT_FALSE(received.hasFrame());
}

TEST_F(PipeWireStreamTest, ASourceThatGoesAwayEndsTheStreamOnce) {
    auto source = std::make_unique<TestVideoSource>(SPA_VIDEO_FORMAT_BGRx, 32, 16, 32 * 4);
    Received received;
    PipeWireSource where;
    where.nodeId = source->nodeId();
    auto stream = makePipeWireStream(where, received.handlers(), nullptr);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->start(), std::nullopt);
    // A frame first proves that the stream was running, so the error below is about losing a
    // working source and not about failing to agree on a format.
    ASSERT_TRUE(pushUntilReceived(*source, received, {1, 2, 3, 4}));
    source.reset();
    EXPECT_TRUE(PipeWireTestDaemon::waitFor([&] { return !received.stopped().empty(); }));
    stream->stop();
    const auto errors = received.stopped();
    // Counted after the stop, so an error added by stopping would be noticed as well.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("went away"), std::string::npos) << errors[0];
}

TEST_F(PipeWireStreamTest, ANodeThatIsNotThereAndAMissingModuleAreSaid) {
    Received received;
    PipeWireSource where;
    where.nodeId = 99999;
    auto stream = makePipeWireStream(where, received.handlers(), nullptr);
    ASSERT_TRUE(stream);
    // The absent node fails neither the making nor the start; the handler reports it afterwards.
    ASSERT_EQ(stream->start(), std::nullopt);
    EXPECT_TRUE(PipeWireTestDaemon::waitFor([&] { return !received.stopped().empty(); }));
    stream->stop();

    std::string error;
    // A module that cannot be opened is told at once, by an empty result and the error text. No
    // stream comes of it, so the handlers can be empty.
    EXPECT_FALSE(makePipeWireStream(where, {}, &error, "/nonexistent/libLumoraPipeWire.so"));
    EXPECT_NE(error.find("cannot open the module"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumora::platform
