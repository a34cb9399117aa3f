/*
 * Drives the layout editor's model without a window: tests edit screens on a cell grid, then
 * inspect the model, the stored layout text, the messages on a recording channel and the console
 * lines. A layout is loaded from settings, changed through moves, deletes or a pending proposal,
 * then previewed or applied, and a shared flag tells whether leaving needs a confirmation. Sends
 * go through a manual queue, which has to be drained before the bus is read. The last tests cover
 * the canvas arithmetic: pan limits, scroll thumbs, tile offsets and snapping.
 */
#include "model/custom_layout_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout_editor_fixture.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "model/layout_canvas.h"
#include "model/layout_presets.h"
#include "veyra_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;
using testing::RecordingBus;

using testing::kPhysical;
using testing::screen;

// Keeps the list's own order and does not sort, so comparisons check where a screen sits in the
// list as well as its number.
std::vector<std::int64_t> indices(const std::vector<LayoutData>& layout) {
    std::vector<std::int64_t> found;
    for (const auto& s : layout) found.push_back(s.DisplayIndex);
    return found;
}

// An editor over in-memory settings, a recording channel and a manual queue, on a 1728 x 1117 screen.
class CustomLayoutModelTest : public ::testing::Test {
protected:
    // The encoder is copied into the services here, so a test that replaces encode must do so
    // before calling this. Left empty, it makes the model send the same text as encodeLayout. The
    // flags object is shared with the fixture, which lets tests set it by hand and see the model's
    // changes.
    std::unique_ptr<CustomLayoutModel> makeModel(int mode = 1) {
        CustomLayoutServices services;
        services.settings = &settings;
        services.channel = &channel;
        services.mainQueue = queue;
        // Reads mainScreen when the model asks, not when it is built, so the fixture must outlive
        // the model and a later reset is seen.
        services.mainScreenSize = [this] { return mainScreen; };
        services.console = [this](const std::string& line) { console.push_back(line); };
        services.encode = encode;
        return std::make_unique<CustomLayoutModel>(mode, std::move(services), flags);
    }
    // Goes through the stored text, so the layout has to survive decoding and the editor's rules
    // before a test sees it; a broken one is replaced by the default. Mode 1 uses the first key
    // and any other mode the second.
    std::unique_ptr<CustomLayoutModel> modelWith(const std::vector<LayoutData>& layout, int mode = 1) {
        settings.setString(
            mode == 1 ? GlassesKey::customerLayout1JsonString : GlassesKey::customerLayout2JsonString,
            encodeLayout(layout));
        auto model = makeModel(mode);
        model->loadCustomLayout();
        return model;
    }
    // Drains the queue first because the channel is built on it and a send may still be waiting
    // there. The result covers the whole test so far, not just the sends since the last call.
    std::vector<Message> messages() {
        queue->runUntilIdle();
        return bus->messages();
    }
    bool consoleHas(const std::string& text) const {
        for (const auto& line : console) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The order of these members matters: settings takes defaults and queue, and channel takes bus
    // and queue, so those must be built first and destroyed last.
    platform::MemoryUserDefaults defaults;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    GlassesSettings settings{defaults, queue};
    std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
    VeyraIPC channel{bus, queue};
    std::shared_ptr<LayoutEditorFlags> flags = std::make_shared<LayoutEditorFlags>();
    // The fraction in the height is deliberate input for the default screen, whose VRes must come
    // out as 1117, cut off and not rounded to 1118.
    std::optional<ScreenSize> mainScreen = ScreenSize{1728, 1117.7};
    std::function<std::optional<std::string>(const std::vector<LayoutData>&)> encode;
    std::vector<std::string> console;
};

TEST_F(CustomLayoutModelTest, FirstUseGivesThePhysicalScreenWithTheMainScreenSize) {
    auto model = makeModel();
    model->loadCustomLayout();
    ASSERT_EQ(model->screenCount(), 1u);
    const LayoutData& physical = model->screen(0);
    // The default tile covers columns 59 to 74 and rows 23 to 32, which puts its centre at (67,
    // 28). The move and overlap tests below measure their offsets from that point.
    EXPECT_EQ(physical.X, 59);
    EXPECT_EQ(physical.Y, 23);
    EXPECT_EQ(physical.Width, 16);
    EXPECT_EQ(physical.Height, 10);
    EXPECT_EQ(physical.HRes, 1728);
    EXPECT_EQ(physical.VRes, 1117);
    EXPECT_EQ(physical.DisplayID, 1);
    EXPECT_TRUE(physical.IsPhysicalDisplay);

    // Without a main screen size there is nothing to build the default tile from, so the list
    // stays empty instead of getting a tile of size zero.
    mainScreen.reset();
    auto noScreen = makeModel(2);
    noScreen->loadCustomLayout();
    EXPECT_EQ(noScreen->screenCount(), 0u);
}

TEST_F(CustomLayoutModelTest, StoredLayoutsThatBreakTheEditorsRulesAreIgnored) {
    // One broken rule is enough to drop the whole layout; no screens are rescued from it. The grid
    // these cases imply has 133 columns and 58 rows: a 16 x 9 screen at column 120 would end at
    // 136, and one at row 50 would end at 59. The INT64_MAX cases need bounds checks that do not
    // first add position and size, since that signed sum would overflow.
    const std::vector<std::vector<LayoutData>> broken{
        {screen(2, 0, 0, 16, 9), kPhysical},                           // physical screen not first
        {screen(1, 59, 23, 16, 10), screen(1, 0, 0, 16, 9)},           // two entries of index 1
        {kPhysical, screen(2, 0, 0, 16, 9), screen(2, 30, 0, 16, 9)},  // index 2 twice
        {kPhysical, screen(2, 0, 0, 0, 9)},                            // an empty rectangle
        {kPhysical, screen(2, INT64_MAX, 0, 16, 9)},                   // a position whose sums overflow
        {kPhysical, screen(2, 0, 0, 16, INT64_MAX)},                   // a size whose sums overflow
        {kPhysical, screen(2, 0, 0, 16, 9), screen(3, 10, 5, 16, 9)},  // two virtual screens overlap
        {kPhysical, screen(2, 60, 25, 16, 9)},                         // one covers the physical screen
        {kPhysical, screen(2, -48592, -24254, 16, 9)},                 // far beyond the canvas
        {kPhysical, screen(2, 120, 0, 16, 9)},                         // past the last column
        {kPhysical, screen(2, 0, 50, 16, 9)},                          // past the last row
        {kPhysical, screen(2, 0, 0, 1'000'000, 1'000'000)},            // larger than the grid
        {kPhysical, screen(2, 0, 0, 16, 9, true)},                     // a second physical screen
        {kPhysical, screen(0, 0, 0, 16, 9)},                           // index 0
        {kPhysical, screen(-5, 0, 0, 16, 9)},                          // a negative index
        {kPhysical, screen(3, 0, 0, 16, 9)},                           // a gap: no screen 2
    };
    for (const auto& layout : broken) {
        auto model = modelWith(layout);
        ASSERT_EQ(model->screenCount(), 1u);
        EXPECT_EQ(model->screen(0).HRes, 1728);  // the default physical screen, not the stored one
    }
    settings.setString(GlassesKey::customerLayout1JsonString, "not json");
    auto garbage = makeModel();
    garbage->loadCustomLayout();
    EXPECT_EQ(garbage->screenCount(), 1u);

    auto work = makeModel();
    // Stored after the model was made but before the load, so the text is read by loadCustomLayout
    // and not by the constructor.
    settings.setString(GlassesKey::customerLayout1JsonString, std::string(workLayoutPreset));
    work->loadCustomLayout();
    EXPECT_EQ(indices(work->virtualScreens()), (std::vector<std::int64_t>{1, 2, 3}));

    // What the editor itself makes loads as it was stored: screens touching along edges and the
    // grid's edges, in any order of indices.
    const std::vector<LayoutData> edges{kPhysical, screen(3, 0, 0, 16, 9), screen(2, 117, 49, 16, 9),
                                        screen(4, 43, 23, 16, 9)};
    // Screen 2 ends at 117 + 16 = 133 and 49 + 9 = 58, exactly on the grid's limits, and screen 4
    // ends at column 59, where the physical screen begins. The indices come back as 1, 3, 2, 4
    // because loading does not sort them; the numbers only have to be free of gaps and duplicates.
    EXPECT_EQ(indices(modelWith(edges)->virtualScreens()), (std::vector<std::int64_t>{1, 3, 2, 4}));
}

TEST_F(CustomLayoutModelTest, IdentifySendsTenThenZero) {
    auto model = makeModel();
    model->toggleIdentify();
    EXPECT_TRUE(flags->identifyFunctionState.get());
    model->toggleIdentify();
    EXPECT_FALSE(flags->identifyFunctionState.get());
    EXPECT_EQ(messages(), (std::vector<Message>{{"IdentityDisplay", "10"}, {"IdentityDisplay", "0"}}));
}

TEST_F(CustomLayoutModelTest, PreviewThenCancelSendsOnlyThePreview) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9)});
    // Raised by hand so that the last check can show that neither a preview nor a cancel clears
    // it; only a successful apply does.
    flags->confirmForLeaving.set(true);
    model->previewCustomLayout();
    EXPECT_TRUE(model->previewButtonClicked());
    model->cancelApply();
    EXPECT_FALSE(model->previewButtonClicked());
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "SetPreview");
    // The preview carries the full list, physical screen included, in the same encoding as the
    // stored text. A cancel sends no message to take the preview back.
    EXPECT_EQ(sent[0].second, encodeLayout(model->virtualScreens()));
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout1JsonString),
              encodeLayout({kPhysical, screen(2, 43, 23, 16, 9)}));
    EXPECT_TRUE(flags->confirmForLeaving.get());
}

