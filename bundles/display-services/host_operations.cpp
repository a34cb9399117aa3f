/*
 * Carries out pointer, screen and window requests on a desktop object and runs callbacks at
 * process exit. Queries read the desktop directly and answer with a fallback such as -1 when
 * nothing fits, while pointer moves and full-screen changes are posted to the main queue. Moving a
 * full-screen window takes two stages, so movePending_ and afterMove_, guarded by mutex_, hold
 * back later steps until the new frame is set. checkUnityDisplayScreen relies on this by asking
 * for the move first and for full screen second. The exit callbacks are separate from the class
 * and share one list under a mutex of their own.
 */
#include "host_operations.h"

#include <charconv>
#include <cstdlib>

namespace lumora::macservice {

namespace {

constexpr const char* kGlassesScreenName = "K7";

}  // namespace

std::string shortestDecimal(double value) {
    char text[64];
    // Without a precision argument to_chars writes the shortest text that reads back exactly,
    // independent of the locale; 64 characters are ample for it.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string result(text, error == std::errc() ? end : text);
    // 1920 becomes "1920.0", while 0.5 and 1e+22 stay as they are. The "n" keeps "inf" and "nan"
    // from getting a ".0".
    if (result.find_first_of(".eEn") == std::string::npos) {
        result += ".0";
    }
    return result;
}

HostOperations::HostOperations(std::shared_ptr<platform::HostDesktop> desktop,
                               std::shared_ptr<platform::DispatchQueue> mainQueue,
                               std::function<void(const std::string&)> console)
    : desktop_(std::move(desktop)), mainQueue_(std::move(mainQueue)), console_(std::move(console)) {}

void HostOperations::moveMouse(std::int32_t x, std::int32_t y) {
    // The step holds its own shared pointer, so the desktop lives until the step has run, whatever
    // happens to this object.
    mainQueue_->post([desktop = desktop_, x, y] {
        desktop->warpPointer(static_cast<double>(x), static_cast<double>(y));
        desktop->associateMouseAndPointer(true);
    });
}

std::int64_t HostOperations::getDisplayIDFromMouse() {
    const auto location = desktop_->pointerLocation();
    if (!location) {
        return -1;
    }
    // Because maximum edges are excluded, x = 1920 between two displays 1920 wide, side by side
    // from 0, belongs to the second. Where displays overlap, the first in the list wins.
    for (auto id : desktop_->activeDisplays()) {
        const auto b = desktop_->displayBounds(id);
        // A rectangle holds its minimum edges, not its maximum ones.
        if (b && location->x >= b->x && location->x < b->x + b->width && location->y >= b->y &&
            location->y < b->y + b->height) {
            return id;
        }
    }
    return -1;
}

double HostOperations::getMouseX() {
    const auto location = desktop_->pointerLocation();
    // 0.0 also stands for an unknown position, so a caller can't tell it from the real left edge.
    // X and Y are read by separate calls and may come from different moments.
    return location ? location->x : 0.0;
}

double HostOperations::getMouseY() {
    const auto location = desktop_->pointerLocation();
    return location ? location->y : 0.0;
}

void HostOperations::moveMouseToDisplay(std::int32_t displayId) {
    // The C call carries an unsigned 32-bit display id in a signed parameter: its bits are the id, so
    // an id at or above 2^31 (a number derived from an output's name) arrives negative.
    const auto id = static_cast<std::uint32_t>(displayId);
    mainQueue_->post([desktop = desktop_, id] {
        // Looked up when the step runs, so a display that has gone by then leaves the pointer
        // where it is.
        const auto bounds = desktop->displayBounds(id);
        if (!bounds) {
            return;
        }
        // The centre of the display: for x = 1920 and width 1920 the pointer goes to 2880.
        desktop->warpPointer(bounds->x + bounds->width * 0.5, bounds->y + bounds->height * 0.5);
        desktop->associateMouseAndPointer(true);
    });
}

std::int64_t HostOperations::getK7DisplayId() {
    for (const auto& screen : desktop_->screens()) {
        // A screen without a number can't be reported, so it is passed over even if its name
        // matches.
        if (!screen.screenNumber) {
            continue;
        }
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "(" + string.
        std::string origin(1, '(');
        origin += shortestDecimal(screen.frame.x);
        origin += ", ";
        origin += shortestDecimal(screen.frame.y);
        origin += ')';
        console_(origin);
        if (screen.localizedName == kGlassesScreenName) {
            return *screen.screenNumber;
        }
    }
    return -1;
}

std::string HostOperations::getMainDisplayResolution() {
    for (const auto& screen : desktop_->screens()) {
        // The main screen is recognised by its frame starting at exactly (0, 0), not by its place
        // in the list.
        if (screen.frame.x == 0 && screen.frame.y == 0) {
            return shortestDecimal(screen.frame.width) + "," + shortestDecimal(screen.frame.height);
        }
    }
    return "-1, -1";
}

void HostOperations::whenWindowSettled(platform::Task step) {
    // The check and the append share one lock with the delayed step of a move. Without it, a step
    // could be appended just after that step had emptied the list and would then be left waiting.
    std::lock_guard lock(mutex_);
    if (movePending_) {
        afterMove_.push_back(std::move(step));
    } else {
        mainQueue_->post(std::move(step));
    }
}

void HostOperations::moveWindowToDisplay(std::int32_t index) {
    if (!desktop_->hasMainWindow()) {
        return;
    }
    const auto screens = desktop_->screens();
    if (index < 0 || static_cast<std::size_t>(index) >= screens.size()) {
        return;
    }
    const auto& screen = screens[static_cast<std::size_t>(index)];
    // The frame is fixed now, from the list that the index was checked against; the delayed step
    // does not look the screen up again.
    const auto target = screen.visibleFrame;
    console_("targetScreen: " + screen.description);
    if (!desktop_->mainWindowIsFullScreen()) {
        desktop_->setMainWindowFrame(target);
        return;
    }
    // Leaving full screen takes its time: the frame follows a second later, and window steps asked for
    // meanwhile run after it.
    desktop_->toggleMainWindowFullScreen();
    {
        std::lock_guard lock(mutex_);
        movePending_ = true;
    }
    // Captures this, so the object must outlive the delay; the process's shared instance is never
    // deleted. The frame is set before movePending_ is cleared, which keeps newly asked steps
    // behind it.
    mainQueue_->postAfter(kFullScreenExitDelay, [this, target] {
        desktop_->setMainWindowFrame(target);
        std::vector<platform::Task> waiting;
        {
            std::lock_guard lock(mutex_);
            movePending_ = false;
            waiting = std::move(afterMove_);
            afterMove_.clear();
        }
        // Run without the lock, since a step that called whenWindowSettled would otherwise block
        // on the mutex its own thread holds.
        for (auto& step : waiting) {
            step();
        }
    });
}

void HostOperations::setWindowFullscreen(bool on) {
    if (!desktop_->hasMainWindow()) {
        return;
    }
    // Decided when the step runs, from the window's state then.
    whenWindowSettled([desktop = desktop_, on] {
        // The desktop offers a toggle, not a setter, so the state is compared first; asking twice
        // for full screen leaves it on.
        if (desktop->hasMainWindow() && desktop->mainWindowIsFullScreen() != on) {
            desktop->toggleMainWindowFullScreen();
        }
    });
}

// Returns 0 when the window is already on the wanted screen or its move has been asked for, and -1
// otherwise. The 0 does not mean that the move has finished.
std::int32_t HostOperations::checkUnityDisplayScreen() {
    if (!desktop_->hasMainWindow()) {
        return -1;
    }
    const auto current = desktop_->mainWindowScreen();
    const auto screens = desktop_->screens();
    // The index and the screen list come from two separate reads, so the index may lie beyond a
    // list that has become shorter.
    if (!current || *current >= screens.size()) {
        return -1;
    }
    if (screens[*current].localizedName == kGlassesScreenName) {
        return 0;
    }
    for (std::size_t i = 0; i < screens.size(); ++i) {
        console_(screens[i].localizedName);
        if (screens[i].localizedName == kGlassesScreenName) {
            console_("Find k7 display at index " + std::to_string(i));
            moveWindowToDisplay(static_cast<std::int32_t>(i));
            // Must follow the move: if the window was full screen, this step waits about a second
            // for the new frame and then enters full screen there.
            setWindowFullscreen(true);
            return 0;
        }
    }
    console_("Can not find k7 display");
    return -1;
}

namespace {

std::mutex& terminateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<void (*)()>& terminateCallbacks() {
    // Allocated and never freed, so the list still exists while exit handlers run.
    static auto* callbacks = new std::vector<void (*)()>();
    return *callbacks;
}

void runTerminateCallbacks() {
    std::vector<void (*)()> callbacks;
    {
        std::lock_guard lock(terminateMutex());
        // Calling from a copy, with the lock released, lets a callback register another one
        // without a deadlock; one added that way is not part of this run.
        callbacks = terminateCallbacks();
    }
    for (auto callback : callbacks) {
        callback();
    }
}

}  // namespace

void registerTerminateCallback(void (*callback)()) {
    if (callback == nullptr) {
        return;
    }
    std::lock_guard lock(terminateMutex());
    // The exit handler is registered once, with the first callback. The mutex was made before
    // that, so it is still there when the handler runs. Callbacks run in the order they were
    // added, and one added twice runs twice.
    if (terminateCallbacks().empty()) {
        std::atexit(&runTerminateCallbacks);
    }
    terminateCallbacks().push_back(callback);
}

}  // namespace lumora::macservice
