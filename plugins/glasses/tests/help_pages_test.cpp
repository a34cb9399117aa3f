/*
 * Checks the help pages: the tutorial player with its captions and its handling of failures, the
 * button and tab tables, and the opening of web links. The player model drives a fake video player
 * and reads its position on a timer; a test moves the position, reports an end or a failure, and
 * advances a manual queue so that ticks and queued reloads run. Links follow a similar path, from
 * the opener through a background queue to a recording workspace. Nothing on a queue happens until
 * the test runs it, so results are checked after that step.
 */
#include "model/help_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "lumora/testing/recording_logger.h"
#include "model/help_link_opener.h"
#include "model/tutorial_player.h"
#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

using namespace std::chrono_literals;

// A player whose play time the test sets; it records what the model asked of it.
class FakeVideoPlayer final : public VideoPlayer {
public:
    // Goes back to position 0 and stops, so a model that loads a clip without calling play()
    // afterwards is seen as not playing.
    void load(const std::filesystem::path& clip) override {
        loaded.push_back(clip);
        position = 0;
        playing = false;
        // Reports the failure before load() has returned, so the model must cope with its error
        // handler being called from inside its own call.
        if (failEveryLoad) fail("no back-end");
    }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    void seekToStart() override {
        position = 0;
        ++seeks;
    }
    double positionSeconds() const override { return position; }
    // An empty function clears the handler; a test relies on this to see that the model let go of
    // it.
    void setEndHandler(std::function<void()> onEnd) override { endHandler = std::move(onEnd); }
    void setErrorHandler(std::function<void(const std::string&)> onError) override {
        errorHandler = std::move(onError);
    }
    void setPlayingHandler(std::function<void()> onPlaying) override { playingHandler = std::move(onPlaying); }

    // The clip moves on to `seconds`, as the back-end tells it.
    void plays(double seconds) {
        // The position is set before the handler runs, so a handler that asks for it gets the new
        // time.
        position = seconds;
        if (playingHandler) playingHandler();
    }
    void reachEnd() {
        if (endHandler) endHandler();
    }
    void fail(const std::string& reason) {
        if (errorHandler) errorHandler(reason);
    }

    std::vector<std::filesystem::path> loaded;
    // Not a number until the first load: no clip, no play time.
    double position = std::numeric_limits<double>::quiet_NaN();
    bool playing = false;
    int seeks = 0;
    bool failEveryLoad = false;  // as the stand-in without a media back-end does, from within load()
    std::function<void()> endHandler;
    std::function<void(const std::string&)> errorHandler;
    std::function<void()> playingHandler;
};

class TutorialPlayerTest : public ::testing::Test {
protected:
    // The set of missing names is looked up on each call, so a test can make a clip disappear
    // after the model was built.
    TutorialPlayerModel::ClipLookup lookup() {
        return [this](const std::string& name) -> std::optional<std::filesystem::path> {
            if (missing.count(name)) return std::nullopt;
            return std::filesystem::path("/clips") / (name + ".mp4");
        };
    }
    // One step is 500 ms, the period of the caption timer. Advancing step by step lets a timer
    // that sets itself again fire each time.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) queue->advance(500ms);
    }

    std::set<std::string> missing;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    // The model in each test is a local variable, so it is destroyed before this player and the
    // queue it uses.
    FakeVideoPlayer player;
};

// The caption is the last entry whose time is not later than the play time: for clip 1, 4.9 still
// gives the heading and 5.0 already gives step 1. A negative time, NaN or an empty list gives no
// caption.
TEST(TutorialCaptionsTest, TheLastEntryStartedApplies) {
    const auto& table = tutorialSubtitles();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(captionAt(table.at("1"), 4.9), "Center Virtual Screens Instructions");
    EXPECT_EQ(captionAt(table.at("1"), 5.0), "1. One-finger double tap on the touchpad.");
    EXPECT_EQ(captionAt(table.at("3"), 20), "4. Adjust the level of each feature by swiping.");
    EXPECT_EQ(captionAt(table.at("5"), 0), "3D Mode Instructions");
    EXPECT_EQ(captionAt(table.at("1"), std::nan("")), std::nullopt);
    EXPECT_EQ(captionAt(table.at("1"), -1), std::nullopt);
    EXPECT_EQ(captionAt({}, 3), std::nullopt);
    for (const auto& [clip, entries] : table) {
        ASSERT_FALSE(entries.empty()) << clip;
        // An entry at 0 in each clip guarantees a caption from the very start.
        EXPECT_EQ(entries.front().time, 0) << clip;
    }
}