TEST_F(CustomLayoutModelTest, PreviewThenConfirmSendsAndStoresTheSameText) {
    auto model = makeModel(2);
    model->loadCustomLayout();
    // Starts a proposal on the left of screen 1, which joins the list only at the commit. The
    // preview that follows must therefore come after commitProposal for the new screen to be part
    // of it.
    model->addNewWindow(AvailableSides::left, 16, 9, 1);
    ASSERT_TRUE(model->commitProposal());
    EXPECT_TRUE(flags->confirmForLeaving.get());
    model->previewCustomLayout();
    model->confirmApply();
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "SetPreview");
    EXPECT_EQ(sent[1].first, "SetLayout");
    // Both messages and the stored text must be identical, so what is confirmed is exactly what
    // was previewed.
    EXPECT_EQ(sent[0].second, sent[1].second);
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout2JsonString), sent[1].second);
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout1JsonString), "");  // mode 2 writes key 2 only
    EXPECT_FALSE(flags->confirmForLeaving.get());
    EXPECT_FALSE(model->previewButtonClicked());
}

TEST_F(CustomLayoutModelTest, AFailedApplyKeepsTheChangesFlagged) {
    // Must be set before makeModel, which hands the model its own copy of the function.
    encode = [](const std::vector<LayoutData>&) -> std::optional<std::string> { return std::nullopt; };
    auto model = makeModel();
    model->loadCustomLayout();
    flags->confirmForLeaving.set(true);
    // A failed encoding stops the apply before anything is sent or stored, and the flag stays up
    // because the changes are still unsaved.
    EXPECT_FALSE(model->applyCustomLayout());
    EXPECT_TRUE(flags->confirmForLeaving.get());
    EXPECT_TRUE(consoleHas("Failed to encode virtualScreens to JSON"));
    model->previewCustomLayout();  // nothing to send, the dialog still opens
    EXPECT_TRUE(model->previewButtonClicked());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout1JsonString), "");
}

