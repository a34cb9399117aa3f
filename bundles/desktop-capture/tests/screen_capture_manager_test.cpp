/*
 * Drives a ScreenCaptureManager over a simulated capture source and checks what a host can
 * observe: the frame entity it polls, the texts sent to its debug callback and the bytes its
 * buffers hold. A test updates the content, starts a display, has the simulation emit frames and
 * reads them back through getFrameEntity, whose texturePtr leads to a KavoFrameBuffer header and
 * its pixels. The recorded messages and the byte count are shared by the whole process, so tests
 * drain the one and measure the other against a baseline. Separate tests poll during a copy,
 * destroy from inside a callback and call in from several threads.
 */
#include "screen_capture_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string_view>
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
        // A result that tests false means success; a failed fetch returns its error text. The
        // display list stays as the last successful update left it, so this has to come before a
        // start.
        ASSERT_FALSE(manager_.updateContent());
        // Set before a capture is made, because a capture goes on using the callback it was made
        // with.
        manager_.SetDebugCallback(&Messages::record);
        Messages::take();
    }

    // The frame the host sees, with its pixels checked against the pattern of the display.
    std::uint32_t counterOf(const FrameEntity& frame, std::uint32_t displayId) {
        // The header is read without a null check, so pass an entity whose frame has arrived and
        // whose buffer has not been released.
        const auto* buffer = static_cast<const KavoFrameBuffer*>(frame.texturePtr);
        EXPECT_EQ(buffer->magic, KAVO_FRAME_BUFFER_MAGIC);
        EXPECT_EQ(buffer->pixelFormat, KAVO_PIXEL_FORMAT_BGRA);
        EXPECT_EQ(buffer->width, frame.width);
        EXPECT_EQ(buffer->height, frame.height);
        // The sequence is odd while a copy is being written and even once it is complete, so an
        // even value means the picture is whole.
        EXPECT_EQ(buffer->sequence % 2, 0u);
        std::uint32_t counter = 0;
        // The counter is recovered from the pixels themselves. It numbers the frames of one stream
        // from 1, so it tells a new stream's first picture from an old one left in the buffer.
        EXPECT_TRUE(SimulatedScreenCapture::checkPattern(buffer->pixels, buffer->width, buffer->height,
                                                         buffer->stride, displayId, &counter));
        return counter;
    }

    // Four bytes per BGRA pixel with no row padding, plus the header: 64x32 gives 8192 bytes and
    // sizeof(KavoFrameBuffer). Tests compare this exactly with FrameBuffer::bytesInUse().
    static std::size_t bufferBytes(const FrameEntity& frame) {
        return sizeof(KavoFrameBuffer) + static_cast<std::size_t>(frame.width * 4 * frame.height);
    }

    // Declared before manager_, which is initialised from it. The test keeps its own share so that
    // it can emit frames and cause faults behind the manager's back.
    std::shared_ptr<SimulatedScreenCapture> sim_ = std::make_shared<SimulatedScreenCapture>(
        std::vector<platform::CaptureDisplay>{{2, 64, 32}, {3, 48, 24}});
    ScreenCaptureManager manager_{sim_};
};

TEST_F(ScreenCaptureManagerTest, FramesArriveInOneBufferWhileTheDisplayRuns) {
    // Having no frame comes in two kinds: without a capture the poll reports it, while a started
    // capture still waiting for its first frame says nothing.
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
    // Each copy moves the sequence by two, to odd at its start and to even at its end, so two more
    // frames add 4.
    EXPECT_EQ(static_cast<const KavoFrameBuffer*>(third.texturePtr)->sequence, sequence + 4);
    EXPECT_EQ(Messages::take(), (Texts{"stream capture", "stream capture", "stream capture"}));
}

TEST_F(ScreenCaptureManagerTest, StopDropsTheFrameAndKeepsTheCapture) {
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto before = manager_.getFrameEntity(2);
    Messages::take();

    // Taken while the stream still holds its buffer, so that the drop measured after the stop is
    // that buffer's size.
    const auto held = FrameBuffer::bytesInUse();
    manager_.stop(2);
    // The second stop still finds the capture and sends the same two messages, since stopping ends
    // the stream without forgetting the capture.
    manager_.stop(2);
    const Texts pair{"Stoping capture at display #2", "display #2 stopped"};
    EXPECT_EQ(Messages::take(), (Texts{pair[0], pair[1], pair[0], pair[1]}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(2)));
    EXPECT_EQ(sim_->runningStreams(2), 0);
    // Only the width and height of `before` are used here; its texturePtr must not be followed
    // once the stop has released the buffer.
    EXPECT_EQ(held - FrameBuffer::bytesInUse(), bufferBytes(before)) << "the stream's buffer is released";

    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto after = manager_.getFrameEntity(2);
    ASSERT_NE(after.texturePtr, nullptr);
    EXPECT_EQ(counterOf(after, 2), 1u);

    manager_.stop(3);
    EXPECT_EQ(Messages::take().back(), "Can not find capture at display #3");
}

