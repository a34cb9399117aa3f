/*
 * Holds the screens of one custom layout while they are edited, in whole grid cells, and beside
 * them at most one proposed screen that has not joined the list. Screens come from the settings,
 * or start as the physical one alone; moves, deletes and commits change them, and a preview or an
 * apply encodes the whole list. updatePosition and moveProposal place a screen without testing the
 * spot, so the overlap checks have to be asked first. Display indices are renumbered by a delete,
 * whereas a screen's key stays the same while it is in the list.
 */
#include "model/custom_layout_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace lumora::veyra {

namespace {

struct RealRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

std::string rectText(const RealRect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
    return out.str();
}

RealRect realRect(const LayoutData& s) {
    return {static_cast<double>(s.X), static_cast<double>(s.Y), static_cast<double>(s.Width),
            static_cast<double>(s.Height)};
}

// The intersection's width and height; negative when the rectangles are apart.
RealRect intersection(const RealRect& a, const RealRect& b) {
    // Edges that touch give 0 and a gap gives a negative number: with one screen spanning 0 to 16,
    // a neighbour at 16 gives a width of 0 and one at 20 gives -4.
    const double x = std::max(a.x, b.x);
    const double y = std::max(a.y, b.y);
    return {x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}

// The half cell is kept: X 10 and Width 9 give 14.5.
double centreX(const LayoutData& s) { return static_cast<double>(s.X) + static_cast<double>(s.Width) * 0.5; }
double centreY(const LayoutData& s) { return static_cast<double>(s.Y) + static_cast<double>(s.Height) * 0.5; }

}  // namespace

// Decides whether a stored layout may replace the edited screens. An empty list passes, which lets
// loadCustomLayout go on to seed the physical screen.
bool isEditableLayout(const std::vector<LayoutData>& screens) {
    if (screens.empty()) {
        return true;
    }
    // The physical screen has to be first and numbered 1, because removeSelf numbers the other
    // screens by their position in the list.
    if (!screens.front().IsPhysicalDisplay || screens.front().DisplayIndex != 1) {
        return false;
    }
    // What the editor makes: one physical screen, the indices 1 to n, every screen inside the grid
    // (which also keeps the sums of positions and sizes far from overflowing) and none covering another.
    const auto count = static_cast<std::int64_t>(screens.size());
    // With n screens, indices that are all different and all within 1 to n leave no gap, so gaps
    // need no test of their own.
    std::set<std::int64_t> indices;
    for (std::size_t k = 0; k < screens.size(); ++k) {
        const LayoutData& screen = screens[k];
        if ((k > 0 && screen.IsPhysicalDisplay) || screen.DisplayIndex < 1 || screen.DisplayIndex > count ||
            !indices.insert(screen.DisplayIndex).second || screen.Width < 1 || screen.Height < 1 ||
            !insideGrid(screen)) {
            return false;
        }
        for (std::size_t other = 0; other < k; ++other) {
            if (screens[other].overlaps(screen)) {
                return false;
            }
        }
    }
    return true;
}

// Console, encoder and flags get defaults here and are used later without a test. Settings and
// channel get none and must be supplied; mainScreenSize may be left out.
CustomLayoutModel::CustomLayoutModel(int mode, CustomLayoutServices services,
                                     std::shared_ptr<LayoutEditorFlags> flags)
    : mode_(mode), services_(std::move(services)), flags_(std::move(flags)) {
    if (!services_.console) {
        services_.console = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    }
    if (!services_.encode) {
        services_.encode = [](const std::vector<LayoutData>& layout) -> std::optional<std::string> {
            return encodeLayout(layout);
        };
    }
    if (!flags_) {
        flags_ = std::make_shared<LayoutEditorFlags>();
    }
}

// Every mode other than 1 uses the second layout's key, for loading and for storing.
GlassesKey CustomLayoutModel::layoutKey() const {
    return mode_ == 1 ? GlassesKey::customerLayout1JsonString : GlassesKey::customerLayout2JsonString;
}

void CustomLayoutModel::writeConsole(const std::string& line) const { services_.console(line); }

void CustomLayoutModel::loadCustomLayout() {
    const auto decoded = decodeLayout(services_.settings->stringValue(layoutKey()));
    // A layout the editor could not keep whole (a moved physical screen, two screens of one index,
    // an empty rectangle) counts as one that does not decode.
    if (decoded && isEditableLayout(*decoded)) {
        setScreens(*decoded);
    }
    // If a reload meets a stored text that was refused, the screens already in memory stay; only
    // an empty model is seeded.
    if (screens_.empty()) {
        const auto size = services_.mainScreenSize ? services_.mainScreenSize() : std::nullopt;
        if (size && (size->width != 0 || size->height != 0)) {
            LayoutData physical;
            // The seeded screen takes 16 by 10 cells whatever the real size is; the real size is
            // kept only in HRes and VRes.
            physical.Width = 16;
            physical.Height = 10;
            physical.X = kCenterOffsetX;
            physical.Y = kCenterOffsetY;
            physical.DisplayIndex = 1;
            physical.HRes = static_cast<std::int64_t>(size->width);
            physical.VRes = static_cast<std::int64_t>(size->height);
            physical.Left = 0;
            physical.Top = 0;
            physical.DisplayID = 1;
            physical.IsPhysicalDisplay = true;
            append(physical);
        }
    }
    notify();
}

void CustomLayoutModel::toggleIdentify() {
    // The flag is flipped before the message is built, so the text follows the new state: the
    // timeout in seconds when turned on, "0" when turned off.
    flags_->identifyFunctionState.set(!flags_->identifyFunctionState.get());
    services_.channel->post("IdentityDisplay", flags_->identifyFunctionState.get()
                                                   ? std::to_string(kIdentifyTimeoutSeconds)
                                                   : "0");
}

// Sends the layout without storing it and leaves confirmForLeaving alone, so a preview does not
// count as a save. The clicked state lasts until confirmApply or cancelApply.
void CustomLayoutModel::previewCustomLayout() {
    if (const auto text = encoded()) {
        services_.channel->post("SetPreview", *text);
    }
    previewButtonClicked_ = true;
    notify();
}

void CustomLayoutModel::confirmApply() {
    previewButtonClicked_ = false;
    applyCustomLayout();
    notify();
}

// Nothing is posted here, and the edited screens stay as they are.
void CustomLayoutModel::cancelApply() {
    previewButtonClicked_ = false;
    notify();
}

bool CustomLayoutModel::applyCustomLayout() {
    // Encoded before anything else, so a failure neither sends nor stores a layout, and the
    // channel and the settings get the same text.
    const auto text = encoded();
    if (!text) {
        // The changes are still unsaved, so leaving the page must still ask.
        writeConsole("Failed to encode virtualScreens to JSON");
        return false;
    }
    services_.channel->post("SetLayout", *text);
    services_.settings->setString(layoutKey(), *text);
    flags_->confirmForLeaving.set(false);
    return true;
}

std::vector<LayoutData> CustomLayoutModel::virtualScreens() const {
    std::vector<LayoutData> list;
    list.reserve(screens_.size());
    for (const auto& screen : screens_) {
        list.push_back(screen.data);
    }
    return list;
}

// A position shifts when an earlier screen is deleted; the key finds the screen again, or none
// once it is gone.
std::optional<std::size_t> CustomLayoutModel::positionOfKey(std::uint64_t key) const {
    for (std::size_t k = 0; k < screens_.size(); ++k) {
        if (screens_[k].key == key) {
            return k;
        }
    }
    return std::nullopt;
}

void CustomLayoutModel::removeSelf(std::int64_t displayIndex) {
    const auto found = std::find_if(screens_.begin(), screens_.end(), [displayIndex](const EditedScreen& s) {
        return s.data.DisplayIndex == displayIndex;
    });
    if (found == screens_.end()) {
        writeConsole("Screen with ID " + std::to_string(displayIndex) + " not found.");
        markChanged();
        return;
    }
    // The physical screen cannot be deleted: updatePosition and checkOverlap measure from its
    // centre.
    if (found->data.IsPhysicalDisplay) {
        return;
    }
    // The proposal names its base by index: it follows the base's new number, or goes with it.
    std::optional<std::uint64_t> proposalBase;
    if (proposal_) {
        // Looked up before the erase, while pointers into the list still hold and the old index
        // still names the base. Its key then carries it through the renumbering.
        if (const EditedScreen* base = find(proposal_->DisplayIndex); base != nullptr && base != &*found) {
            proposalBase = base->key;
        } else {
            proposal_.reset();
        }
    }
    // In place and at once: an apply or preview right after a delete sends the whole layout.
    screens_.erase(found);
    // The selection is a position, so after the erase it could point at a different screen.
    clickedScreenIndex_.reset();
    for (std::size_t k = 0; k < screens_.size(); ++k) {
        // Closes the gap and leaves the physical screen's 1 alone: deleting 2 from 1, 2, 3, 4
        // leaves 1, 3, 4, which become 1, 2, 3.
        if (screens_[k].data.DisplayIndex != 1) {
            screens_[k].data.DisplayIndex = static_cast<std::int64_t>(k) + 1;
        }
        // An empty proposalBase equals no key, so the proposal is only touched when it is still
        // there.
        if (proposalBase == screens_[k].key) {
            proposal_->DisplayIndex = screens_[k].data.DisplayIndex;
        }
    }
    markChanged();
    notify();
}

// The displacement counts from the spot where this screen's centre lies on the physical screen's
// centre, not from its present place, so the same call made twice moves it once.
void CustomLayoutModel::updatePosition(std::int64_t displayIndex, double dx, double dy) {
    EditedScreen* entry = find(displayIndex);
    if (entry == nullptr) {
        writeConsole("Screen with ID " + std::to_string(displayIndex) + " not found.");
        return;
    }
    const LayoutData* main = physicalScreen();
    if (main == nullptr) {
        writeConsole("Main screen not found.");
        return;
    }
    LayoutData& s = entry->data;
    // The cast cuts off the fraction, as std::trunc does in checkOverlap. With the physical centre
    // at 48, a width of 9 and dx 10.2, 48 - 4.5 + 10.2 = 53.7 is stored as 53.
    s.X = static_cast<std::int64_t>(centreX(*main) - static_cast<double>(s.Width) * 0.5 + dx);
    s.Y = static_cast<std::int64_t>(centreY(*main) - static_cast<double>(s.Height) * 0.5 + dy);
    markChanged();
    notify();
}

// True means the spot cannot be taken, which is also the answer when there is no physical screen
// to measure from. The displacement has the same origin as in updatePosition.
bool CustomLayoutModel::checkOverlap(std::optional<std::int64_t> excluded, double dx, double dy, double w,
                                     double h) const {
    const LayoutData* main = physicalScreen();
    if (main == nullptr) {
        writeConsole("Main screen not found for overlap check.");
        return true;
    }
    const RealRect candidate{centreX(*main) - w * 0.5 + dx, centreY(*main) - h * 0.5 + dy, w, h};
    // Judged where the move would put it, truncated to cells: a screen left outside the grid could be
    // neither reached nor selected on the canvas, and its layout would not load again.
    const double left = std::trunc(candidate.x);
    const double top = std::trunc(candidate.y);
    // Written as a negated condition so that a NaN, which fails every comparison, also counts as
    // outside.
    if (!(left >= 0 && top >= 0 && left + w <= static_cast<double>(kGridMaxWidth) &&
          top + h <= static_cast<double>(kGridMaxHeight))) {
        writeConsole("[checkOverlap] Outside the grid: newRect=" + rectText(candidate));
        return true;
    }
    for (const auto& entry : screens_) {
        const LayoutData& s = entry.data;
        // A screen being moved would otherwise collide with its own present place.
        if (excluded && s.DisplayIndex == *excluded) {
            continue;
        }
        const RealRect common = intersection(candidate, realRect(s));
        // Only a real gap is skipped here. Screens that merely touch have a width or height of 0;
        // they are logged below but do not count as an overlap.
        if (common.w < 0 || common.h < 0) {
            continue;
        }
        writeConsole("[checkOverlap] Intersect with screen " + std::to_string(s.DisplayIndex) +
                     ": newRect=" + rectText(candidate) + ", screenRect=" + rectText(realRect(s)) +
                     ", intersection=" + rectText(common));
        if (common.w > 0 && common.h > 0) {
            writeConsole("[checkOverlap] Actual overlap detected with screen " +
                         std::to_string(s.DisplayIndex));
            return true;
        }
    }
    std::ostringstream line;
    line << "[checkOverlap] No overlap and in bounds: x=" << candidate.x << ", y=" << candidate.y
         << ", w=" << candidate.w << ", h=" << candidate.h;
    writeConsole(line.str());
    return false;
}

// One position is held at a time, so selecting a screen drops the earlier choice. Deselecting a
// screen that is not the selected one leaves the selection alone: with 3 selected, a deselect of 1
// keeps 3.
void CustomLayoutModel::setSelected(std::size_t position, bool selected) {
    if (selected) {
        clickedScreenIndex_ = position;
    } else if (clickedScreenIndex_ == position) {
        clickedScreenIndex_.reset();
    }
    notify();
}

void CustomLayoutModel::clearSelection() {
    clickedScreenIndex_.reset();
    notify();
}

bool CustomLayoutModel::isMainScreenVisible() const {
    return services_.settings->boolValue(GlassesKey::isMainScreenVisible);
}

void CustomLayoutModel::setMainScreenVisible(bool visible) {
    services_.settings->setBool(GlassesKey::isMainScreenVisible, visible);
    notify();
}

std::vector<AvailableSides> CustomLayoutModel::checkAvailableSides(std::int64_t displayIndex) const {
    return availableSides(virtualScreens(), displayIndex);
}

bool CustomLayoutModel::canPlaceRectangle(std::int64_t baseIndex, AvailableSides side, std::int64_t w,
                                          std::int64_t h) const {
    // The qualifier is needed because this method hides the free function of the same name.
    return veyra::canPlaceRectangle(virtualScreens(), baseIndex, side, w, h);
}

// A new proposal replaces one that was not committed; when none can be made, the earlier one
// stays.
void CustomLayoutModel::addNewWindow(AvailableSides side, std::int64_t w, std::int64_t h,
                                     std::int64_t baseIndex) {
    auto proposal = proposeScreen(virtualScreens(), side, w, h, baseIndex);
    if (!proposal) {
        return;
    }
    // Kept because changeRatio proposes again on this side without being told which it is.
    newSide_ = side;
    proposal_ = std::move(proposal);
    // Only this method raises the serial; a ratio change or a move leaves it, so it tells a new
    // proposal from an altered one.
    ++proposalSerial_;
    markChanged();
    notify();
}

// Builds the proposal afresh from the base screen and the remembered side, so any displacement
// added by moveProposal is lost.
void CustomLayoutModel::changeRatio(VirtualScreenRatios ratio, std::int64_t baseIndex) {
    auto proposal = proposeWithRatio(virtualScreens(), ratio, newSide_, baseIndex);
    if (!proposal) {
        writeConsole("Base screen with ID " + std::to_string(baseIndex) + " not found.");
        return;
    }
    proposal_ = std::move(proposal);
    markChanged();
    notify();
}

bool CustomLayoutModel::commitProposal() {
    if (!proposal_) {
        return false;
    }
    // A ratio change places the proposal without testing it, so the commit is where a screen that
    // covers another or leaves the grid is stopped.
    if (const auto refusal = proposalRefusal()) {
        writeConsole(*refusal + " Not added.");
        return false;
    }
    const auto layout = virtualScreens();
    LayoutData screen = *proposal_;
    // Until now the index named the base screen the proposal belongs to; the screen gets a number
    // of its own only when it joins the list.
    screen.DisplayIndex = lowestFreeIndex(layout);
    append(screen);
    proposal_.reset();
    markChanged();
    notify();
    return true;
}

// The grid is tested first, so a proposal that fails both tests reports the canvas. No proposal
// gives no refusal either, which is why commitProposal tests for that case itself.
std::optional<std::string> CustomLayoutModel::proposalRefusal() const {
    if (!proposal_) {
        return std::nullopt;
    }
    if (!insideGrid(*proposal_)) {
        return "The new screen does not fit inside the canvas.";
    }
    if (overlapsScreens(virtualScreens(), *proposal_, std::nullopt)) {
        return "The new screen overlaps another screen.";
    }
    return std::nullopt;
}

void CustomLayoutModel::discardProposal() {
    proposal_.reset();
    notify();
}

// The displacement is in whole cells from the proposal's present place, unlike the one
// checkOverlap takes. Without a proposal the answer is true, as for a spot that is taken.
bool CustomLayoutModel::checkProposalOverlap(std::int64_t dx, std::int64_t dy) const {
    if (!proposal_) {
        return true;
    }
    LayoutData moved = *proposal_;
    moved.X += dx;
    moved.Y += dy;
    return !insideGrid(moved) || overlapsScreens(virtualScreens(), moved, std::nullopt);
}

// Adds to the present place, so two calls move it twice, unlike updatePosition.
void CustomLayoutModel::moveProposal(std::int64_t dx, std::int64_t dy) {
    if (!proposal_) {
        return;
    }
    proposal_->X += dx;
    proposal_->Y += dy;
    markChanged();
    notify();
}

// The key counter is not set back, so a key taken before a reload matches no screen afterwards.
void CustomLayoutModel::setScreens(const std::vector<LayoutData>& screens) {
    screens_.clear();
    for (const auto& screen : screens) {
        append(screen);
    }
}

void CustomLayoutModel::append(LayoutData screen) { screens_.push_back({nextKey_++, std::move(screen)}); }

std::optional<std::string> CustomLayoutModel::encoded() const { return services_.encode(virtualScreens()); }

// This pointer, like the one from find, leads into the list and is good only until the next append
// or erase.
const LayoutData* CustomLayoutModel::physicalScreen() const {
    const auto found = std::find_if(screens_.begin(), screens_.end(),
                                    [](const EditedScreen& s) { return s.data.IsPhysicalDisplay; });
    return found == screens_.end() ? nullptr : &found->data;
}

CustomLayoutModel::EditedScreen* CustomLayoutModel::find(std::int64_t displayIndex) {
    const auto found = std::find_if(screens_.begin(), screens_.end(), [displayIndex](const EditedScreen& s) {
        return s.data.DisplayIndex == displayIndex;
    });
    return found == screens_.end() ? nullptr : &*found;
}

}  // namespace lumora::veyra
