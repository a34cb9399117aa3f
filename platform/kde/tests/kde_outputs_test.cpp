// KWin's outputs through KDE's output protocols, against a KWin of the test's own (kwin_wayland
// --virtual, two 1280x800 outputs side by side): listed at KWin's places, placed, and read back from
// KWin's own scripting.
#include <gtest/gtest.h>

#include "lumora/kwin_test_session.h"
#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/linux/drm_display_registry.h"

namespace lumora::platform {
namespace {

using testing::KWinTestSession;
using Frame = KWinTestSession::Frame;

// Sets two independent views of the same outputs against each other: what a KdeOutputDevices
// connection lists, and the frames KWin's scripting gives through the session. Tests on the
// fixture get a new KWin each and reach it through socket(), so a move made in one cannot leak
// into the next. The last two tests use no fixture and run without KWin installed.
constexpr double kWidth = KWinTestSession::kOutputWidth;
constexpr double kHeight = KWinTestSession::kOutputHeight;

class KdeOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion here keeps the test body from running, so the bodies may
        // use session without a null check.
        if (!KWinTestSession::available())
            GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        session = std::make_unique<KWinTestSession>();
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
    }
    std::string socket() const {
        return (session->runtimeFolder() / KWinTestSession::kWaylandSocket).string();
    }

    std::unique_ptr<KWinTestSession> session;
};

TEST_F(KdeOutputs, BothOutputsAreListedAtKWinsPlacesAndOneIsPlacedBelowTheOther) {
    std::string why;
    auto outputs = KdeOutputDevices::connect(socket(), &why);
    ASSERT_TRUE(outputs) << why;
    const auto listed = outputs->screens();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    const auto kwin = session->screenFrames();
    ASSERT_TRUE(kwin);
    ASSERT_EQ(kwin->size(), 2u);
    // Outputs are paired by index, so this also requires both sides to list them in the same
    // order.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& b = (*listed)[i].bounds;
        EXPECT_EQ((Frame{b.x, b.y, b.width, b.height}), (*kwin)[i]) << (*listed)[i].name;
        EXPECT_FALSE((*listed)[i].name.empty());
    }
    EXPECT_EQ((*kwin)[1], (Frame{kWidth, 0, kWidth, kHeight}));

    const std::string second = (*listed)[1].name;
    // Only the second output is named: it goes from (1280, 0) to (0, 800), directly under the
    // first. The cast is needed because braces do not narrow a double to an int.
    ASSERT_EQ(outputs->place({{second, {0, int(kHeight)}}}), "");
    // KWin's own scripting, and another client of the protocol, have it there.
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        // No answer, or a count other than two, means not there yet, so the index is read only
        // when it exists.
        const auto now = session->screenFrames();
        return now && now->size() == 2 && (*now)[1] == Frame{0, kHeight, kWidth, kHeight};
    })) << "KWin has the output elsewhere";
    // A new connection has to learn the places from KWin, so nothing the first one remembers can
    // satisfy these checks.
    auto other = KdeOutputDevices::connect(socket(), &why);
    ASSERT_TRUE(other) << why;
    const auto after = other->screens();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[1].name, second);
    EXPECT_EQ((*after)[1].bounds, (DisplayBounds{0, kHeight, kWidth, kHeight}));
    std::printf("KWin's outputs after the move: %s at %gx%g+%g+%g\n", second.c_str(),
                (*after)[1].bounds.width, (*after)[1].bounds.height, (*after)[1].bounds.x,
                (*after)[1].bounds.y);
}

TEST_F(KdeOutputs, AnOutputKWinDoesNotHaveIsRefusedAndNothingMoves) {
    std::string why;
    auto outputs = KdeOutputDevices::connect(socket(), &why);
    ASSERT_TRUE(outputs) << why;
    EXPECT_EQ(outputs->place({{"Nowhere-9", {0, 0}}}), "KWin has no output Nowhere-9");
    const auto kwin = session->screenFrames();
    ASSERT_TRUE(kwin);
    ASSERT_EQ(kwin->size(), 2u);
    // Still at (1280, 0), right of the first output, where the session put it.
    EXPECT_EQ((*kwin)[1], (Frame{kWidth, 0, kWidth, kHeight}));
}

TEST(KdeOutputNumbers, OutputsWithoutAConnectorOfTheRegistryTakeTheNumberOfTheirName) {
    ArrangedScreen first, second;
    first.name = "Virtual-0";
    second.name = "Virtual-1";
    // With an empty registry no connector can match, so both numbers must come from the names.
    const auto numbers = kdeOutputNumbers({first, second}, {});
    EXPECT_EQ(numbers.at("Virtual-0"), DrmDisplayRegistry::derivedDisplayNumber("Virtual-0"));
    EXPECT_EQ(numbers.at("Virtual-1"), DrmDisplayRegistry::derivedDisplayNumber("Virtual-1"));
    EXPECT_NE(numbers.at("Virtual-0"), numbers.at("Virtual-1"));
}

TEST(KdeOutputDevicesConnect, NoCompositorIsSaidInWords) {
    std::string why;
    EXPECT_FALSE(KdeOutputDevices::connect("/nonexistent/lumora-no-such-socket", &why));
    EXPECT_EQ(why, "no Wayland compositor answers on /nonexistent/lumora-no-such-socket");
}

}  // namespace
}  // namespace lumora::platform