// Indices above the deleted one move down by one and list positions close up: deleting 3 from 1,
// 2, 3, 4 turns the old 4 into 3. Index 1 is the physical screen and cannot be deleted, so that
// case leaves the list and the flag as they were.
TEST_F(CustomLayoutModelTest, DeletingRenumbersInPlace) {
    struct Case {
        std::vector<std::int64_t> before;
        std::int64_t deleted;
        std::vector<std::int64_t> after;
    };
    const Case cases[] = {{{1, 2, 3}, 2, {1, 2}}, {{1, 2, 3, 4}, 3, {1, 2, 3}}, {{1, 2, 3}, 1, {1, 2, 3}}};
    for (const auto& c : cases) {
        std::vector<LayoutData> layout{kPhysical};
        for (std::size_t i = 1; i < c.before.size(); ++i) {
            // Gives columns 0, 17 and 34 for i = 1, 2 and 3, so the 16-wide screens stand one
            // column apart. Their rows 0 to 8 stay clear of the physical screen, which begins at
            // row 23, and the layout passes the load rules.
            layout.push_back(screen(c.before[i], static_cast<std::int64_t>(i) * 17 - 17, 0, 16, 9));
        }
        flags->confirmForLeaving.set(false);
        auto model = modelWith(layout);
        // No case deletes the last entry, so this key must still belong to the last entry
        // afterwards. A key that followed the index would change with the renumbering.
        const auto keyOfLast = model->screenKey(model->screenCount() - 1);
        model->removeSelf(c.deleted);
        EXPECT_EQ(indices(model->virtualScreens()), c.after) << "deleting " << c.deleted;
        EXPECT_EQ(model->screenKey(model->screenCount() - 1), keyOfLast);  // same entry, new number
        EXPECT_EQ(flags->confirmForLeaving.get(), c.deleted != 1);
    }
    auto model = modelWith({kPhysical});
    // The last case above left the flag false, so the check below shows that a delete with an
    // unknown index raises it too, although no screen is removed.
    model->removeSelf(9);
    EXPECT_TRUE(consoleHas("Screen with ID 9 not found."));
    EXPECT_TRUE(flags->confirmForLeaving.get());
}