TEST_F(TutorialPlayerTest, TheCaptionFollowsThePlayTime) {
    TutorialPlayerModel model(player, lookup(), queue);
    // The constructor loads the first clip but does not play it; appeared() starts the playing.
    EXPECT_EQ(player.loaded.size(), 1u);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(model.subtitle(), "Subtitle");
    model.appeared();
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(model.subtitle(), "Subtitle");  // until the first tick
    ticks(1);
    EXPECT_EQ(model.subtitle(), "Center Virtual Screens Instructions");
    player.position = 4.9;
    ticks(1);
    EXPECT_EQ(model.subtitle(), "Center Virtual Screens Instructions");
    player.position = 5.0;
    ticks(1);
    EXPECT_EQ(model.subtitle(), "1. One-finger double tap on the touchpad.");
    player.position = std::nan("");
    ticks(1);
    // An unknown play time leaves the last caption standing instead of blanking it.
    EXPECT_EQ(model.subtitle(), "1. One-finger double tap on the touchpad.");

    // The end of the clip starts it again.
    player.position = 12;
    player.reachEnd();
    EXPECT_EQ(player.seeks, 1);
    EXPECT_TRUE(player.playing);
    ticks(1);
    // The position was 12 when the end was told. The model's seek put it back to 0, so the next
    // tick finds the first caption again.
    EXPECT_EQ(model.subtitle(), "Center Virtual Screens Instructions");
}

TEST_F(TutorialPlayerTest, SwitchingClipsRestartsAndAMissingClipChangesNothing) {
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    ASSERT_TRUE(model.playVideo("3"));
    EXPECT_EQ(player.loaded.back(), "/clips/3.mp4");
    player.position = 20;
    ticks(1);
    EXPECT_EQ(model.subtitle(), "4. Adjust the level of each feature by swiping.");
    // The clip playing restarts from its beginning.
    ASSERT_TRUE(model.playVideo("3"));
    EXPECT_EQ(player.position, 0);
    // One load by the constructor, one by appeared(), and one for each of the two calls for clip
    // 3. Choosing the clip that is already playing is a full reload, not a seek.
    EXPECT_EQ(player.loaded.size(), 4u);

    missing.insert("4");
    // The lookup fails before anything is changed, so the current clip, its load count and its end
    // handler stay as they were.
    EXPECT_FALSE(model.playVideo("4"));
    EXPECT_EQ(model.currentVideo(), "3");
    EXPECT_EQ(player.loaded.size(), 4u);
    ASSERT_TRUE(player.endHandler);  // still looping
    player.reachEnd();
    // The one seek comes from the end just told; switching clips added none.
    EXPECT_EQ(player.seeks, 1);

    // A clip without captions clears the caption.
    ASSERT_TRUE(model.playVideo("6"));
    ticks(1);
    // The caption table covers five clips and "6" is not one of them. The caption must become
    // empty, or the text of clip 3 would stay under the new picture.
    EXPECT_EQ(model.subtitle(), "");
}

