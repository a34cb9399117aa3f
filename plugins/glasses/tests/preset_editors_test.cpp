/*
 * Checks the layout editor models and the display settings opener without widgets. A test drives a
 * model, lets the manual queue run, and compares the whole ordered list of messages that reached
 * the recording bus, so an extra or misplaced message fails as surely as a lost one. The editors
 * of one test share their settings, channel and flags, which is how state passes between them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/display_settings_pane.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/testing/recording_logger.h"
#include "model/display_settings_opener.h"
#include "model/layout_presets.h"
#include "model/preset_layout_model.h"
#include "veyra_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;
using Messages = std::vector<Message>;

const std::string kWork(workLayoutPreset);
const std::string kUnlimited(unlimitedLayoutPreset);
const std::string kGame32(gameLayoutPreset32x9);

// Editors over in-memory settings, a recording channel and a manual queue, as on a fresh page.
class PresetEditorsTest : public ::testing::Test {
protected:
    // Each call builds a new model over the same settings, channel and flags, so whatever outlives
    // one editor must be kept in those.
    std::unique_ptr<PresetLayoutModel> editor(PresetEditorSpec spec) {
        return std::make_unique<PresetLayoutModel>(settings, channel, flags, std::move(spec));
    }
    std::unique_ptr<GameLayoutModel> game() {
        return std::make_unique<GameLayoutModel>(settings, channel, flags);
    }
    // Runs the queue first, so that sends still waiting there reach the bus. The list grows until
    // a test clears bus->posts, so tests with several cases clear it at the start of each.
    Messages messages() {
        queue->runUntilIdle();
        return bus->messages();
    }

    // The order matters: settings and channel are built from the members declared before them.
    platform::MemoryUserDefaults defaults;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    GlassesSettings settings{defaults, queue};
    std::shared_ptr<testing::RecordingBus> bus = std::make_shared<testing::RecordingBus>();
    VeyraIPC channel{bus, queue};
    std::shared_ptr<LayoutEditorFlags> flags = std::make_shared<LayoutEditorFlags>();
};

TEST_F(PresetEditorsTest, ApplySendsTheLayoutThenTheMainScreensVisibility) {
    struct Case {
        const char* name;
        PresetEditorSpec spec;
        bool visible;
        Messages expected;
    };
    // The message carries transparency, the inverse of the stored visibility: a visible main
    // screen is sent as 0 and a hidden one as 1.
    const std::vector<Case> cases{
        {"work, hidden", workEditorSpec(), false, {{"SetLayout", kWork}, {"SetDisplayTransparent", "1"}}},
        {"work, shown", workEditorSpec(), true, {{"SetLayout", kWork}, {"SetDisplayTransparent", "0"}}},
        {"infinity, shown",
         unlimitedEditorSpec(),
         true,
         {{"SetLayout", kUnlimited}, {"SetDisplayTransparent", "0"}}},
        {"infinity, hidden",
         unlimitedEditorSpec(),
         false,
         {{"SetLayout", kUnlimited}, {"SetDisplayTransparent", "1"}}},
    };
    for (const auto& c : cases) {
        // Cleared before the setting changes, so a message caused by merely storing the visibility
        // would also show up in the comparison.
        bus->posts.clear();
        settings.setBool(GlassesKey::isMainScreenVisible, c.visible);
        // Raised beforehand, because an apply that cleared the flag would go unnoticed if it
        // started out false.
        flags->confirmForLeaving.set(true);
        // The model is a temporary and is gone before messages() runs the queue, so its sends must
        // not depend on it still being alive.
        editor(c.spec)->apply();
        EXPECT_EQ(messages(), c.expected) << c.name;
        EXPECT_TRUE(flags->confirmForLeaving.get()) << c.name << ": the preset editors never touch the flag";
    }
}

TEST_F(PresetEditorsTest, PreviewOpensTheDialogWhoseAnswersSendAtMostTheLayout) {
    for (const auto& [spec, layout] :
         {std::pair{workEditorSpec(), kWork}, std::pair{unlimitedEditorSpec(), kUnlimited}}) {
        auto model = editor(spec);
        // Opening and closing the dialog each notify once: preview, cancel, preview and confirm
        // make the four changes expected at the end.
        int changes = 0;
        const auto connection = model->observe([&changes] { ++changes; });

        bus->posts.clear();
        model->preview();
        EXPECT_TRUE(model->previewButtonClicked());
        model->cancelApply();  // also what the dialog's time-out runs
        EXPECT_FALSE(model->previewButtonClicked());
        EXPECT_EQ(messages(), (Messages{{"SetPreview", layout}}));

        bus->posts.clear();
        model->preview();
        // Confirming in a preset editor sends the layout alone; only apply() adds the main
        // screen's visibility. The game editor differs, as its own confirm test shows.
        model->confirmApply();
        EXPECT_FALSE(model->previewButtonClicked());
        EXPECT_EQ(messages(), (Messages{{"SetPreview", layout}, {"SetLayout", layout}}));
        EXPECT_EQ(changes, 4);
    }
    EXPECT_EQ(workEditorSpec().confirmMessage, "Apply Work Mode Layout?");
    EXPECT_EQ(unlimitedEditorSpec().confirmMessage, "Apply Infinity Mode Layout?");
}

TEST_F(PresetEditorsTest, TheSwitchStoresAndSendsTheVisibilityAtOnce) {
    auto model = editor(workEditorSpec());
    EXPECT_TRUE(model->isMainScreenVisible());  // nothing stored
    model->toggleMainScreenVisible();
    EXPECT_FALSE(settings.boolValue(GlassesKey::isMainScreenVisible));
    model->toggleMainScreenVisible();
    EXPECT_TRUE(settings.boolValue(GlassesKey::isMainScreenVisible));
    EXPECT_EQ(messages(), (Messages{{"SetDisplayTransparent", "1"}, {"SetDisplayTransparent", "0"}}));
}

TEST_F(PresetEditorsTest, IdentifyOnAFreshPageSendsOnThenOff) {
    // The page's identify state starts off, so the first press turns identification on.
    EXPECT_FALSE(flags->identifyFunctionState.get());
    // Each model here is a temporary, so the state can only survive in the shared flags. Three
    // presses from off give on, off, on, which is sent as 1, 0, 1.
    editor(workEditorSpec())->toggleIdentify();
    editor(unlimitedEditorSpec())->toggleIdentify();  // the state is the page's, shared by its editors
    game()->editor().toggleIdentify();
    EXPECT_EQ(messages(),
              (Messages{{"IdentityDisplay", "1"}, {"IdentityDisplay", "0"}, {"IdentityDisplay", "1"}}));
}

TEST_F(PresetEditorsTest, AStoredGameRatioWithoutAPresetReadsAsThirtyTwoByNine) {
    // None of these values has a preset, so each must fall back to 329 as a whole: the ratio read,
    // the tile width and the layout sent all have to agree.
    for (const std::int64_t stored : {219, 1618, 0, -1}) {
        bus->posts.clear();
        settings.setInt(GlassesKey::gameModeVirtualScreenRatio, stored);
        auto model = game();
        EXPECT_EQ(model->ratio(), 329) << stored;
        EXPECT_EQ(model->virtualTileWidth(), 480) << stored;
        // Apply is called straight after preview, without answering the dialog. No visibility is
        // stored in this test, so the main screen counts as visible and 0 is sent.
        model->editor().preview();
        model->editor().apply();
        EXPECT_EQ(messages(),
                  (Messages{{"SetPreview", kGame32}, {"SetLayout", kGame32}, {"SetDisplayTransparent", "0"}}))
            << stored;
    }
}

TEST_F(PresetEditorsTest, AGameRatioChoiceIsStoredAtOnceAndFlagsTheLeaveCheckUntilApply) {
    auto model = game();
    struct Case {
        VirtualScreenRatios ratio;
        std::int64_t stored;
        double width;
        std::string_view preset;
    };
    // The widths fit a tile 135 points high: 135 x 16 / 9 = 240, 135 x 48 / 9 = 720 and 135 x 32 /
    // 9 = 480. The 32:9 case comes last because the check after the loop expects 329 to be still
    // stored.
    for (const auto& c : {Case{VirtualScreenRatios::w16h9, 169, 240, gameLayoutPreset16x9},
                          Case{VirtualScreenRatios::w48h9, 489, 720, gameLayoutPreset48x9},
                          Case{VirtualScreenRatios::w32h9, 329, 480, gameLayoutPreset32x9}}) {
        bus->posts.clear();
        // Lowered for each case, so that the choice itself has to raise it.
        flags->confirmForLeaving.set(false);
        model->chooseRatio(c.ratio);
        EXPECT_EQ(settings.intValue(GlassesKey::gameModeVirtualScreenRatio), c.stored);
        EXPECT_EQ(model->virtualTileWidth(), c.width);
        EXPECT_TRUE(flags->confirmForLeaving.get());
        // Reading the messages also runs the queue, so this catches a send that was only waiting
        // there.
        EXPECT_TRUE(messages().empty()) << "nothing is sent before Preview or Apply";

        settings.setBool(GlassesKey::isMainScreenVisible, false);
        model->editor().apply();
        EXPECT_EQ(messages(),
                  (Messages{{"SetLayout", std::string(c.preset)}, {"SetDisplayTransparent", "1"}}));
        // Unlike the preset editors, the game editor lowers the flag when it applies, since the
        // choice it guarded has now been sent.
        EXPECT_FALSE(flags->confirmForLeaving.get());
    }
    // Ratios the selector does not offer change nothing.
    model->chooseRatio(VirtualScreenRatios::w21h9);
    // The last case left 329 stored and the flag lowered, so a refused ratio that wrote either one
    // would show here.
    EXPECT_EQ(settings.intValue(GlassesKey::gameModeVirtualScreenRatio), 329);
    EXPECT_FALSE(flags->confirmForLeaving.get());
}

TEST_F(PresetEditorsTest, TheGameDialogsConfirmAppliesInFull) {
    auto model = game();
    flags->confirmForLeaving.set(true);
    model->editor().preview();
    // The game editor's confirm does all that its apply does: it sends the layout and the
    // visibility and lowers the leave flag.
    model->editor().confirmApply();
    EXPECT_EQ(messages(),
              (Messages{{"SetPreview", kGame32}, {"SetLayout", kGame32}, {"SetDisplayTransparent", "0"}}));
    EXPECT_FALSE(flags->confirmForLeaving.get());
    EXPECT_EQ(model->editor().confirmMessage(), "Apply Game Mode Layout?");
}

TEST_F(PresetEditorsTest, OnlyTheVirtualTileIsSelected) {
    auto model = game();
    EXPECT_FALSE(model->virtualTileSelected());
    model->clickVirtualTile();
    EXPECT_TRUE(model->virtualTileSelected());
    model->chooseRatio(VirtualScreenRatios::w16h9);
    EXPECT_TRUE(model->virtualTileSelected()) << "a ratio choice keeps the tile selected";
    // A second click on the selected tile clears the selection again.
    model->clickVirtualTile();
    EXPECT_FALSE(model->virtualTileSelected());
}

TEST(DisplaySettingsOpener, OpensThePaneOffTheMainQueueAndSendsNothing) {
    // Two separate queues let the test tell where the work runs; with a single queue, opening the
    // pane on the main one would look the same.
    auto background = std::make_shared<platform::ManualQueue>();
    auto mainQueue = std::make_shared<platform::ManualQueue>();
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    platform::RecordingDisplaySettingsPane pane;
    DisplaySettingsOpener opener(pane, background, mainQueue, logger);
    opener.openSettings();
    EXPECT_EQ(pane.openCount(), 0) << "starting the program blocks, so it waits for the background queue";
    background->runUntilIdle();
    mainQueue->runUntilIdle();
    EXPECT_EQ(pane.openCount(), 1);
    EXPECT_TRUE(logger->lines().empty());
}

TEST(DisplaySettingsOpener, AnUnknownDesktopIsLogged) {
    auto queue = std::make_shared<platform::ManualQueue>();
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    platform::RecordingDisplaySettingsPane pane(platform::DisplaySettingsPane::Result::unknownDesktop);
    // One queue serves both roles here, because only the outcome matters; running it until idle
    // also covers work that the first step posts on.
    DisplaySettingsOpener opener(pane, queue, queue, logger);
    opener.openSettings();
    queue->runUntilIdle();
    EXPECT_EQ(pane.openCount(), 1);
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Warning).size(), 1u);
}

}  // namespace
}  // namespace lumora::veyra
