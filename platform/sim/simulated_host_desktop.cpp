/*
 * Holds a desktop in memory: displays, a pointer and one main window. Displays are kept in global
 * coordinates with y growing downward, while screens and window frames measure y upward from the
 * bottom of the first display, so values cross between the two through a single flip. Calls that
 * act on the desktop, such as a warp or a new frame, also append a text line to changes_; the
 * setters that prepare a scene do not. All of this state is guarded by mutex_. The process-wide
 * instance is built on first request, and another can be installed in its place.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/installed_service.h"
#include "lumora/platform/sim/simulated_screens.h"

namespace lumora::platform {

namespace {

// %g drops trailing zeros, so 1920.0 reads "1920" and 0.5 stays "0.5". It keeps six significant
// digits, so larger or finer values are rounded in the change log.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string rectText(const DisplayBounds& r) {
    return numberText(r.x) + "," + numberText(r.y) + "," + numberText(r.width) + "," + numberText(r.height);
}

InstalledService<HostDesktop>& installedHostDesktop() {
    static InstalledService<HostDesktop> installed;
    return installed;
}

}  // namespace

// Keeps the order of the displays, so an index into the result is also an index into the input.
// The main display must come first, because the flip takes its height from the front element.
std::vector<DesktopScreen> desktopScreensOf(const std::vector<DesktopDisplay>& displays) {
    std::vector<DesktopScreen> screens;
    for (const auto& display : displays) {
        DesktopScreen screen;
        screen.screenNumber = display.id;
        screen.localizedName = display.name;
        screen.frame = flippedAboutMainDisplay(displays, display.bounds);
        // No strip is set aside for a menu bar or dock: the whole frame counts as visible.
        screen.visibleFrame = screen.frame;
        screen.description = "<Screen " + std::to_string(display.id) + " \"" + display.name + "\" frame {" +
                             rectText(screen.frame) + "}>";
        screens.push_back(std::move(screen));
    }
    return screens;
}

// Chooses the main display by its primary flag, then by an origin of (0, 0), then by taking the
// first. It moves to the front and all bounds become relative to it; adding originX and originY
// gives back the original positions. With the primary at x 1920 and another display at x 0,
// originX is 1920 and the other ends at x -1920. No displays yield a default layout.
HostLayout hostLayoutOf(std::vector<DesktopDisplay> desktopDisplays) {
    HostLayout layout;
    if (desktopDisplays.empty()) return layout;
    auto main = std::find_if(desktopDisplays.begin(), desktopDisplays.end(), [](const auto& d) { return d.primary; });
    if (main == desktopDisplays.end()) {
        main = std::find_if(desktopDisplays.begin(), desktopDisplays.end(),
                            [](const auto& d) { return d.bounds.x == 0 && d.bounds.y == 0; });
    }
    if (main == desktopDisplays.end()) main = desktopDisplays.begin();
    // Read the origin before the rotation: afterwards the iterator may point at a different
    // display.
    layout.originX = main->bounds.x;
    layout.originY = main->bounds.y;
    // The main display first: screen frames flip about it.
    std::rotate(desktopDisplays.begin(), main, main + 1);
    for (auto& display : desktopDisplays) {
        display.bounds.x -= layout.originX;
        display.bounds.y -= layout.originY;
    }
    layout.displays = std::move(desktopDisplays);
    return layout;
}

// The flip is its own inverse, so it converts in both directions. With a main height of 1080, a
// frame at y 0 and 1440 high goes to -360, and flipping that gives 1080 + 360 - 1440 = 0 again.
// Without displays the height counts as 0.
DisplayBounds flippedAboutMainDisplay(const std::vector<DesktopDisplay>& displays,
                                      const DisplayBounds& frame) {
    const double mainHeight = displays.empty() ? 0 : displays.front().bounds.height;
    return {frame.x, mainHeight - frame.y - frame.height, frame.width, frame.height};
}

// The given order is kept, so the first screen becomes the one that frames flip about. An EDID
// that cannot be parsed leaves the name empty.
SimulatedHostDesktop::SimulatedHostDesktop(const std::vector<SimulatedScreen>& screens) {
    for (const auto& screen : screens) {
        auto facts = parseEdidFacts(screen.edid);
        displays_.push_back({screen.displayId, screen.bounds, facts ? facts->name : std::string()});
    }
}

std::vector<std::uint32_t> SimulatedHostDesktop::activeDisplays() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> ids;
    for (const auto& display : displays_) {
        ids.push_back(display.id);
    }
    return ids;
}

std::optional<DisplayBounds> SimulatedHostDesktop::displayBounds(std::uint32_t displayId) {
    std::lock_guard lock(mutex_);
    for (const auto& display : displays_) {
        if (display.id == displayId) {
            return display.bounds;
        }
    }
    return std::nullopt;
}

std::optional<PointerLocation> SimulatedHostDesktop::pointerLocation() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

void SimulatedHostDesktop::warpPointer(double x, double y) {
    std::lock_guard lock(mutex_);
    pointer_ = PointerLocation{x, y};
    changes_.push_back("warp " + numberText(x) + "," + numberText(y));
}

// The call is recorded but has no effect on the pointer.
void SimulatedHostDesktop::associateMouseAndPointer(bool associated) {
    std::lock_guard lock(mutex_);
    changes_.push_back(std::string("associate ") + (associated ? "1" : "0"));
}

std::vector<DesktopScreen> SimulatedHostDesktop::screens() {
    std::lock_guard lock(mutex_);
    return desktopScreensOf(displays_);
}

bool SimulatedHostDesktop::hasMainWindow() {
    std::lock_guard lock(mutex_);
    return hasWindow_;
}

std::optional<std::size_t> SimulatedHostDesktop::mainWindowScreen() {
    std::lock_guard lock(mutex_);
    return windowScreen_;
}

bool SimulatedHostDesktop::mainWindowIsFullScreen() {
    std::lock_guard lock(mutex_);
    return fullScreen_;
}

void SimulatedHostDesktop::toggleMainWindowFullScreen() {
    std::lock_guard lock(mutex_);
    fullScreen_ = !fullScreen_;
    // The entry names the state after the toggle.
    changes_.push_back(std::string("toggle full screen ") + (fullScreen_ ? "on" : "off"));
}

// The frame arrives in screen coordinates and is flipped to find the display holding its
// bottom-left corner. On a 1920x1080 main display, {100, 0, 800, 600} flips to y 480, so the
// bottom is 1080 and the window is on that display. If no display contains the corner, the
// previous screen stays.
void SimulatedHostDesktop::setMainWindowFrame(const DisplayBounds& frame) {
    std::lock_guard lock(mutex_);
    windowFrame_ = frame;
    changes_.push_back("frame " + rectText(frame));
    const DisplayBounds global = flippedAboutMainDisplay(displays_, frame);
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        const auto& b = displays_[i].bounds;
        // The frame's origin is its bottom-left corner.
        const double bottom = global.y + global.height;
        // The vertical test excludes the top edge and includes the bottom one, the reverse of the
        // horizontal test. A window resting on the bottom of a display thus belongs to it and not
        // to the display below.
        if (global.x >= b.x && global.x < b.x + b.width && bottom > b.y && bottom <= b.y + b.height) {
            windowScreen_ = i;
        }
    }
}

void SimulatedHostDesktop::setMainWindow(bool exists, std::optional<std::size_t> screen, bool fullScreen) {
    std::lock_guard lock(mutex_);
    hasWindow_ = exists;
    windowScreen_ = screen;
    fullScreen_ = fullScreen;
}

void SimulatedHostDesktop::setPointerLocation(std::optional<PointerLocation> location) {
    std::lock_guard lock(mutex_);
    pointer_ = location;
}

// Names are matched by position. Surplus names are ignored, and displays beyond the list keep
// theirs.
void SimulatedHostDesktop::setScreenNames(const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < names.size() && i < displays_.size(); ++i) {
        displays_[i].name = names[i];
    }
}

std::optional<DisplayBounds> SimulatedHostDesktop::mainWindowFrame() const {
    std::lock_guard lock(mutex_);
    return windowFrame_;
}

std::vector<std::string> SimulatedHostDesktop::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::shared_ptr<HostDesktop> processHostDesktop() {
    // Built once, on the first call, so later changes to the environment variable have no effect
    // on it.
    static const std::shared_ptr<HostDesktop> fallback = [] {
        std::vector<SimulatedScreen> screens;
        if (const char* file = std::getenv("LUMORA_SIM_SCREENS"); file != nullptr && *file != '\0') {
            screens = loadSimulatedScreens(file);
        }
        // Also reached when the named file yields no screens, so the fallback has at least one
        // display.
        if (screens.empty()) {
            SimulatedScreen main;
            main.displayId = 1;
            main.bounds = {0, 0, 1920, 1080};
            main.builtIn = true;
            screens.push_back(main);
        }
        return std::make_shared<SimulatedHostDesktop>(screens);
    }();
    return installedHostDesktop().get(fallback);
}

void setProcessHostDesktop(std::shared_ptr<HostDesktop> desktop) {
    installedHostDesktop().set(std::move(desktop));
}

}  // namespace lumora::platform
