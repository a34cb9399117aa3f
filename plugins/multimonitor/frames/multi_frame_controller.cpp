/*
 * Turns a left-button drag of a window into a move of that window to a layout's frame. A press
 * records the front application and lists the screens; a drag that finds the window moved at an
 * unchanged size opens the overlay, later drags highlight the target under the pointer, and the
 * release acts on it. Hover and release share one decision (actingTarget) and one dispatch
 * (triggerTarget), told apart by isMouseEventDragged_ and isMouseEventUp_. The screen list and
 * primaryHeight_ are read at the press and stay until the next one, so a press must come first.
 */
#include "frames/multi_frame_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumora::multimonitor {

namespace {

// The distance a press must travel to be a drag, as the desktop toolkits count it by default.
constexpr double kDragDistance = 10;

// The preview and screen-number windows' sizes.
constexpr double kScreenIDWidth = 394;
constexpr double kScreenIDHeight = 269;
// Distance from the left and bottom edges of the work area; showScreenIDWindow adds it in the
// bottom-up form.
constexpr double kScreenIDInset = 30;

// "120.0" for whole numbers, as the log lines write points and sizes.
std::string decimal(double value) {
    // The 1e15 limit keeps the fixed form within the buffer: %.1f of a huge value would need
    // hundreds of digits. Such values, and infinity or NaN, go to %.15g instead. 120 gives "120.0"
    // and 12.5 gives "12.5".
    char text[64];
    if (std::floor(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else {
        std::snprintf(text, sizeof text, "%.15g", value);
    }
    return text;
}

// Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "(" + string.
std::string pair(double a, double b) {
    std::string text(1, '(');
    text += decimal(a);
    text += ", ";
    text += decimal(b);
    text += ')';
    return text;
}

std::string log(const std::string& text) { return std::string(kLogPrefix) + text; }

Rect topDownFrame(const platform::ScreenGeometry& s) { return {s.x, s.y, s.width, s.height}; }
Rect topDownWorkArea(const platform::ScreenGeometry& s) {
    return {s.workX, s.workY, s.workWidth, s.workHeight};
}

}  // namespace

const std::set<std::int64_t>& defaultSelectedLayoutItems() {
    static const std::set<std::int64_t> items{0, 1, 12};
    return items;
}

const std::vector<std::string>& excludedBundleIdentifiers() {
    static const std::vector<std::string> identifiers{"com.kavo.display.LumoraCenter", "com.apple.finder"};
    return identifiers;
}

MultiFrameController::MultiFrameController(ControllerServices services) : services_(std::move(services)) {}

// An absent section leaves the applied values as they were, though userConfig() then returns
// nothing. The working copies are not touched here.
void MultiFrameController::setUserConfig(const std::optional<MultiFrame>& config) {
    userConfig_ = config;
    if (config) {
        isMultiFrameEnable = config->enable;
        selectedLayoutItems = config->selected_items;
    }
    if (isMultiFrameEnable) {
        if (auto host = services_.lockedHost()) {
            host->registerMouseEventClient(kPluginName);
        }
    }
}

// Edits to the working copies alone have no effect: isUserConfigChanged must be set as well. The
// values are committed before the host is asked, since the new enabled value chooses between
// registering and unregistering.
void MultiFrameController::applyUserConfig() {
    if (!isUserConfigChanged) {
        return;
    }
    isMultiFrameEnable = tempIsMultiFrameEnable.get();
    selectedLayoutItems = tempSelectedLayoutItems.get();
    if (auto host = services_.lockedHost()) {
        if (isMultiFrameEnable) {
            host->registerMouseEventClient(kPluginName);
        } else {
            host->unregisterMouseEventClient(kPluginName);
        }
    }
    isUserConfigChanged = false;
}

// --- The front window -------------------------------------------------------------------------

bool MultiFrameController::readFrontWindow(platform::WindowHandle& window) const {
    // The press records the application, not its window, so the front window is looked up anew on
    // each call. On false, `window` is left untouched. True also means that runningApplication_
    // and windowControl are set, and callers dereference both on the strength of it.
    if (!runningApplication_ || !services_.windowControl) {
        return false;
    }
    const auto front = services_.windowControl->frontWindow(runningApplication_->processIdentifier);
    if (!front) {
        return false;
    }
    window = *front;
    return true;
}

// Dereferences runningApplication_, so a successful readFrontWindow must come first. The whole
// identifier has to match, case included.
bool MultiFrameController::isExcluded() const {
    const auto& excluded = excludedBundleIdentifiers();
    return std::find(excluded.begin(), excluded.end(), runningApplication_->bundleIdentifier) !=
           excluded.end();
}

void MultiFrameController::recordRunningApplication() {
    if (!services_.windowControl) {
        return;
    }
    const auto front = services_.windowControl->frontmostApplication();
    if (!front) {
        return;  // the previous record stays
    }
    runningApplication_ = front;
    // Zeroed first, so that the calls below compare with "nothing stored" instead of the previous
    // application's window: a window of 800 x 600 is then stored without counting as a resize.
    runningAppPosition_ = {};
    runningAppSize_ = {};
    isRunningAppSizeChanged_ = false;
    // With the stored values at zero these store the window's current size and position.
    (void)isRunningAppSizeUnchanged();
    (void)isRunningAppMoved();
}

// True once per change of place, because the new position becomes the reference. With (100, 80)
// stored, a window now at (112, 80) gives true, and a second reading there gives false. An
// excluded application, an empty identifier or a failed reading gives false and stores nothing.
bool MultiFrameController::isRunningAppMoved() {
    platform::WindowHandle window = 0;
    if (!readFrontWindow(window)) {
        return false;
    }
    const auto position = services_.windowControl->position(window);
    if (!position || runningApplication_->bundleIdentifier.empty() || isExcluded() ||
        *position == runningAppPosition_) {
        return false;
    }
    services_.logDebug(log("bundleID: " + runningApplication_->bundleIdentifier +
                           ", position: " + pair(position->x, position->y) +
                           ", previous: " + pair(runningAppPosition_.x, runningAppPosition_.y)));
    runningAppPosition_ = *position;
    return true;
}

// Also keeps the record: a differing size is stored and, after the first reading, marks the press
// as a resize. With 800 x 600 stored, 900 x 600 returns false and sets isRunningAppSizeChanged_,
// which stays set until an application is recorded again.
bool MultiFrameController::isRunningAppSizeUnchanged() {
    platform::WindowHandle window = 0;
    if (!readFrontWindow(window)) {
        return false;
    }
    const auto size = services_.windowControl->size(window);
    if (!size || runningApplication_->bundleIdentifier.empty()) {
        return false;
    }
    if (isExcluded() || *size != runningAppSize_) {
        // A stored size of zero means that this press has no size yet, so its first reading is no
        // resize.
        if (runningAppSize_ != platform::WindowSize{}) {
            isRunningAppSizeChanged_ = true;
        }
        runningAppSize_ = *size;
        return false;
    }
    services_.logDebug(log("bundleID: " + runningApplication_->bundleIdentifier +
                           ", size: " + pair(size->width, size->height) +
                           ", previous: " + pair(runningAppSize_.width, runningAppSize_.height)));
    return true;
}

// --- The press --------------------------------------------------------------------------------

void MultiFrameController::onLeftMouseDown() {
    services_.logDebug(log("startListening: Start Mouse Event Listening -  eventMonitorLeftMouseDown"));
    recordRunningApplication();
    // A start left from the last press would measure the new drag from the wrong place, and old
    // entries in the set would hold back targets of the new overlay.
    dragStart_.reset();
    underPointerAtOpen_.clear();
    const auto source = services_.screenSource ? services_.screenSource : platform::systemScreenSource();
    std::vector<ScreenDescription> listed;
    if (source) {
        for (const auto& s : source->screens()) {
            listed.push_back({s.name, topDownFrame(s), topDownWorkArea(s)});
        }
    }
    screenDescriptions_ = availableScreens(listed);
    // The primary screen, whose full height mirrors the two coordinate forms.
    if (!listed.empty()) {
        // Taken from the unfiltered list, so the mirror height is right even when availableScreens
        // drops the first screen. It must be set before screenInfos converts with it.
        primaryHeight_ = listed.front().frame.height;
    }
    screens_ = screenInfos(screenDescriptions_, primaryHeight_);
}

void MultiFrameController::onLeftMouseDown(const sdk::MouseEvent& event) {
    onLeftMouseDown();
    // Comes after the plain overload, which resets dragStart_.
    dragStart_ = Point{event.x, event.y};
}

void MultiFrameController::onLeftMouseDragged(const sdk::MouseEvent& event) {
    services_.logDebug(log("startListening: Start Mouse Event Listening - eventMonitorLeftMouseDragged"));
    isMouseEventDragged_ = true;
    // Covers a press that arrived through the overload without an event.
    if (!dragStart_) dragStart_ = Point{event.x, event.y};
    if (isRunningAppSizeChanged_) {
        return;  // a resize: the rest of the press is ignored
    }
    // The size is checked once the window has moved, so a resize that also shifts the window's
    // origin, as from its left edge, sets the resize flag instead of opening the overlay.
    // isWindowCreated_ is set before showing, which limits a press to one attempt even if no
    // overlay comes up.
    if (!isWindowCreated_ && isRunningAppMoved() && isRunningAppSizeUnchanged()) {
        isWindowCreated_ = true;
        showFrameEventWindow(event.x, event.y);
        if (const auto point = overlayPoint(event)) {
            const OverlayGeometry geometry = overlayContent().geometry;
            for (std::size_t i = 0; i < geometry.targets.size(); ++i) {
                if (geometry.targets[i].rect.contains(point->x, point->y)) underPointerAtOpen_.insert(i);
            }
        }
        for (const auto& screen : screens_) {
            showScreenIDWindow(screen);
        }
        return;
    }
    updateHoveredFrame(event);
}

void MultiFrameController::onLeftMouseUp(const sdk::MouseEvent& event) {
    services_.logDebug(log("startListening: Start Mouse Event Listening - eventMonitorLeftMouseUp"));
    isWindowCreated_ = false;
    // Makes triggerTarget move the window instead of previewing the frame; triggerFrameEvent
    // clears it again.
    isMouseEventUp_ = true;
    triggerFrameEvent(event);
    if (services_.overlayHost) {
        services_.overlayHost->closeWindow(kFrameMaskTitle);
        // screens_ still holds the list from the press, so these are the numbers that the drag
        // opened.
        for (const auto& screen : screens_) {
            services_.overlayHost->closeWindow(frameIDTitle(screen.id));
        }
    }
}

// --- The overlay ------------------------------------------------------------------------------

OverlayContent MultiFrameController::overlayContent() const {
    // Built afresh on each call from the current favourites and hovered screen. highlighted_ is an
    // index into the targets of this geometry.
    return {
        overlayGeometry(static_cast<std::int64_t>(screens_.size()), selectedLayoutItems, currentScreenID_),
        isLayoutVisable.get(), highlighted_};
}

void MultiFrameController::showFrameEventWindow(double x, double y) {
    // The main screen is the one under the pointer: a desktop session has no key-window screen.
    const auto under = std::find_if(screenDescriptions_.begin(), screenDescriptions_.end(),
                                    [x, y](const auto& s) { return s.frame.contains(x, y); });
    if (under == screenDescriptions_.end() || !services_.overlayHost) {
        return;
    }
    // From where the drag began, so that the tiles lie beyond a plain move of the window from there.
    Point start{x, y};
    // A start on another screen gives way to the pointer's position, because the origin is worked
    // out within a single screen's frame.
    if (dragStart_ && under->frame.contains(dragStart_->x, dragStart_->y)) start = *dragStart_;
    const Point origin = frameEventOrigin(start, under->frame, static_cast<std::int64_t>(screens_.size()));
    const OverlayContent content = overlayContent();
    const Rect frame{origin.x, origin.y, content.geometry.width, content.geometry.height};
    highlighted_.reset();
    services_.overlayHost->showFrameEvent(frame, content);
}

void MultiFrameController::showScreenIDWindow(const ScreenInfo& screen) {
    if (!services_.overlayHost) {
        return;
    }
    // Bottom edge in the bottom-up form, mirrored below to a top edge. With a work area at y = 40
    // and a primary height of 1080, bottom is 70 and the window's top is 1080 - (70 + 269) = 741.
    const double bottom = screen.y + kScreenIDInset;
    services_.overlayHost->showScreenID(
        screen.id, {screen.x + kScreenIDInset, primaryHeight_ - (bottom + kScreenIDHeight), kScreenIDWidth,
                    kScreenIDHeight});
}

// Both positions are top-down, so a subtraction is enough: with the overlay at (400, 250), an
// event at (500, 300) becomes (100, 50). The result is empty when no overlay is open, which stops
// hover and release alike.
std::optional<Point> MultiFrameController::overlayPoint(const sdk::MouseEvent& event) const {
    if (!services_.overlayHost) {
        return std::nullopt;
    }
    const auto frame = services_.overlayHost->windowFrame(kFrameEventTitle);
    if (!frame) {
        return std::nullopt;
    }
    return Point{event.x - frame->x, event.y - frame->y};
}

// Calls triggerTarget when the acting target changes, not on each drag event within it.
void MultiFrameController::updateHoveredFrame(const sdk::MouseEvent& event) {
    if (const auto point = overlayPoint(event)) {
        const OverlayGeometry geometry = overlayContent().geometry;
        const auto acting = actingTarget(geometry, *point, event);
        // At most one highlight: the target that would act on release here, and only that one.
        if (highlighted_ && highlighted_ != acting) {
            // The old mask has to go before the new target is triggered, or the close would take
            // away the mask just shown. A sub target shows no mask of its own, so the old one
            // would otherwise remain.
            highlighted_.reset();
            if (services_.overlayHost) services_.overlayHost->closeWindow(kFrameMaskTitle);
        }
        if (acting && !highlighted_) {
            highlighted_ = acting;
            triggerTarget(geometry.targets[*acting]);
        }
        // The trigger may have opened, hidden or shifted the panel, so the content is computed
        // again instead of reusing `geometry`.
        refreshOverlay();
    }
    // Cleared so that the release finds the up flag alone: handleLayoutFrameEvent tests the
    // dragged flag first and would preview instead of moving.
    isMouseEventDragged_ = false;
}

// Decides again at the release point instead of relying on highlighted_, which belongs to the last
// drag event.
void MultiFrameController::triggerFrameEvent(const sdk::MouseEvent& event) {
    if (const auto point = overlayPoint(event)) {
        // What the hover would show here: a layout target of a hidden panel does nothing, nor does a
        // drag shorter than the drag distance or a target not entered since the overlay opened.
        const OverlayGeometry geometry = overlayContent().geometry;
        if (const auto acting = actingTarget(geometry, *point, event)) {
            triggerTarget(geometry.targets[*acting]);
        }
        // overlayHost is set here, since overlayPoint returned a point. Closing comes last because
        // the decision above needs the window's frame.
        services_.overlayHost->closeWindow(kFrameEventTitle);
    }
    highlighted_.reset();
    isMouseEventUp_ = false;
}

std::optional<std::size_t> MultiFrameController::actingTarget(const OverlayGeometry& geometry, Point point,
                                                              const sdk::MouseEvent& event) {
    // A target the pointer has left is entered anew when it comes back.
    std::erase_if(underPointerAtOpen_, [&](std::size_t i) {
        // The size check comes first: an index kept from the opening may lie past the end if fewer
        // favourites are selected now.
        return i >= geometry.targets.size() || !geometry.targets[i].rect.contains(point.x, point.y);
    });
    // Straight distance from the start: from (100, 100), a pointer at (106, 108) is exactly 10
    // away and counts, while (105, 105) is about 7.1 away and does not. A pointer brought back
    // near the start stops acting again.
    const bool dragged =
        dragStart_ && std::hypot(event.x - dragStart_->x, event.y - dragStart_->y) >= kDragDistance;
    const auto hit = targetAt(geometry, point, isLayoutVisable.get());
    if (!dragged || !hit || underPointerAtOpen_.contains(*hit)) return std::nullopt;
    return hit;
}

void MultiFrameController::triggerTarget(const DropTarget& target) {
    switch (target.type) {
        case FrameEventType::main:
            handleMainFrameEvent(target);
            break;
        case FrameEventType::sub:
            // A sub target opens the panel for its screen while dragging; a release on it moves
            // nothing.
            if (isMouseEventDragged_) {
                isLayoutVisable.set(true);
                currentScreenID_ = target.frameID;
            }
            break;
        case FrameEventType::layout:
            handleLayoutFrameEvent(target);
            break;
    }
}

void MultiFrameController::handleMainFrameEvent(const DropTarget& target) {
    // With the panel hidden, targetAt passes over the layout targets.
    isLayoutVisable.set(false);
    if (isMouseEventDragged_) {
        showFrameMask(target.frameID, kWholeScreenLayout, 0);
    }
    if (isMouseEventUp_) {
        if (const ScreenInfo* screen = screenWithID(target.frameID)) {
            moveRunningApp(*screen, kWholeScreenLayout, 0);
        }
    }
}

// The panel serves the screen whose sub target was entered last, kept in currentScreenID_ from
// press to press. Before the first such entry it is 0, which matches no screen as they are
// numbered from 1, so nothing is shown or moved.
void MultiFrameController::handleLayoutFrameEvent(const DropTarget& target) {
    if (isMouseEventDragged_) {
        showFrameMask(currentScreenID_, target.layoutID, target.layoutStyle);
    } else if (isMouseEventUp_) {
        services_.logDebug(log("ScreenID:" + std::to_string(currentScreenID_) + ", Type: " +
                               std::to_string(target.layoutID) + "_" + std::to_string(target.layoutStyle)));
        if (const ScreenInfo* screen = screenWithID(currentScreenID_)) {
            moveRunningApp(*screen, target.layoutID, target.layoutStyle);
        }
    }
}

void MultiFrameController::showFrameMask(std::int64_t screenID, std::int64_t layoutID, std::int64_t index) {
    const ScreenInfo* screen = screenWithID(screenID);
    if (!screen || !services_.overlayHost) {
        return;
    }
    if (const auto frame = frameRect(*screen, layoutID, index, /*flipped=*/false, primaryHeight_)) {
        services_.overlayHost->showFrameMask(*frame);
    }
}

// The pointer leads into screens_ and is valid until the next press replaces that list, so use it
// at once and do not store it.
const ScreenInfo* MultiFrameController::screenWithID(std::int64_t id) const {
    const auto it =
        std::find_if(screens_.begin(), screens_.end(), [id](const auto& s) { return s.id == id; });
    return it == screens_.end() ? nullptr : &*it;
}

void MultiFrameController::refreshOverlay() {
    if (services_.overlayHost && services_.overlayHost->windowFrame(kFrameEventTitle)) {
        services_.overlayHost->updateFrameEvent(overlayContent());
    }
}

// --- The move ---------------------------------------------------------------------------------

void MultiFrameController::moveRunningApp(const ScreenInfo& screen, std::int64_t layoutID,
                                          std::int64_t index) {
    platform::WindowHandle window = 0;
    // An unknown frame moves nothing (rather than to 0, 0 at 0 x 0).
    const auto frame = frameRect(screen, layoutID, index, /*flipped=*/false, primaryHeight_);
    if (!frame || !readFrontWindow(window)) {
        return;
    }
    // One request: a window that refuses sizes (a dialog of one size) still goes to the frame's corner.
    // Asked without waiting: the desktop answers once the window has its frame, which takes a while.
    ++framesAwaitingAnswer_;
    // Copied into the callback, because `frame` no longer exists when the answer comes.
    const std::string asked = pair(frame->x, frame->y) + " " + pair(frame->width, frame->height);
    // The count is raised before the request, so the decrement in the answer has its increment;
    // the counter is unsigned and would wrap below zero.
    services_.windowControl->requestFrame(
        window, {frame->x, frame->y}, {frame->width, frame->height},
        platform::queueOrMain(services_.mainQueue), [weak = weak_from_this(), asked](bool placed) {
            // The controller may be gone by the time of the answer, and then nothing is touched.
            // It has to be owned by a shared_ptr: otherwise this lock fails for a living
            // controller too, and its count does not go down.
            const auto self = weak.lock();
            if (!self) return;
            --self->framesAwaitingAnswer_;
            if (!placed) self->services_.logDebug(log("moveRunningApp: the window did not take " + asked));
        });
}

}  // namespace lumora::multimonitor
