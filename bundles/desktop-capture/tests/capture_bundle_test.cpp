/*
 * Drives the bundle inside the test process over a simulated screen service, from the calls before
 * init to a full start, read, stop and destroy. The simulation counts fetches and running streams,
 * which shows whether a call reached the backend at all. Frames are produced by emitFrames, so a
 * test decides when the first one exists. Texts the bundle returns belong to the caller.
 */
#include "capture_bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture_test_support.h"
#include "lumora/platform/sim/simulated_screen_capture.h"

namespace lumora::capture {
namespace {

using platform::SimulatedScreenCapture;
using testing::isNoFrame;
using testing::Messages;
using testing::takeReturnedText;

class CaptureBundleTest : public ::testing::Test {
protected:
    // The recorder is shared by the tests, as the callback is a plain function, so leftovers of an
    // earlier test are dropped first.
    void SetUp() override { Messages::take(); }

    std::shared_ptr<SimulatedScreenCapture> sim_ = std::make_shared<SimulatedScreenCapture>(
        std::vector<platform::CaptureDisplay>{{2, 64, 32}, {3, 48, 24}});
    // The lambda reads sim_ through this, so sim_ is declared first: it is built before the bundle
    // and destroyed after it.
    CaptureBundle bundle_{[this] { return sim_; }};
};

TEST_F(CaptureBundleTest, FallbacksBeforeInit) {
    bundle_.setDebugCallback(&Messages::record);
    EXPECT_TRUE(isNoFrame(bundle_.getTexture(2)));
    EXPECT_EQ(takeReturnedText(bundle_.displays()), R"({"count":0,"displays":[]})");
    bundle_.startWithDisplayID(2);
    bundle_.stop(2);
    bundle_.destroy(2);
    bundle_.update();
    // Even update fetched nothing: without init no call gets through to the backend.
    EXPECT_EQ(sim_->fetchCount(), 0);
    EXPECT_EQ(sim_->runningStreams(2), 0);

    // The callback set before init is forgotten.
    EXPECT_EQ(takeReturnedText(bundle_.init()), "completed");
    // Display 2 has no capture, so with a callback set this would report "Can not find capture at
    // display #2". Silence shows that the early callback was not kept.
    bundle_.getTexture(2);
    EXPECT_TRUE(Messages::take().empty());
}

TEST_F(CaptureBundleTest, InitFetchesOnceAndUpdateRefreshes) {
    EXPECT_EQ(takeReturnedText(bundle_.init()), "completed");
    EXPECT_EQ(takeReturnedText(bundle_.displays()), R"({"count":2,"displays":[2,3]})");
    sim_->addDisplay({9, 16, 16});
    // A second init after a successful one answers "completed" without fetching, so display 9
    // stays unlisted until update.
    EXPECT_EQ(takeReturnedText(bundle_.init()), "completed");
    EXPECT_EQ(sim_->fetchCount(), 1);
    EXPECT_EQ(takeReturnedText(bundle_.displays()), R"({"count":2,"displays":[2,3]})");
    bundle_.update();
    EXPECT_EQ(takeReturnedText(bundle_.displays()), R"({"count":3,"displays":[2,3,9]})");
}

TEST_F(CaptureBundleTest, AFailedFetchIsToldAndTheNextInitFetchesAgain) {
    sim_->failNextFetch("The user declined screen recording");
    EXPECT_EQ(takeReturnedText(bundle_.init()), "The user declined screen recording");
    EXPECT_EQ(takeReturnedText(bundle_.displays()), R"({"count":0,"displays":[]})");
    EXPECT_EQ(takeReturnedText(bundle_.init()), "completed");
    // The failed fetch counts as well: one refused and one successful make two.
    EXPECT_EQ(sim_->fetchCount(), 2);
}

TEST_F(CaptureBundleTest, WithoutABackendInitSaysSo) {
    CaptureBundle none([] { return std::shared_ptr<platform::ScreenCaptureService>(); });
    EXPECT_EQ(takeReturnedText(none.init()), "kavoDesktopCapture: no capture backend available");
    EXPECT_TRUE(isNoFrame(none.getTexture(1)));
}

TEST_F(CaptureBundleTest, EveryTextIsASeparateAllocation) {
    takeReturnedText(bundle_.init());
    const char* first = bundle_.displays();
    const char* second = bundle_.displays();
    // Both texts are still allocated here, so different addresses prove separate blocks. Freeing
    // the first before the second call could let its address be reused.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, second);
    std::free(const_cast<char*>(first));
    std::free(const_cast<char*>(second));
}

TEST_F(CaptureBundleTest, StartGetStopThroughTheBundle) {
    takeReturnedText(bundle_.init());
    bundle_.setDebugCallback(&Messages::record);
    bundle_.startWithDisplayID(3);
    // The capture exists, but no frame has been published yet.
    EXPECT_TRUE(isNoFrame(bundle_.getTexture(3)));
    sim_->emitFrames(3);
    const auto frame = bundle_.getTexture(3);
    EXPECT_EQ(frame.width, 48);
    EXPECT_EQ(frame.height, 24);
    bundle_.stop(3);
    EXPECT_TRUE(isNoFrame(bundle_.getTexture(3)));
    bundle_.destroy(3);
    EXPECT_EQ(Messages::take().back(), "display #3 removed");
}

}  // namespace
}  // namespace lumora::capture
