#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/sim/simulated_display_registry.h"

namespace lumora::platform {

struct PointerLocation {
    double x = 0;
    double y = 0;
};

// One screen of the screen list. Frames are in screen coordinates: origin at the bottom-left corner of
// the main screen, y growing upward.
struct DesktopScreen {
    std::optional<std::uint32_t> screenNumber;  // the display id; nothing when the screen gives none
    std::string localizedName;
    DisplayBounds frame;
    DisplayBounds visibleFrame;
    std::string description;
};

// A display of the desktop in global coordinates, with the name its screen shows.
struct DesktopDisplay {
    std::uint32_t id = 0;
    DisplayBounds bounds;
    std::string name;
    bool primary = false;  // the desktop's primary monitor: the host's main display
};

// A desktop's displays as the host sees them, in its global coordinates: the main display (the
// desktop's primary, else the one at the layout's origin, else the first) first and at (0,0), the
// others about it, as displayplacer lists them; `origin` is where the main display is in the
// desktop's own coordinates (a host point plus it is the desktop's point). Every desktop's host
// desktop places its displays so, whichever corner its own layout starts at.
struct HostLayout {
    std::vector<DesktopDisplay> displays;
    double originX = 0;
    double originY = 0;
};
HostLayout hostLayoutOf(std::vector<DesktopDisplay> desktopDisplays);

// The screen list of these displays: screen frames flip y about the main (first) display's height.
std::vector<DesktopScreen> desktopScreensOf(const std::vector<DesktopDisplay>& displays);
// A screen frame (screen coordinates) as a rectangle in global coordinates, and back: the same flip.
DisplayBounds flippedAboutMainDisplay(const std::vector<DesktopDisplay>& displays,
                                      const DisplayBounds& frame);

// The desktop as the glasses' host application sees it: displays in global coordinates (origin at the
// top-left corner of the main display, y growing downward), the pointer, the screen list and the host's
// own main window. Thread-safe.
class HostDesktop {
public:
    virtual ~HostDesktop() = default;

    virtual std::vector<std::uint32_t> activeDisplays() = 0;
    virtual std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) = 0;
    // Nothing when the location cannot be read.
    virtual std::optional<PointerLocation> pointerLocation() = 0;
    virtual void warpPointer(double x, double y) = 0;
    virtual void associateMouseAndPointer(bool associated) = 0;

    virtual std::vector<DesktopScreen> screens() = 0;
    virtual bool hasMainWindow() = 0;
    // The index in screens() of the screen the main window is on; nothing when it is on none.
    virtual std::optional<std::size_t> mainWindowScreen() = 0;
    virtual bool mainWindowIsFullScreen() = 0;
    virtual void toggleMainWindowFullScreen() = 0;
    // Sets the main window's frame (screen coordinates) and redraws it.
    virtual void setMainWindowFrame(const DisplayBounds& frame) = 0;
};

// The host's main window as the desktop's window manager keeps it: its frame and its monitor's in global
// coordinates, and whether it fills the monitor in full screen.
struct HostWindowState {
    DisplayBounds frame;
    DisplayBounds monitor;
    bool fullScreen = false;
};

// A monitor's frame and the part of it the desktop's panels leave to windows, in global coordinates.
struct HostWorkArea {
    DisplayBounds frame;
    DisplayBounds work;
};

// The host's main window where only the desktop's window manager may move it (GNOME Shell through our
// extension, KWin through a script): the process's front window. Thread-safe.
class HostWindowManager {
public:
    virtual ~HostWindowManager() = default;
    // Nothing when the process shows no window, or the window manager does not answer this process.
    virtual std::optional<HostWindowState> mainWindow() = 0;
    // Each monitor's work area; none where the window manager does not say.
    virtual std::vector<HostWorkArea> workAreas() { return {}; }
    virtual bool setMainWindowFullScreen(bool on) = 0;
    // The window's frame in global coordinates; it leaves full screen first.
    virtual bool setMainWindowFrame(const DisplayBounds& frame) = 0;
};

// `desktop`'s displays, pointer and screens, with the main window the window manager's: a screen's
// visible frame is its monitor's work area where the window manager gives one, the window's screen is
// the one whose display holds the window's monitor, frames are flipped to global coordinates about the
// main display.
std::shared_ptr<HostDesktop> withHostWindowManager(std::shared_ptr<HostDesktop> desktop,
                                                   std::shared_ptr<HostWindowManager> windows);

// A desktop over simulated screens: names from their EDIDs, screen frames from their bounds; a main
// window that is moved and switched as asked, with every change kept in order for tests.
class SimulatedHostDesktop final : public HostDesktop {
public:
    explicit SimulatedHostDesktop(const std::vector<SimulatedScreen>& screens);

    std::vector<std::uint32_t> activeDisplays() override;
    std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) override;
    std::optional<PointerLocation> pointerLocation() override;
    void warpPointer(double x, double y) override;
    void associateMouseAndPointer(bool associated) override;
    std::vector<DesktopScreen> screens() override;
    bool hasMainWindow() override;
    std::optional<std::size_t> mainWindowScreen() override;
    bool mainWindowIsFullScreen() override;
    void toggleMainWindowFullScreen() override;
    void setMainWindowFrame(const DisplayBounds& frame) override;

    // Test controls.
    void setMainWindow(bool exists, std::optional<std::size_t> screen = 0, bool fullScreen = false);
    void setPointerLocation(std::optional<PointerLocation> location);
    void setScreenNames(const std::vector<std::string>& names);
    std::optional<DisplayBounds> mainWindowFrame() const;
    // "warp x,y", "associate 1", "toggle full screen", "frame x,y,w,h", in order.
    std::vector<std::string> changes() const;

private:
    mutable std::mutex mutex_;
    std::vector<DesktopDisplay> displays_;
    std::optional<PointerLocation> pointer_ = PointerLocation{};
    bool hasWindow_ = true;
    std::optional<std::size_t> windowScreen_ = 0;
    bool fullScreen_ = false;
    std::optional<DisplayBounds> windowFrame_;
    std::vector<std::string> changes_;
};

// The desktop of the host, as its desktop services installed it (platform/desktop); until they do, the
// simulation over the screens named by LUMORA_SIM_SCREENS when it is set, else the simulation of one
// 1920 × 1080 screen.
std::shared_ptr<HostDesktop> processHostDesktop();
// Null puts the default back.
void setProcessHostDesktop(std::shared_ptr<HostDesktop> desktop);

}  // namespace lumora::platform
