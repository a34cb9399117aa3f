#include "screen_capture_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "capture_test_support.h"
#include "lumora/platform/sim/simulated_screen_capture.h"

namespace lumora::capture {
namespace {

using platform::SimulatedScreenCapture;
using testing::isNoFrame;
using testing::Messages;
using Texts = std::vector<std::string>;

// Two simulated displays whose frames come only when a test emits them.
class ScreenCaptureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(manager_.updateContent());
        manager_.SetDebugCallback(&Messages::record);
        Messages::take();
    }

    // The frame the host sees, with its pixels checked against the pattern of the display.
    std::uint32_t counterOf(const FrameEntity& frame, std::uint32_t displayId) {
        const auto* buffer = static_cast<const KavoFrameBuffer*>(frame.texturePtr);
        EXPECT_EQ(buffer->magic, KAVO_FRAME_BUFFER_MAGIC);
        EXPECT_EQ(buffer->pixelFormat, KAVO_PIXEL_FORMAT_BGRA);
        EXPECT_EQ(buffer->width, frame.width);
        EXPECT_EQ(buffer->height, frame.height);
        EXPECT_EQ(buffer->sequence % 2, 0u);
        std::uint32_t counter = 0;
        EXPECT_TRUE(SimulatedScreenCapture::checkPattern(buffer->pixels, buffer->width, buffer->height,
                                                         buffer->stride, displayId, &counter));
        return counter;
    }

    std::shared_ptr<SimulatedScreenCapture> sim_ = std::make_shared<SimulatedScreenCapture>(
        std::vector<platform::CaptureDisplay>{{2, 64, 32}, {3, 48, 24}});
    ScreenCaptureManager manager_{sim_};
};

TEST_F(ScreenCaptureManagerTest, FramesArriveInOneBufferWhileTheDisplayRuns) {
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(2)));
    EXPECT_EQ(Messages::take(), (Texts{"Can not find capture at display #2"}));

    manager_.startCaptureWithDisplayId(2);
    EXPECT_EQ(Messages::take(), (Texts{"display addStreamOutput Success", "start Capture"}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(2)));
    EXPECT_TRUE(Messages::take().empty()) << "no frame yet is silent";

    sim_->emitFrames(2);
    const auto first = manager_.getFrameEntity(2);
    ASSERT_NE(first.texturePtr, nullptr);
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 32);
    EXPECT_EQ(counterOf(first, 2), 1u);
    const auto sequence = static_cast<const KavoFrameBuffer*>(first.texturePtr)->sequence;

    sim_->emitFrames(2, 2);
    const auto third = manager_.getFrameEntity(2);
    EXPECT_EQ(third.texturePtr, first.texturePtr);
    EXPECT_EQ(third.width, 64);
    EXPECT_EQ(counterOf(third, 2), 3u);
    EXPECT_EQ(static_cast<const KavoFrameBuffer*>(third.texturePtr)->sequence, sequence + 4);
    EXPECT_EQ(Messages::take(), (Texts{"stream capture", "stream capture", "stream capture"}));
}

TEST_F(ScreenCaptureManagerTest, StopDropsTheFrameAndKeepsTheCapture) {
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto before = manager_.getFrameEntity(2);
    Messages::take();

    manager_.stop(2);
    manager_.stop(2);
    const Texts pair{"Stoping capture at display #2", "display #2 stopped"};
    EXPECT_EQ(Messages::take(), (Texts{pair[0], pair[1], pair[0], pair[1]}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(2)));
    EXPECT_EQ(sim_->runningStreams(2), 0);
    EXPECT_EQ(static_cast<const KavoFrameBuffer*>(before.texturePtr)->magic, 0u) << "marked stale";

    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto after = manager_.getFrameEntity(2);
    ASSERT_NE(after.texturePtr, nullptr);
    EXPECT_NE(after.texturePtr, before.texturePtr);
    EXPECT_EQ(counterOf(after, 2), 1u);

    manager_.stop(3);
    EXPECT_EQ(Messages::take().back(), "Can not find capture at display #3");
}

TEST_F(ScreenCaptureManagerTest, RestartWhileRunningStopsTheOldStreamAndKeepsThePointer) {
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto before = manager_.getFrameEntity(2);
    manager_.startCaptureWithDisplayId(2);
    EXPECT_EQ(sim_->runningStreams(2), 1) << "two streams never write one buffer";
    EXPECT_EQ(manager_.getFrameEntity(2).texturePtr, before.texturePtr);
    EXPECT_EQ(sim_->emitFrames(2), 1);
    EXPECT_EQ(manager_.getFrameEntity(2).texturePtr, before.texturePtr);
    EXPECT_EQ(counterOf(manager_.getFrameEntity(2), 2), 1u) << "the frame of the new stream";
}

TEST_F(ScreenCaptureManagerTest, ASizeChangeGetsANewBufferOfTheNewSize) {
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto before = manager_.getFrameEntity(2);
    sim_->setFrameSize(2, 128, 64);
    sim_->emitFrames(2);
    const auto after = manager_.getFrameEntity(2);
    EXPECT_NE(after.texturePtr, before.texturePtr);
    EXPECT_EQ(after.width, 128);
    EXPECT_EQ(after.height, 64);
    EXPECT_EQ(counterOf(after, 2), 2u);
    // The old buffer stays readable until the display stops.
    EXPECT_EQ(static_cast<const KavoFrameBuffer*>(before.texturePtr)->magic, KAVO_FRAME_BUFFER_MAGIC);
}

