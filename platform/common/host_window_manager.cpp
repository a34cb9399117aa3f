/*
 * Joins a host desktop with a window manager so that callers see a single HostDesktop. Display and
 * pointer calls pass straight to the wrapped desktop, while questions about the main window go to
 * the window manager. Screens need both: the desktop lists them and the window manager supplies
 * the work areas. Lists are paired by index, which relies on screens and displays coming in the
 * same order.
 */
#include <utility>

#include "lumora/platform/host_desktop.h"

namespace lumora::platform {
namespace {

// The displays' ids and bounds in the desktop's order, the main display first.
std::vector<DesktopDisplay> managedHostDisplays(HostDesktop& desktop) {
    std::vector<DesktopDisplay> displays;
    for (const auto id : desktop.activeDisplays()) {
        // An id without bounds is left out, so the list can be shorter than activeDisplays().
        if (const auto bounds = desktop.displayBounds(id)) displays.push_back({id, *bounds, {}});
    }
    return displays;
}

// Holds no window or display state of its own; each call asks the wrapped objects afresh. Both
// pointers must be set, which withHostWindowManager checks before building one.
class ManagedWindowDesktop final : public HostDesktop {
public:
    ManagedWindowDesktop(std::shared_ptr<HostDesktop> desktop, std::shared_ptr<HostWindowManager> windows)
        : desktop_(std::move(desktop)), windows_(std::move(windows)) {}

    std::vector<std::uint32_t> activeDisplays() override { return desktop_->activeDisplays(); }
    std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) override {
        return desktop_->displayBounds(displayId);
    }
    std::optional<PointerLocation> pointerLocation() override { return desktop_->pointerLocation(); }
    void warpPointer(double x, double y) override { desktop_->warpPointer(x, y); }
    void associateMouseAndPointer(bool associated) override { desktop_->associateMouseAndPointer(associated); }
    std::vector<DesktopScreen> screens() override {
        auto screens = desktop_->screens();
        const auto areas = windows_->workAreas();
        // With no work areas known, the visible frames stay as the desktop reported them.
        if (areas.empty()) return screens;
        const auto displays = managedHostDisplays(*desktop_);
        for (std::size_t i = 0; i < displays.size() && i < screens.size(); ++i) {
            for (const auto& area : areas) {
                // A work area belongs to the display whose bounds equal its frame exactly; a
                // screen without such an area keeps its visible frame. The work area is in global
                // coordinates and must be flipped to become a screen frame.
                if (area.frame == displays[i].bounds)
                    screens[i].visibleFrame = flippedAboutMainDisplay(displays, area.work);
            }
        }
        return screens;
    }

    bool hasMainWindow() override { return windows_->mainWindow().has_value(); }
    std::optional<std::size_t> mainWindowScreen() override {
        const auto window = windows_->mainWindow();
        if (!window) return std::nullopt;
        // Screens are listed in the displays' order; the window's monitor is the display holding its centre.
        const auto screens = desktop_->screens();
        const auto displays = managedHostDisplays(*desktop_);
        // The centre is compared, not a corner, because a corner can lie on an edge where two
        // displays meet. A monitor at x 1920 that is 1920 wide has its centre at 2880, well
        // inside.
        const double x = window->monitor.x + window->monitor.width / 2;
        const double y = window->monitor.y + window->monitor.height / 2;
        for (std::size_t i = 0; i < displays.size() && i < screens.size(); ++i) {
            if (displays[i].bounds.contains(x, y)) return i;
        }
        // No listed display holds the centre, so the caller gets no index even though a window
        // exists.
        return std::nullopt;
    }
    bool mainWindowIsFullScreen() override {
        const auto window = windows_->mainWindow();
        return window && window->fullScreen;
    }
    void toggleMainWindowFullScreen() override {
        // The new state is the opposite of the one just read, and without a main window nothing is
        // sent.
        if (const auto window = windows_->mainWindow()) windows_->setMainWindowFullScreen(!window->fullScreen);
    }
    void setMainWindowFrame(const DisplayBounds& frame) override {
        // Screen frames flip about the main display just as global rectangles do.
        windows_->setMainWindowFrame(flippedAboutMainDisplay(managedHostDisplays(*desktop_), frame));
    }

private:
    std::shared_ptr<HostDesktop> desktop_;
    std::shared_ptr<HostWindowManager> windows_;
};

}  // namespace

std::shared_ptr<HostDesktop> withHostWindowManager(std::shared_ptr<HostDesktop> desktop,
                                                   std::shared_ptr<HostWindowManager> windows) {
    // Without a window manager the desktop comes back unwrapped, and a null desktop comes back as
    // null, so callers still have to check for it.
    if (!desktop || !windows) return desktop;
    return std::make_shared<ManagedWindowDesktop>(std::move(desktop), std::move(windows));
}

}  // namespace lumora::platform