TEST_F(CustomLayoutModelTest, ApplyRightAfterADeleteStoresTheWholeLayout) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9), screen(3, 75, 23, 16, 9)});
    model->removeSelf(2);
    ASSERT_TRUE(model->applyCustomLayout());
    // Decodes what was really stored, to prove that the apply did not work from a list taken
    // before the delete. The screen at column 75 had index 3 and must now be stored as 2, with the
    // physical screen still in front.
    const auto stored = decodeLayout(settings.stringValue(GlassesKey::customerLayout1JsonString));
    ASSERT_TRUE(stored);
    EXPECT_EQ(indices(*stored), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(stored->back().X, 75);
    EXPECT_EQ(messages().back(), (Message{"SetLayout", encodeLayout(*stored)}));
}

TEST_F(CustomLayoutModelTest, MovesAreRelativeToThePhysicalScreensCentre) {
    auto model = modelWith({kPhysical, screen(2, 80, 23, 16, 9)});
    flags->confirmForLeaving.set(false);
    // The offset counts from the physical screen's centre, not from where the tile was: the old
    // column 80 plays no part in the result. The half row left by a 9-row tile is cut off, so 23.5
    // becomes 23.
    model->updatePosition(2, -16, 0);
    EXPECT_EQ(model->screen(1).X, 43);  // trunc(8 + 59 - 8 - 16)
    EXPECT_EQ(model->screen(1).Y, 23);  // trunc(5 + 23 - 4.5)
    EXPECT_TRUE(flags->confirmForLeaving.get());

    flags->confirmForLeaving.set(false);
    model->updatePosition(1, 0, 0);  // the physical screen's tile never moves, yet it reports
    EXPECT_EQ((std::pair{model->screen(0).X, model->screen(0).Y}),
              (std::pair<std::int64_t, std::int64_t>{59, 23}));
    EXPECT_TRUE(flags->confirmForLeaving.get());

    model->updatePosition(8, 1, 1);
    EXPECT_TRUE(consoleHas("Screen with ID 8 not found."));
}