TEST_F(TutorialPlayerTest, LeavingThePagePausesAndStopsTheTimer) {
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    EXPECT_TRUE(model.timerRunning());
    model.disappeared();
    EXPECT_FALSE(player.playing);
    EXPECT_FALSE(model.timerRunning());
    EXPECT_FALSE(player.endHandler);
    // Nine seconds into clip 1 would bring up another caption, so the unchanged text below shows
    // that no tick ran.
    player.position = 9;
    ticks(4);
    EXPECT_EQ(model.subtitle(), "Subtitle");
    // Nothing may be left on the queue, not even a stopped timer's next turn, or it could run
    // after the page is gone.
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(TutorialPlayerTest, AClipThatFailsToStartIsLoadedOnceMoreAndPlays) {
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    ASSERT_EQ(player.loaded.size(), 2u);
    player.position = std::nan("");
    player.fail("the video sink could not start");  // as the back-end reports it, after the load
    ticks(3);                                       // 1.5 s
    // Two loads came before the failure, so this third one is the retry. It sets the fake's
    // position back to 0, which is why the first caption appears.
    EXPECT_EQ(player.loaded.size(), 3u) << "loaded once more";
    EXPECT_EQ(player.loaded.back(), "/clips/1.mp4");
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(model.subtitle(), "Center Virtual Screens Instructions");
}

TEST_F(TutorialPlayerTest, AClipThatCannotPlaySaysSoUntilAnotherIsChosen) {
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    player.fail("no decoder");
    queue->runUntilIdle();
    ASSERT_EQ(player.loaded.size(), 3u);
    player.position = std::nan("");
    player.fail("no decoder");
    ticks(3);
    // The clip never reported playing, so the second failure ends the attempts: two loads at the
    // start and a single retry.
    EXPECT_EQ(player.loaded.size(), 3u) << "only once more";
    EXPECT_EQ(model.subtitle(), TutorialPlayerModel::kCannotPlaySubtitle);
    // Position 6 would normally select the caption that starts at 5.0; the failure text must win
    // over it until another clip is chosen.
    player.position = 6;  // whatever the player says now
    ticks(2);
    EXPECT_EQ(model.subtitle(), TutorialPlayerModel::kCannotPlaySubtitle);
    // Another clip is tried afresh.
    ASSERT_TRUE(model.playVideo("2"));
    ticks(1);
    EXPECT_EQ(model.subtitle(), "Floating Mode Instructions");
}

// What the page says when the back-end fails: a clip that played is loaded again and goes on, however
// often it fails with plays between; only a clip that never played says it cannot, with the reason in
// the log. Each failure is told three times, as a media back-end's elements each tell it.
TEST_F(TutorialPlayerTest, OnlyAClipThatNeverPlayedSaysItCannotPlay) {
    struct Case {
        const char* name;
        bool playsFirst;  // the clip plays before each failure
        int failures;
        int loadsAfter;  // loads of clip 1 at the end, the first (construction) and the appearance's included
        const char* caption;
    };
    // Loads are the two at the start plus the retries. Playing between failures gives a fresh
    // retry each time, so one failure makes 2 + 1 = 3 and six make 2 + 6 = 8. A clip that never
    // plays gets one retry, so two failures also end at 3.
    const Case cases[] = {
        {"fails once after it played", true, 1, 3, "1. One-finger double tap on the touchpad."},
        {"fails again and again, playing between", true, 6, 8, "1. One-finger double tap on the touchpad."},
        {"never plays", false, 2, 3, TutorialPlayerModel::kCannotPlaySubtitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVideoPlayer backEnd;
        TutorialPlayerModel model(backEnd, lookup(), queue);
        model.appeared();
        ::testing::internal::CaptureStdout();
        for (int failure = 0; failure < c.failures; ++failure) {
            if (c.playsFirst) backEnd.plays(5.5);
            // The three reports must count as one failure; counted singly, they would use up the
            // one retry of a clip that never played.
            for (int told = 0; told < 3; ++told) backEnd.fail("Internal data stream error.");
            backEnd.position = std::nan("");
            // Runs the reload that was queued, so that the next round's failure belongs to the
            // newly loaded clip.
            queue->runUntilIdle();
        }
        const std::string log = ::testing::internal::GetCapturedStdout();
        // 5.5 lies past the entry at 5.0, so the caption expected below proves that the clip went
        // on after its last reload.
        if (c.playsFirst) backEnd.plays(5.5);
        ticks(2);
        EXPECT_EQ(static_cast<int>(backEnd.loaded.size()), c.loadsAfter);
        EXPECT_TRUE(backEnd.playing);
        EXPECT_EQ(model.subtitle(), c.caption);
        const bool saysCannot = log.find("Warning: Video resource '1.mp4' cannot play: Internal data stream "
                                         "error.") != std::string::npos;
        // The warning must appear exactly in the case that never played, with the clip's file name
        // and the reason given by the player.
        EXPECT_EQ(saysCannot, !c.playsFirst) << log;
    }
}

TEST_F(TutorialPlayerTest, AClipThatPlayedAndFailsWithoutPlayingAgainIsReloadedABoundedNumberOfTimes) {
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    player.plays(3);
    player.position = std::nan("");
    // The clip plays once and never again. The loop has to run at least kReloadsAfterPlaying times
    // for the exact count below to hold, so raise it if that constant grows beyond ten.
    for (int failure = 0; failure < 10; ++failure) {
        player.fail("Internal data stream error.");
        queue->runUntilIdle();
    }
    EXPECT_EQ(static_cast<int>(player.loaded.size()), 2 + TutorialPlayerModel::kReloadsAfterPlaying);
    ticks(2);
    EXPECT_NE(model.subtitle(), TutorialPlayerModel::kCannotPlaySubtitle) << "it did play here";
}

TEST_F(TutorialPlayerTest, WithoutAMediaBackEndThePageSaysTheClipsCannotPlay) {
    // Set before the model is built, because the constructor already loads a clip.
    player.failEveryLoad = true;
    TutorialPlayerModel model(player, lookup(), queue);
    model.appeared();
    ticks(3);
    EXPECT_EQ(model.subtitle(), TutorialPlayerModel::kCannotPlaySubtitle);
    EXPECT_LE(player.loaded.size(), 4u) << "no endless reloading";
    ticks(10);
    // Ten more ticks, five seconds, must not start another round of loading.
    EXPECT_LE(player.loaded.size(), 4u);
}

TEST_F(TutorialPlayerTest, AMissingFirstClipLeavesAnEmptyPlayer) {
    missing.insert("1");
    TutorialPlayerModel model(player, lookup(), queue);
    EXPECT_TRUE(player.loaded.empty());
    model.appeared();
    EXPECT_FALSE(player.playing);
    // With nothing loaded there is no play time to follow, so appeared() starts neither the player
    // nor the timer.
    EXPECT_FALSE(model.timerRunning());
}

TEST(HelpPagesTest, TutorialButtonsAndTheirNames) {
    const auto& buttons = tutorialButtons();
    EXPECT_EQ(buttons[0].tutorial, CurrentTutorial::centerVirtualScreen);
    EXPECT_STREQ(buttons[0].title, "Center Virtual Screens");
    EXPECT_STREQ(buttons[4].imageName, "tutorial_3D_mode");
    EXPECT_STREQ(buttons[2].clip, "3");
    EXPECT_EQ(currentTutorial("3D Mode"), CurrentTutorial::stereoMode);
    // Titles are matched exactly, including upper and lower case.
    EXPECT_EQ(currentTutorial("3d mode"), std::nullopt);
}

TEST(HelpPagesTest, AboutTabsAndEntries) {
    EXPECT_EQ(aboutVeyraDeviceTab("FAQ"), AboutVeyraDeviceTab::faq);
    // The tab's text and the name in the code differ: "EULA" selects license. As with the
    // tutorials, a lower-case "faq" matches nothing.
    EXPECT_EQ(aboutVeyraDeviceTab("EULA"), AboutVeyraDeviceTab::license);
    EXPECT_EQ(aboutVeyraDeviceTab("faq"), std::nullopt);

    const FaqAddresses addresses{"https://a.example/1", "https://a.example/2", "https://a.example/video"};
    const auto items = builtInFaqItems(addresses);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Introduction to Wearable Display");
    EXPECT_EQ(items[1].title, "Safety precautions and maintenance methods");
    EXPECT_EQ(items[2].title, "Kavo Veyra K7 User Guide");
    EXPECT_EQ(items[2].description, "https://a.example/video");
    const auto again = builtInFaqItems(addresses);
    EXPECT_EQ(again[0].title, items[0].title);
    // Two calls give items with the same title that still compare unequal, while an item equals
    // itself. Equality thus goes by the single item and not by its title, so a list must be kept
    // if its items are to be found again.
    EXPECT_NE(again[0], items[0]);
    EXPECT_EQ(items[0], items[0]);
}

TEST(HelpPagesTest, OnlyWebAddressesAreOpenedAndOffTheCallingThread) {
    platform::RecordingWorkspace workspace;
    auto background = std::make_shared<platform::ManualQueue>();
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    HelpLinkOpener opener(workspace, background, logger);
    // The return value says that the address was accepted, not that a page was opened; the opening
    // waits on the background queue.
    EXPECT_TRUE(opener.open("https://www.kavo.example/support/faq/1054069/"));
    EXPECT_TRUE(workspace.opened().empty());  // not on the caller's thread
    background->runUntilIdle();
    EXPECT_EQ(workspace.opened(),
              (std::vector<std::string>{"https://www.kavo.example/support/faq/1054069/"}));
    // Refused are other schemes, an empty text and a web scheme with no host behind it.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "kavo://open", "", "https://"}) {
        EXPECT_FALSE(opener.open(refused)) << refused;
    }
    // Run again so that a refused address queued by mistake would show up in the count.
    background->runUntilIdle();
    EXPECT_EQ(workspace.opened().size(), 1u);
    // One message for each of the five refused addresses; the accepted one logged nothing.
    EXPECT_EQ(logger->messages().size(), 5u);
    EXPECT_NE(logger->messages().front().find("file:///etc/passwd"), std::string::npos);
}

// A link that no browser opens is reported with its address, so the page can show it; one that opens is
// not.
TEST(HelpPagesTest, ALinkThatNothingOpensIsReportedWithItsAddress) {
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        platform::RecordingWorkspace workspace(opens);
        auto background = std::make_shared<platform::ManualQueue>();
        HelpLinkOpener opener(workspace, background, nullptr);
        std::vector<std::string> unopened;
        // The list is captured by reference, so it has to live until the background queue has run,
        // as it does here.
        opener.setUnopenedReporter([&unopened](const std::string& address) { unopened.push_back(address); });
        // True in both rounds: the call returns before the browser is tried, so a failure can
        // reach the page only through the reporter.
        EXPECT_TRUE(opener.open("https://a.example/1"));
        background->runUntilIdle();
        EXPECT_EQ(unopened,
                  opens ? std::vector<std::string>{} : std::vector<std::string>{"https://a.example/1"});
    }
}

}  // namespace
}  // namespace lumora::veyra