// A host may keep texturePtr across a restart: the same buffer is handed out before and after the
// new stream's first frame.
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
    // A count of 2 shows that the same stream went on through the size change; a restarted one
    // would begin again at 1.
    EXPECT_EQ(counterOf(after, 2), 2u);
    // The old buffer stays readable until a frame comes after the host was handed the new one.
    EXPECT_EQ(static_cast<const KavoFrameBuffer*>(before.texturePtr)->magic, KAVO_FRAME_BUFFER_MAGIC);
}

TEST_F(ScreenCaptureManagerTest, ReplacedBuffersGoOnceTheHostCanNoLongerHoldThem) {
    const auto base = FrameBuffer::bytesInUse();
    manager_.startCaptureWithDisplayId(2);
    sim_->emitFrames(2);
    const auto held = manager_.getFrameEntity(2);
    // Twenty size changes the host does not read: only the buffer it holds and the current one stay.
    for (int i = 1; i <= 20; ++i) {
        // The sizes grow from 72x36 to 224x112, so no frame fits the buffer of the one before and
        // each step needs a new one.
        sim_->setFrameSize(2, 64 + 8 * i, 32 + 4 * i);
        sim_->emitFrames(2);
    }
    // Built by hand because polling here would hand the host the new buffer and so let go of the
    // held one, which the next checks still need.
    const FrameEntity current{64 + 8 * 20, 32 + 4 * 20, nullptr};
    EXPECT_EQ(FrameBuffer::bytesInUse() - base, bufferBytes(held) + bufferBytes(current));
    EXPECT_EQ(counterOf(held, 2), 1u) << "the held buffer is still readable";

    // Once the host has the current buffer, the one it held before goes at the next frame.
    EXPECT_EQ(manager_.getFrameEntity(2).width, current.width);
    // The poll alone frees nothing; the release comes with the next frame.
    sim_->emitFrames(2);
    EXPECT_EQ(FrameBuffer::bytesInUse() - base, bufferBytes(current));

    manager_.stop(2);
    EXPECT_EQ(FrameBuffer::bytesInUse(), base) << "stop releases the stream's buffers";
}

