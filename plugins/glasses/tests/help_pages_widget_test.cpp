/*
 * Drives the help pages as a user would and checks what they show: the gesture tutorial with its
 * buttons, captions and clips, the about page with its links, and the licence text. The page tests
 * share one set-up with a theme, a hand-driven queue and a folder of empty clips, and they watch
 * playback through a scripted player whose state the test keeps. Captions change only when the
 * test advances the queue. Two further tests take the tutorial's own players, one without its
 * module and one over a real clip, and the latter skips where clip or backend is lacking.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "pages/about_page.h"
#include "pages/gesture_tutorial_page.h"
#include "pages/multimedia_video_player.h"
#include "pages/tab_button.h"
#include "pages/tutorial_video_player.h"
#include "pages/video_frame_view.h"
#include "pages_widget_fixture.h"

namespace lumora::veyra {
namespace {

// A player the test drives: the clips it was given and whether it plays.
class ScriptedPlayer final : public VideoPlayer {
public:
    // Held by shared pointer because the page takes ownership of the player: the test keeps its
    // own reference and goes on reading after the player is handed over.
    struct State {
        std::vector<std::string> loaded;
        bool playing = false;
        double position = 0;
    };
    explicit ScriptedPlayer(std::shared_ptr<State> shared) : state(std::move(shared)) {}
    void load(const std::filesystem::path& clip) override {
        // Keeps the file name alone, so the expectations do not depend on where the temporary
        // folder lies.
        state->loaded.push_back(clip.filename().string());
    }
    void play() override { state->playing = true; }
    void pause() override { state->playing = false; }
    void seekToStart() override { state->position = 0; }
    double positionSeconds() const override { return state->position; }
    // Both handlers are dropped, so in these tests a clip neither ends nor fails by itself.
    void setEndHandler(std::function<void()>) override {}
    void setErrorHandler(std::function<void(const std::string&)>) override {}
    std::shared_ptr<State> state;
};

// A bundle folder with the five clips (empty files: only their names matter to the page).
struct ClipFolder {
    // Each stream is a temporary, which creates its file and closes it within the same statement.
    // The member root is already set here, though it is declared further down, since member
    // initialisers run before the constructor's body.
    ClipFolder() {
        std::filesystem::create_directories(root);
        for (int i = 1; i <= 5; ++i) std::ofstream(root / (std::to_string(i) + ".mp4"));
    }
    // Removes the whole folder, including a licence file that a test has written beside the clips.
    ~ClipFolder() { std::filesystem::remove_all(root); }
    std::filesystem::path root = std::filesystem::temp_directory_path() / "veyra_clip_bundle";
};

// GoogleTest builds a new object for each test, so every test starts with fresh clips, settings
// and theme.
class HelpPagesWidgetTest : public ::testing::Test {
protected:
    // The border colour along the top edge of a tutorial button.
    static QColor borderColour(GestureTutorialButton& button) {
        // Row 1 lies just inside the top edge, and half the width keeps the sample away from the
        // corners.
        return button.grab().toImage().pixelColor(GestureTutorialButton::kWidth / 2, 1);
    }

    testing::PagesWidgetFixture fixture;
    ClipFolder clips;
};

TEST_F(HelpPagesWidgetTest, TheFirstTutorialIsSelectedAndAClickMovesTheBorder) {
    auto state = std::make_shared<ScriptedPlayer::State>();
    PageContext context = fixture.context(3);
    context.bundle = sdk::Bundle::open(clips.root);
    GestureShortcutSettingView page(context, std::make_unique<ScriptedPlayer>(state));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    GestureTutorialView& tutorial = page.tutorial();
    EXPECT_TRUE(page.tabButton().isChecked());
    EXPECT_EQ(tutorial.buttonRow().width(), 968);
    // QRect::right() is left + width - 1, so adding 1 gives the true edge: the fifth button ends
    // flush with the 968-point row.
    EXPECT_EQ(tutorial.button(4).geometry().right() + 1, 968);
    EXPECT_TRUE(tutorial.button(0).selected());
    EXPECT_EQ(borderColour(tutorial.button(0)), QColor(0, 255, 255));
    EXPECT_NE(borderColour(tutorial.button(1)), QColor(0, 255, 255));
    // Showing the page loads the first clip twice. The whole list is compared, so one load more or
    // fewer fails here.
    EXPECT_EQ(state->loaded, (std::vector<std::string>{"1.mp4", "1.mp4"}));
    EXPECT_TRUE(state->playing);

    QTest::mouseClick(&tutorial.button(2), Qt::LeftButton);
    // Buttons count from zero and clips from one: button 2 loads 3.mp4.
    EXPECT_EQ(state->loaded.back(), "3.mp4");
    EXPECT_EQ(tutorial.currentTutorial(), CurrentTutorial::shortcutMenu);
    EXPECT_FALSE(tutorial.button(0).selected());
    EXPECT_EQ(borderColour(tutorial.button(2)), QColor(0, 255, 255));
    EXPECT_TRUE(testing::savePicture(page, "gesture_page.png", fixture.theme));

    // The caption follows the tutorial's timer on the manual queue, so it changes only once the
    // test moves time on.
    fixture.queue->advance(std::chrono::milliseconds(500));
    EXPECT_EQ(tutorial.caption().text(), "Shortcut Menu Instructions");
    // Hiding has to stop both halves, the player and the caption timer, or the tutorial would run
    // on unseen.
    page.hide();
    EXPECT_FALSE(state->playing);
    EXPECT_FALSE(tutorial.model().timerRunning());
}

TEST_F(HelpPagesWidgetTest, TheVelmorLookHasItsOwnAccents) {
    fixture.theme.selectTheme(sdk::ThemeKey::velmorTheme);
    // Velmor gives back the three components it is handed, while Qor below answers cyan for the
    // same ones.
    EXPECT_EQ(tutorialAccentColor(fixture.theme, 205, 172, 131), QColor(205, 172, 131));
    EXPECT_EQ(tutorialAccentColor(fixture.theme, 250, 222, 189), QColor(0xFA, 0xDE, 0xBD));
    EXPECT_EQ(tutorialPlayIconName(fixture.theme), "velmor/gesture_tutorial_play_icon");
    GestureTutorialView view(fixture.theme, nullptr, nullptr, fixture.queue);
    // The border takes the accent for 250, 222, 189, which is FA, DE, BD in hexadecimal. grab()
    // renders the button without the view being shown.
    EXPECT_EQ(borderColour(view.button(0)), QColor(0xFA, 0xDE, 0xBD));
    fixture.theme.selectTheme(sdk::ThemeKey::qorTheme);
    EXPECT_EQ(tutorialAccentColor(fixture.theme, 205, 172, 131), QColor(0, 255, 255));
    EXPECT_EQ(tutorialPlayIconName(fixture.theme), "kavo/gesture_tutorial_play_icon");
}

// The longest captions are wider than the picture: each one fits the caption box in at most two lines,
// in every look. The pictures show the longest caption of each clip at 1024 x 768.
TEST_F(HelpPagesWidgetTest, EveryCaptionFitsItsBoxInAtMostTwoLines) {
    for (const auto& key :
         {sdk::ThemeKey::velmorTheme, sdk::ThemeKey::qorTheme, sdk::ThemeKey::standardTheme}) {
        fixture.theme.selectTheme(key);
        GestureShortcutSettingView page(
            fixture.context(3), std::make_unique<ScriptedPlayer>(std::make_shared<ScriptedPlayer::State>()));
        page.resize(1024, 768);
        page.show();
        QLabel& caption = page.tutorial().caption();
        // Line spacing includes the gap between lines, so twice that value is the most that two
        // lines can take.
        const int lines = 2 * QFontMetrics(caption.font()).lineSpacing();
        for (const auto& [clip, entries] : tutorialSubtitles()) {
            // front() needs a list with at least one entry, so a clip without captions must not
            // appear in the table.
            const SubtitleEntry* longest = &entries.front();
            for (const SubtitleEntry& entry : entries) {
                const QString text = QString::fromStdString(entry.text);
                caption.setText(text);
                // Unbroken, a label is as wide as its text.
                EXPECT_LE(caption.minimumSizeHint().width(), caption.width()) << entry.text;
                // Height alone would not catch a caption that fails to wrap, since that one is a
                // single line high; the width check above does.
                const int height = caption.heightForWidth(caption.width());
                EXPECT_LE(height, caption.height()) << entry.text;
                EXPECT_LE(height, lines) << entry.text;
                // Length is counted in bytes of the stored string, and on a tie the earlier
                // caption is kept.
                if (entry.text.size() > longest->text.size()) longest = &entry;
            }
            // The loop leaves the last caption on the label, so the longest one is put back before
            // the picture is taken.
            caption.setText(QString::fromStdString(longest->text));
            EXPECT_TRUE(testing::savePicture(
                page, "tutorial_caption_" + clip + "_1024x768_" + key.key() + ".png", fixture.theme));
        }
    }
}

// A clip the build encoded into the plug-in's bundle; empty where it made none.
std::filesystem::path generatedClip(const std::string& fileName) {
    const char* folder = std::getenv("VEYRA_TUTORIAL_CLIPS");
    // The null test comes first because a path must not be built from a null pointer.
    if (folder == nullptr || !std::filesystem::exists(std::filesystem::path(folder) / fileName)) {
        return {};
    }
    return std::filesystem::path(folder) / fileName;
}

// A test program has no player module beside it, as an install without it: the tutorial still gets
// a player, one that plays nothing.
TEST(TutorialVideoPlayerTest, WithoutItsModuleTheTutorialGetsAPlayerThatShowsNothing) {
    // Declared before the player so that it is destroyed after it.
    VideoFrameView view;
    const auto player = openTutorialVideoPlayer(view);
    ASSERT_TRUE(player);
    player->load("1.mp4");
    player->play();
    // Not-a-number stands for "no position". It is unequal even to itself, so only isnan can test
    // for it.
    EXPECT_TRUE(std::isnan(player->positionSeconds()));
}

// The real player over a generated clip. Waits on the backend's progress, never on the clock.
TEST(MultimediaVideoPlayerTest, AGeneratedClipPlaysShowsPicturesRestartsAndReportsItsEnd) {
    const auto clip = generatedClip("1.mp4");
    if (clip.empty()) {
        GTEST_SKIP() << "no generated tutorial clip in VEYRA_TUTORIAL_CLIPS: the build found no GStreamer "
                        "tools to encode one";
    }
    // An upper limit for each wait, in milliseconds; qWaitFor returns as soon as its condition
    // holds.
    constexpr int kGenerousMs = 30000;
    VideoFrameView view;
    view.resize(484, 198);
    view.show();
    MultimediaVideoPlayer player(view, [&view](QImage frame) { view.showFrame(std::move(frame)); });
    QMediaPlayer& media = player.mediaPlayer();
    if (!media.isAvailable()) {
        GTEST_SKIP() << "no Qt Multimedia backend on this machine";
    }
    EXPECT_TRUE(std::isnan(player.positionSeconds()));
    int ends = 0;
    player.setEndHandler([&] { ++ends; });

    player.load(clip);
    // Waits for a duration or an error, so a clip the backend rejects leads to the skip below and
    // not to a timeout.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return media.duration() > 0 || media.error() != QMediaPlayer::NoError; }, kGenerousMs));
    if (media.error() != QMediaPlayer::NoError) {
        GTEST_SKIP() << "the Qt Multimedia backend cannot play the clip here: "
                     << media.errorString().toStdString();
    }
    player.play();
    // A comparison with not-a-number is false, so a player that has no position yet cannot pass
    // this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.positionSeconds() > 1.0; }, kGenerousMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.hasFrame(); }, kGenerousMs));

    // The same clip again starts over, paused.
    player.load(clip);
    // The position was past 1.0 before the second load, so a value below it shows that the clip
    // went back to its start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.positionSeconds() < 1.0; }, kGenerousMs));
    EXPECT_EQ(media.playbackState(), QMediaPlayer::PausedState);

    player.play();
    // Jumps to 300 ms before the end, so that only the tail has to play.
    media.setPosition(media.duration() - 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, kGenerousMs));
    EXPECT_EQ(ends, 1);
    player.pause();
    EXPECT_EQ(media.playbackState(), QMediaPlayer::PausedState);
}

TEST_F(HelpPagesWidgetTest, TheAboutPageOpensADescriptionsLinkOncePerClick) {
    std::vector<std::string> opened;
    AboutVeyraDevice page(fixture.context(5),
                          FaqAddresses{"https://a.example/1", "https://a.example/2", "https://a.example/v"},
                          [&](const std::string& address) {
                              opened.push_back(address);
                              return true;
                          });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.currentTab(), AboutVeyraDeviceTab::faq);
    EXPECT_TRUE(page.tabButton().isChecked());
    // Stops the test on a wrong count, because the lines below index the entries directly.
    ASSERT_EQ(page.entries().size(), 3u);
    EXPECT_EQ(page.entries()[0]->titleLabel().text(), "Introduction to Wearable Display");
    EXPECT_EQ(page.entries()[2]->descriptionLabel().text(), "https://a.example/v");
    // A title is no link: only a click on the description may open an address.
    QTest::mouseClick(&page.entries()[0]->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(&page.entries()[1]->descriptionLabel(), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/2"}));
    // Clicking the tab that is already chosen must not uncheck it.
    page.tabButton().click();
    EXPECT_TRUE(page.tabButton().isChecked());
    EXPECT_TRUE(testing::savePicture(page, "about_page.png", fixture.theme));
}

TEST_F(HelpPagesWidgetTest, TheLicenceViewShowsTheConvertedTextOrNothing) {
    // The folder holds only clips at this point, so there is no licence to convert and the view
    // stays empty.
    VeyraEndUserLicenseView empty(sdk::Bundle::open(clips.root));
    empty.show();
    EXPECT_EQ(empty.htmlContent(), "");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // second view opens the bundle.
    std::ofstream(clips.root / "EndUserLicenseAgreement.rtf") << "{\\rtf1 {\\b Licence} text\\par}";
    VeyraEndUserLicenseView licence(sdk::Bundle::open(clips.root));
    licence.show();
    EXPECT_NE(licence.htmlContent().find("<b>Licence</b>"), std::string::npos);
    EXPECT_TRUE(licence.toPlainText().contains("Licence text"));
    EXPECT_FALSE(licence.openLinks());
}

}  // namespace
}  // namespace lumora::veyra