TEST_F(CustomLayoutModelTest, OverlapAcceptsTouchingEdgesAndRefusesOneCell) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9)});
    // Screen 3 (16 x 9) dropped to the right of the physical screen: edge contact, then one cell in.
    EXPECT_FALSE(model->checkOverlap(3, 16, -0.5, 16, 9));
    // An offset of 15 puts the left edge at 67 - 8 + 15 = 74, while the physical screen reaches up
    // to 75, so one column is shared. With 16 the edge lies at 75 and the two only touch. The -0.5
    // cancels the half row, which puts the top at row 23.
    EXPECT_TRUE(model->checkOverlap(3, 15, -0.5, 16, 9));
    EXPECT_TRUE(consoleHas("[checkOverlap] Actual overlap detected with screen 1"));
    // A screen is left out of its own test.
    EXPECT_FALSE(model->checkOverlap(2, -16, -0.5, 16, 9));
    // The same place as in the line before, but with no index to leave out, so screen 2 itself is
    // found there.
    EXPECT_TRUE(model->checkOverlap(std::nullopt, -16, -0.5, 16, 9));
    EXPECT_TRUE(consoleHas("[checkOverlap] No overlap and in bounds: x="));
}

TEST_F(CustomLayoutModelTest, ADropThatLeavesTheGridIsRefusedLikeAnOverlap) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9)});
    // Offsets from the physical screen's centre (67, 28) of a 16 x 9 screen, whose top-left cell is
    // then (59 + dx, 23.5 + dy) before the move truncates it.
    struct Case {
        double dx, dy;
        bool refused;
    };
    // The grid test applies to the cell after truncation, which is why a half row can pass. For
    // the bottom case, 23.5 + 27 = 50.5 becomes row 50, and 50 + 9 = 59 exceeds the 58 rows. NaN
    // has to be refused explicitly in effect, because comparisons with it are false and a plain
    // overlap test would let it through.
    const Case cases[] = {
        {-59, -23, false},        // the top-left corner of the grid
        {58, 26, false},          // the bottom-right corner: (117, 49.5) truncates to row 49
        {-60, 0, true},           // one column before the first
        {0, -25, true},           // row -1.5 truncates to -1
        {59, 0, true},            // one column past the last
        {0, 27, true},            // one row past the last
        {-3239, -1617, true},     // the lost tile's drop: far beyond the canvas
        {std::nan(""), 0, true},  // no place at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model->checkOverlap(2, c.dx, c.dy, 16, 9), c.refused) << c.dx << ", " << c.dy;
    }
    // The proposal's drag is held to the grid too: it starts at (27, 23) against screen 2's left.
    model->addNewWindow(AvailableSides::left, 16, 9, 2);
    // These offsets count from the proposal's own place, unlike those of checkOverlap. From (27,
    // 23), the move (-27, -23) ends in the corner (0, 0), -28 ends at column -1, and 27 rows down
    // gives row 50, whose 9 rows run past the grid.
    EXPECT_FALSE(model->checkProposalOverlap(-27, -23));
    EXPECT_TRUE(model->checkProposalOverlap(-28, 0));
    EXPECT_TRUE(model->checkProposalOverlap(0, 27));
}

TEST_F(CustomLayoutModelTest, ProposalCommitAndDiscard) {
    auto model = modelWith({kPhysical, screen(3, 0, 0, 16, 9), screen(2, 20, 0, 16, 9)});
    flags->confirmForLeaving.set(false);
    model->addNewWindow(AvailableSides::right, 16, 9, 1);
    EXPECT_TRUE(flags->confirmForLeaving.get());
    EXPECT_EQ(model->newSide(), AvailableSides::right);
    ASSERT_TRUE(model->commitProposal());
    // The new screen takes the next free number, 4, and goes to the end of the list; the existing
    // order 1, 3, 2 is not tidied up.
    EXPECT_EQ(indices(model->virtualScreens()), (std::vector<std::int64_t>{1, 3, 2, 4}));
    EXPECT_FALSE(model->toBeAddedVirtualScreen());

    flags->confirmForLeaving.set(false);
    model->addNewWindow(AvailableSides::bottom, 16, 9, 1);
    model->discardProposal();
    EXPECT_FALSE(model->toBeAddedVirtualScreen());
    EXPECT_TRUE(flags->confirmForLeaving.get());  // set by the proposal; discarding leaves it
    EXPECT_EQ(model->screenCount(), 4u);
}