// The host reads while frames are copied: a read that starts and ends within one copy (the sequence
// counter odd and unchanged around it) shows that reading does not wait for the copy. Frames go on until
// the host has met a copy: on a loaded machine its thread may not run beside the copying one for
// hundreds of frames.
TEST(ScreenCaptureReadTest, ReadingTheCurrentFrameNeverWaitsForACopy) {
    // A 1280x720 frame is about 3.7 MB, so a copy lasts long enough for the reading thread to land
    // inside one.
    auto sim = std::make_shared<SimulatedScreenCapture>(std::vector<platform::CaptureDisplay>{{4, 1280, 720}});
    ScreenCaptureManager manager(sim);
    ASSERT_FALSE(manager.updateContent());
    manager.startCaptureWithDisplayId(4);
    sim->emitFrames(4);
    const auto frame = manager.getFrameEntity(4);
    ASSERT_NE(frame.texturePtr, nullptr);
    auto* buffer = static_cast<KavoFrameBuffer*>(frame.texturePtr);

    std::atomic<bool> readDuringCopy{false};
    std::atomic<bool> reading{true};
    std::thread host([&] {
        while (reading && !readDuringCopy) {
            const auto before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
            // Even means no copy is under way, so this round could prove nothing.
            if (before % 2 == 0) {
                continue;
            }
            EXPECT_EQ(manager.getFrameEntity(4).texturePtr, frame.texturePtr);
            // The same odd value on both sides means the whole call fitted inside one copy. Had
            // the call waited for the copy to end, the sequence would have moved on.
            if (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) == before) {
                readDuringCopy = true;
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!readDuringCopy && std::chrono::steady_clock::now() < deadline) {
        sim->emitFrames(4);
    }
    // Must be cleared before the join: if the deadline passed without a hit, the host thread would
    // otherwise loop forever.
    reading = false;
    host.join();
    EXPECT_TRUE(readDuringCopy);
    manager.destory(4);
}

// A host that destroys the display from the display's own callback: the capture outlives its handler.
TEST(ScreenCaptureSelfDestroyTest, DestroyFromTheDisplaysOwnCallback) {
    // Static because the callback is a plain function pointer, so its lambda cannot capture the
    // manager.
    static std::atomic<ScreenCaptureManager*> target{nullptr};
    auto sim = std::make_shared<SimulatedScreenCapture>(std::vector<platform::CaptureDisplay>{{2, 64, 32}});
    ScreenCaptureManager manager(sim);
    ASSERT_FALSE(manager.updateContent());
    manager.SetDebugCallback(+[](const char* message) {
        Messages::record(message);
        // Destroying sends messages through this same callback. Acting on this one text keeps
        // those nested calls from destroying again.
        if (auto* owner = target.load(); owner != nullptr && std::string_view(message) == "stream capture") {
            owner->destory(2);
        }
    });
    Messages::take();
    target = &manager;
    manager.startCaptureWithDisplayId(2);
    sim->emitFrames(2);
    // The static outlives the local manager, so it must not keep pointing at it.
    target = nullptr;
    EXPECT_EQ(Messages::take(), (Texts{"display addStreamOutput Success", "start Capture", "stream capture",
                                       "Stoping capture at display #2", "display #2 stopped",
                                       "display #2 removed"}));
    EXPECT_EQ(sim->runningStreams(2), 0);
    // The poll below would report a missing capture; with no callback, nothing is left in the
    // shared messages for a later test.
    manager.SetDebugCallback(nullptr);
    EXPECT_TRUE(isNoFrame(manager.getFrameEntity(2)));
}

TEST_F(ScreenCaptureManagerTest, AStreamErrorIsToldBeforeTheStreamCountsAsStopped) {
    // A host callback that takes its time over the message.
    manager_.SetDebugCallback(+[](const char* message) {
        if (std::string_view(message).starts_with("SCStreamDelegate")) {
            // The delay makes a wrong order visible: if stopWithError returned before the callback
            // had finished, the check right after it would find no message.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Messages::record(message);
    });
    manager_.startCaptureWithDisplayId(2);
    Messages::take();
    sim_->stopWithError(2, "display gone");
    EXPECT_EQ(Messages::take(), (Texts{"SCStreamDelegate.didStopWithError: display gone"}));
    EXPECT_EQ(sim_->runningStreams(2), 0);
}

TEST_F(ScreenCaptureManagerTest, StreamFaultsReachTheCallback) {
    manager_.startCaptureWithDisplayId(9);
    EXPECT_EQ(Messages::take(), (Texts{"Can not find display #9"}));
    EXPECT_TRUE(isNoFrame(manager_.getFrameEntity(9)));
    EXPECT_EQ(Messages::take(), (Texts{"Can not find capture at display #9"})) << "no capture was made";

    sim_->failNextAttach("no output");
    manager_.startCaptureWithDisplayId(2);
    // A failed attach ends the attempt, so no "start Capture" follows. A failed start, further
    // down, is reported after that text.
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
    // The last argument leaves out the image: the frame is still announced, but the counter in the
    // buffer stays at 1.
    sim_->emitFrames(2, 1, false);
    EXPECT_EQ(Messages::take(), (Texts{"stream capture"}));
    EXPECT_EQ(counterOf(manager_.getFrameEntity(2), 2), 1u);
    sim_->stopWithError(2, "display gone");
    EXPECT_EQ(Messages::take(), (Texts{"SCStreamDelegate.didStopWithError: display gone"}));
    // Unlike stop, which drops the frame, a stream that ends with an error leaves its buffer with
    // the host.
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
    // The capture of display 2 still reports its frames to the callback it was made with, while
    // the manager's own messages for the start and stop below follow the current, empty one.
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
    // Display 7 is gone from the source, yet stays listed because the fetch that would have
    // noticed fails.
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
    // No test code calls emitFrames here; with the one millisecond given, the simulation produces
    // the frames by itself.
    auto sim = std::make_shared<SimulatedScreenCapture>(
        std::vector<platform::CaptureDisplay>{{2, 64, 32}, {3, 48, 24}}, std::chrono::milliseconds{1});
    ScreenCaptureManager manager(sim);
    ASSERT_FALSE(manager.updateContent());
    manager.SetDebugCallback(&Messages::record);
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&manager, t] {
            // Threads 0 and 2 share display 2, and threads 1 and 3 share display 3, so starts,
            // polls and stops compete for the same capture.
            const std::uint32_t display = t % 2 == 0 ? 2 : 3;
            for (int i = 0; i < 150; ++i) {
                // Each thread cycles through start, two polls and stop. The offset t puts the two
                // threads of a display two steps apart, so by step count one starts or stops while
                // the other polls.
                switch ((i + t) % 4) {
                    case 0:
                        manager.startCaptureWithDisplayId(display);
                        break;
                    case 3:
                        manager.stop(display);
                        break;
                    default:
                        if (const auto frame = manager.getFrameEntity(display); frame.texturePtr != nullptr) {
                            // Only the entity's own width is checked. Following texturePtr would
                            // be a race, as the other thread's stop may already have released the
                            // buffer.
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
    // Destroyed after the joins, so no thread can start a stream again before the count below.
    manager.destory(2);
    manager.destory(3);
    EXPECT_EQ(sim->runningStreams(2) + sim->runningStreams(3), 0);
    Messages::take();
}

}  // namespace
}  // namespace lumora::capture