TEST_F(ScreenCaptureManagerTest, StreamFaultsReachTheCallback) {
    manager_.startCaptureWithDisplayId(9);
    EXPECT_EQ(Messages::take(), (Texts{"Can not find display #9"}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(9)));
    EXPECT_EQ(Messages::take(), (Texts{"Can not find capture at display #9"})) << "no capture was made";

    sim_->failNextAttach("no output");
    manager_.startCaptureWithDisplayId(2);
    EXPECT_EQ(Messages::take(), (Texts{"addStreamOutput error: no output"}));
    EXPECT_EQ(sim_->emitFrames(2), 0);

    sim_->failNextStart("denied");
    manager_.startCaptureWithDisplayId(3);
    EXPECT_EQ(Messages::take(), (Texts{"display addStreamOutput Success", "start Capture",
                                       "stream.startCapture error: denied"}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(3)));

    // A buffer without an image is announced and skipped; a stream that stops keeps its last picture.
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    Messages::take();
    const auto last = manager_.getFrameEntity(2);
    sim_->emitFrames(2, 1, false);
    EXPECT_EQ(Messages::take(), (Texts{"stream capture"}));
    EXPECT_EQ(counterOf(manager_.getFrameEntity(2), 2), 1u);
    sim_->stopWithError(2, "display gone");
    EXPECT_EQ(Messages::take(), (Texts{"SCStreamDelegate.didStopWithError: display gone"}));
    EXPECT_EQ(manager_.getFrameEntity(2).texturePtr, last.texturePtr);
}

TEST_F(ScreenCaptureManagerTest, DestroyForgetsTheCapture) {
    manager_.destory(2);
    EXPECT_TRUE(Messages::take().empty()) << "an unknown id is silent";

    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    Messages::take();
    manager_.destory(2);
    EXPECT_EQ(Messages::take(),
              (Texts{"Stoping capture at display #2", "display #2 stopped", "display #2 removed"}));
    EXPECT_EQ(sim_->runningStreams(2), 0);
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(2)));
    EXPECT_EQ(Messages::take(), (Texts{"Can not find capture at display #2"}));
}

TEST_F(ScreenCaptureManagerTest, CapturesKeepTheCallbackTheyWereMadeWith) {
    manager_.startCaptureWithDisplayId(2);
    Messages::take();
    manager_.SetDebugCallback(nullptr);
    sim_->emitFrames(2);
    EXPECT_EQ(Messages::take(), (Texts{"stream capture"}));
    manager_.startCaptureWithDisplayId(3);
    manager_.stop(2);
    EXPECT_TRUE(Messages::take().empty());
}

TEST_F(ScreenCaptureManagerTest, ContentChangesOnlyThroughAnUpdate) {
    EXPECT_EQ(manager_.displays(), DisplayList::of({2, 3}));
    sim_->addDisplay({7, 16, 16});
    EXPECT_EQ(manager_.displays(), DisplayList::of({2, 3}));
    EXPECT_FALSE(manager_.updateContent());
    EXPECT_EQ(manager_.displays(), DisplayList::of({2, 3, 7}));
    sim_->failNextFetch("fetch failed");
    sim_->removeDisplay(7);
    EXPECT_EQ(manager_.updateContent(), "fetch failed");
    EXPECT_EQ(manager_.displays(), DisplayList::of({2, 3, 7})) << "a failed fetch keeps the old content";
}

}  // namespace
}  // namespace lumora::capture

namespace lumora::capture {
namespace {

// Host threads calling in while frames arrive on the stream threads: run under ThreadSanitizer by hand.
TEST(ScreenCaptureManagerThreadsTest, HostThreadsWhileFramesArrive) {
    auto sim = std::make_shared<SimulatedScreenCapture>(
        std::vector<platform::CaptureDisplay>{{2, 64, 32}, {3, 48, 24}}, std::chrono::milliseconds{1});
    ScreenCaptureManager manager(sim);
    ASSERT_FALSE(manager.updateContent());
    manager.SetDebugCallback(&Messages::record);
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&manager, t] {
            const std::uint32_t display = t % 2 == 0 ? 2 : 3;
            for (int i = 0; i < 150; ++i) {
                switch ((i + t) % 4) {
                    case 0:
                        manager.startCaptureWithDisplayId(display);
                        break;
                    case 3:
                        manager.stop(display);
                        break;
                    default:
                        if (const auto frame = manager.getFrameEntity(display); frame.texturePtr != nullptr) {
                            EXPECT_EQ(frame.width, display == 2 ? 64 : 48);
                        }
                        break;
                }
            }
        });
    }
    for (auto& host : hosts) {
        host.join();
    }
    manager.destory(2);
    manager.destory(3);
    EXPECT_EQ(sim->runningStreams(2) + sim->runningStreams(3), 0);
    Messages::take();
}

}  // namespace
}  // namespace lumora::capture