TEST_F(CustomLayoutModelTest, ADeleteRenumbersTheProposalsBaseOrDropsTheProposal) {
    const std::vector<LayoutData> layout{kPhysical, screen(2, 0, 0, 16, 9), screen(3, 20, 0, 16, 9),
                                         screen(4, 40, 0, 16, 9)};
    auto model = modelWith(layout);
    model->addNewWindow(AvailableSides::bottom, 16, 9, 4);
    // A copy taken before the delete, so that the comparison below proves that only the base index
    // changed and the proposal's place and size did not.
    auto expected = *model->toBeAddedVirtualScreen();
    model->removeSelf(2);  // 3 and 4 become 2 and 3: the proposal's base is now 3
    expected.DisplayIndex = 3;
    EXPECT_EQ(model->toBeAddedVirtualScreen(), expected);
    // The base must be named by its new number, 3. With the old number 4 there would be no such
    // screen after the delete.
    model->changeRatio(VirtualScreenRatios::w21h9, 3);
    EXPECT_FALSE(consoleHas("not found"));
    EXPECT_EQ(model->toBeAddedVirtualScreen()->Width, 21);

    // A delete of the base itself takes the proposal with it.
    auto other = modelWith(layout);
    other->addNewWindow(AvailableSides::bottom, 16, 9, 3);
    other->removeSelf(3);
    EXPECT_FALSE(other->toBeAddedVirtualScreen());
    // A proposal beside the physical screen keeps its base.
    other->addNewWindow(AvailableSides::right, 16, 9, 1);
    // Index 1 lies below the deleted number, so nothing shifts for this proposal.
    other->removeSelf(2);
    ASSERT_TRUE(other->toBeAddedVirtualScreen());
    EXPECT_EQ(other->toBeAddedVirtualScreen()->DisplayIndex, 1);
}

TEST_F(CustomLayoutModelTest, AnOverlappingOrOffGridRatioChangeIsNotCommitted) {
    // A neighbour above-left leaves room for 16:9 on the left but not for 48:9.
    auto model = modelWith({kPhysical, screen(2, 10, 24, 16, 9)});
    model->addNewWindow(AvailableSides::left, 16, 9, 1);
    // Set against the physical screen's left edge at column 59, a 48-wide proposal begins at
    // column 11. Screen 2 covers columns 10 to 25, so the two overlap, while a 16-wide one begins
    // at 43 and is clear.
    model->changeRatio(VirtualScreenRatios::w48h9, 1);
    EXPECT_FALSE(model->commitProposal());
    EXPECT_EQ(model->screenCount(), 2u);
    EXPECT_TRUE(model->toBeAddedVirtualScreen());  // kept, so another ratio can be chosen

    model->changeRatio(VirtualScreenRatios::w16h9, 1);
    EXPECT_TRUE(model->commitProposal());
    EXPECT_EQ(indices(model->virtualScreens()), (std::vector<std::int64_t>{1, 2, 3}));

    model->addNewWindow(AvailableSides::top, 16, 9, 1);
    model->changeRatio(VirtualScreenRatios::w16h32, 1);  // 32 rows above row 23 start above the grid
    // changeRatio lets the proposal lie outside the grid, here with its top at 23 - 32 = -9. The
    // refusal comes at commitProposal, so callers must check its result before counting on a new
    // screen.
    EXPECT_LT(model->toBeAddedVirtualScreen()->Y, 0);
    EXPECT_FALSE(model->commitProposal());
    EXPECT_EQ(model->screenCount(), 3u);
}

