#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "model/glasses_settings.h"
#include "model/layout_data.h"
#include "model/layout_mode.h"
#include "model/side_placement.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// The two flags the Virtual Screen Setting page shares with the editor it shows.
struct LayoutEditorFlags {
    sdk::Published<bool> identifyFunctionState{false};
    sdk::Published<bool> confirmForLeaving{false};  // unapplied changes: the page asks before leaving
};

// A size in points.
struct ScreenSize {
    double width = 0;
    double height = 0;
};

// What the custom layout editor reaches outside itself, so that tests hand in their own.
struct CustomLayoutServices {
    GlassesSettings* settings = nullptr;
    VeyraIPC* channel = nullptr;
    // Runs the apply dialog's time-out.
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    // The main screen's size; none without a main screen.
    std::function<std::optional<ScreenSize>()> mainScreenSize;
    // A diagnostic line; the default writes it to the standard output.
    std::function<void(const std::string&)> console;
    // The layout's stored and sent text; none when it cannot be made. The default is encodeLayout.
    std::function<std::optional<std::string>(const std::vector<LayoutData>&)> encode;
};

// The state and actions of a custom layout editor: the layout being edited (physical screen first,
// index 1), the proposal of a new screen, the selection, identification, preview and apply. Main
// thread only; `observe` runs after every change of the layout, proposal, selection or dialog.
class CustomLayoutModel {
public:
    static constexpr std::int64_t kCenterOffsetX = 59;
    static constexpr std::int64_t kCenterOffsetY = 23;
    static constexpr int kIdentifyTimeoutSeconds = 10;
    static constexpr double kApplyDialogTimeoutSeconds = 5;

    // `mode` 1 edits custom layout 1, any other value custom layout 2.
    CustomLayoutModel(int mode, CustomLayoutServices services, std::shared_ptr<LayoutEditorFlags> flags);

    int mode() const { return mode_; }
    GlassesKey layoutKey() const;
    LayoutEditorFlags& flags() const { return *flags_; }
    platform::DispatchQueue& mainQueue() const { return *services_.mainQueue; }
    void writeConsole(const std::string& line) const;

    // The stored layout of the mode; one that does not decode or breaks the editor's invariants
    // leaves the layout as it is, and an empty layout becomes the default physical screen.
    void loadCustomLayout();
    void toggleIdentify();
    // Sends the layout with "SetPreview" and opens the apply dialog.
    void previewCustomLayout();
    // The apply dialog's two answers; the time-out is a cancel.
    void confirmApply();
    void cancelApply();
    bool previewButtonClicked() const { return previewButtonClicked_; }
    // Sends the layout with "SetLayout" and stores it under the mode's key; false when it cannot be
    // encoded, which leaves the unsaved changes flagged.
    bool applyCustomLayout();

    // The layout being edited and a stable key per entry, so views keep their tiles across a delete.
    std::vector<LayoutData> virtualScreens() const;
    std::size_t screenCount() const { return screens_.size(); }
    const LayoutData& screen(std::size_t position) const { return screens_.at(position).data; }
    std::uint64_t screenKey(std::size_t position) const { return screens_.at(position).key; }
    std::optional<std::size_t> positionOfKey(std::uint64_t key) const;

    // Deletes a virtual screen and numbers the rest 2, 3, ... in list order; the physical screen stays.
    // A proposal against the deleted screen goes with it; one against another screen follows its number.
    void removeSelf(std::int64_t displayIndex);
    // Moves a screen so that its centre lies (dx, dy) cells from the physical screen's centre.
    void updatePosition(std::int64_t displayIndex, double dx, double dy);
    // Whether a drop of a w x h rectangle centred (dx, dy) cells from the physical screen's centre is
    // refused: it would overlap an entry other than `excluded` (edges may touch) or leave the grid.
    bool checkOverlap(std::optional<std::int64_t> excluded, double dx, double dy, double w, double h) const;

    std::optional<std::size_t> clickedScreenIndex() const { return clickedScreenIndex_; }
    // The selection binding of the tile at `position`.
    bool isSelected(std::size_t position) const { return clickedScreenIndex_ == position; }
    void setSelected(std::size_t position, bool selected);
    void clearSelection();

    // "isMainScreenVisible", which the physical screen's tile switches (and tells the host itself).
    bool isMainScreenVisible() const;
    void setMainScreenVisible(bool visible);

    // Side placement of a new screen.
    std::vector<AvailableSides> checkAvailableSides(std::int64_t displayIndex) const;
    bool canPlaceRectangle(std::int64_t baseIndex, AvailableSides side, std::int64_t w, std::int64_t h) const;
    void addNewWindow(AvailableSides side, std::int64_t w, std::int64_t h, std::int64_t baseIndex);
    void changeRatio(VirtualScreenRatios ratio, std::int64_t baseIndex);
    // Gives the proposal the lowest free index and appends it; refused, keeping the proposal, when
    // it overlaps a screen or leaves the grid.
    bool commitProposal();
    // Why the proposal cannot be committed where it is now, in words for the user; none when it can.
    std::optional<std::string> proposalRefusal() const;
    void discardProposal();
    // The proposal moved by whole cells: whether that place overlaps a screen or leaves the grid, and
    // the move itself.
    // Its base screen stays where it is.
    bool checkProposalOverlap(std::int64_t dx, std::int64_t dy) const;
    void moveProposal(std::int64_t dx, std::int64_t dy);

    const std::optional<LayoutData>& toBeAddedVirtualScreen() const { return proposal_; }
    // Changes with each new proposal from an add button, not with its ratio changes or moves.
    std::uint64_t proposalSerial() const { return proposalSerial_; }
    AvailableSides newSide() const { return newSide_; }

    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    struct EditedScreen {
        std::uint64_t key;
        LayoutData data;
    };

    void setScreens(const std::vector<LayoutData>& screens);
    void append(LayoutData screen);
    std::optional<std::string> encoded() const;
    const LayoutData* physicalScreen() const;
    EditedScreen* find(std::int64_t displayIndex);
    void markChanged() { flags_->confirmForLeaving.set(true); }
    void notify() { changed_.emit(); }

    int mode_;
    CustomLayoutServices services_;
    std::shared_ptr<LayoutEditorFlags> flags_;
    std::vector<EditedScreen> screens_;
    std::uint64_t nextKey_ = 1;
    std::optional<LayoutData> proposal_;
    std::uint64_t proposalSerial_ = 0;
    AvailableSides newSide_ = AvailableSides::left;
    std::optional<std::size_t> clickedScreenIndex_;
    bool previewButtonClicked_ = false;
    sdk::Signal<> changed_;
};

// True when a stored layout keeps the editor's invariants: empty, or the physical screen first with
// index 1 and no other physical screen, the indices 1 to n each once, every screen at least one cell
// and inside the grid, and no two screens sharing a cell.
bool isEditableLayout(const std::vector<LayoutData>& screens);

}  // namespace lumora::veyra