TEST_F(CustomLayoutModelTest, DraggingAProposalLeavesItsBaseWhereItWas) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9)});
    model->addNewWindow(AvailableSides::left, 16, 9, 2);  // proposal at (27, 23), carrying index 2
    // One column to the right makes the proposal reach column 44, past screen 2's left edge at 43.
    // Moving down instead keeps the two edges in contact, which is allowed.
    EXPECT_TRUE(model->checkProposalOverlap(1, 0));       // onto screen 2
    EXPECT_FALSE(model->checkProposalOverlap(0, 10));
    // Until the commit the proposal carries its base's index, 2, so it needs a move of its own:
    // looking the index up in the list would shift screen 2 instead.
    model->moveProposal(0, 10);
    EXPECT_EQ(model->screen(1).X, 43);
    EXPECT_EQ(model->screen(1).Y, 23);
    EXPECT_EQ(model->toBeAddedVirtualScreen()->X, 27);
    EXPECT_EQ(model->toBeAddedVirtualScreen()->Y, 33);
    ASSERT_TRUE(model->commitProposal());
    // The argument is a list position, so 2 means the third entry, the one just committed.
    EXPECT_EQ(model->screen(2).Y, 33);
}

// Selection holds at most one list position, not a display index. Selecting another tile replaces
// it, and a false counts only for the tile that is selected now, so late deselects from other
// tiles do no harm.
TEST_F(CustomLayoutModelTest, SelectionIsOnePosition) {
    auto model = modelWith({kPhysical, screen(2, 43, 23, 16, 9)});
    model->setSelected(1, true);
    EXPECT_TRUE(model->isSelected(1));
    model->setSelected(0, false);  // another tile's false leaves the selection
    EXPECT_TRUE(model->isSelected(1));
    model->setSelected(0, true);
    EXPECT_FALSE(model->isSelected(1));
    model->clearSelection();
    EXPECT_FALSE(model->clickedScreenIndex());
}

TEST(CanvasPan, ClampsAndMirrorsTheThumbs) {
    CanvasPan pan;
    pan.endCanvasDrag({600, 0});
    // The drag of 600 is held at the pan limit of 513.5. The thumb moves the opposite way and
    // stands at its own limit, since panning the canvas right shows what lies on the left.
    EXPECT_DOUBLE_EQ(pan.panOffset().width, 513.5);
    EXPECT_DOUBLE_EQ(pan.horizontalThumb(), -419.5);

    CanvasPan vertical;
    vertical.dragVerticalThumb(147.5);
    EXPECT_TRUE(vertical.verticalPressed());
    vertical.endVerticalThumb(147.5);
    // The full thumb travel of 147.5 maps to the full vertical pan of 223 with the sign turned
    // round. Ending the drag also clears the hover and pressed states.
    EXPECT_DOUBLE_EQ(vertical.panOffset().height, -223);
    EXPECT_FALSE(vertical.verticalHover());
    EXPECT_FALSE(vertical.verticalPressed());
    // A canvas drag afterwards goes on from the thumb's place.
    vertical.dragCanvas({0, 100});
    EXPECT_DOUBLE_EQ(vertical.panOffset().height, -123);
    // The pan is now -223 + 100 = -123, and the thumb stands at the same share of its travel: 123
    // / 223 of 147.5, about 81.4.
    EXPECT_DOUBLE_EQ(vertical.verticalThumb(), 123.0 / 223 * 147.5);
}

TEST(CanvasPan, TileOffsetsAndCellSnap) {
    const auto work = decodeLayout(std::string(workLayoutPreset));
    ASSERT_TRUE(work);
    // Offsets run from centre to centre in points, with 15 points to a cell: -255 is 17 columns to
    // the left and -7.5 is half a row up.
    EXPECT_EQ(tileOffset((*work)[1], (*work)[0]), (CanvasOffset{-255, -7.5}));
    EXPECT_EQ(tileOffset((*work)[0], (*work)[0]), (CanvasOffset{0, 0}));
    // Half a cell is enough to move on, and it rounds away from zero on both sides, so 7.5 and
    // -7.5 give 15 and -15 while 7.4 stays at 0.
    EXPECT_DOUBLE_EQ(snapToCell(7.5), 15);
    EXPECT_DOUBLE_EQ(snapToCell(7.4), 0);
    EXPECT_DOUBLE_EQ(snapToCell(-7.5), -15);
}

}  // namespace
}  // namespace lumora::veyra
