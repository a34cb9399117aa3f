#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A point or a size in global screen coordinates: origin at the top left of the primary screen,
// y downwards.
struct WindowPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};
struct WindowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The application in front: its identifier (empty when it has none) and its process; a window that
// names no process is its own application, identified by its class and, as a negative
// processIdentifier, its window.
struct RunningApplication {
    std::string bundleIdentifier;
    std::int64_t processIdentifier = 0;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

using WindowHandle = std::int64_t;

// A screen as the desktop lists it: name, full frame and work area (without panels), top-down.
struct ScreenGeometry {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
    double workX = 0, workY = 0, workWidth = 0, workHeight = 0;
};

// Moving and sizing other applications' windows. Main queue. Every call can fail (no permission,
// the window went away): reads give nothing, sets give false.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The front window of the application's process (for a negative identifier: that window).
    virtual std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) = 0;
    virtual std::optional<WindowPoint> position(WindowHandle window) = 0;
    virtual std::optional<WindowSize> size(WindowHandle window) = 0;
    virtual bool setPosition(WindowHandle window, WindowPoint position) = 0;
    virtual bool setSize(WindowHandle window, WindowSize size) = 0;
    // Places the window's frame at `position` with `size`, in one request where the desktop takes one:
    // asked apart, window managers place the second half against the first differently. A window of
    // one size goes to `position` with its own size. False when the window was not moved. By default
    // the position, then the size.
    virtual bool setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
        const bool placed = setPosition(window, position);
        const bool sized = setSize(window, size);
        return placed || sized;
    }
    // What setFrame would return, told as a task on the queue the caller gave.
    using FrameAnswer = std::function<void(bool placed)>;
    // setFrame for the main queue, which nothing may hold up: returns at once, and `answer` gets
    // setFrame's result on `queue` (the main queue when null) once the desktop has answered the move
    // and whatever setFrame reads back and corrects is done; never before this returns. By default
    // setFrame's own result, for controls whose setFrame waits on nothing.
    virtual void requestFrame(WindowHandle window, WindowPoint position, WindowSize size,
                              std::shared_ptr<DispatchQueue> queue, FrameAnswer answer) {
        const bool placed = setFrame(window, position, size);
        queueOrMain(std::move(queue))->post([answer = std::move(answer), placed] { answer(placed); });
    }
    // Places one of this program's own windows, found by its title, where its toolkit cannot (a
    // Wayland compositor places every window itself): for the overlays of a drag. False where the
    // desktop takes no such request; by default false, and the toolkit's place holds (X11).
    virtual bool placeOwnWindow(const std::string& title, WindowPoint position, WindowSize size) {
        (void)title;
        (void)position;
        (void)size;
        return false;
    }
    // The screens with the work areas that the window manager and the docks leave on each, where the
    // desktop says more than the toolkit's screens do; by default as given.
    virtual std::vector<ScreenGeometry> withWorkAreas(std::vector<ScreenGeometry> screens) { return screens; }
    // Whether a compositing manager draws the desktop, so that a window's translucent parts show what
    // lies under it; without one they are drawn opaque, and an overlay must be shaped to what it
    // paints. Asked now (a compositor may start or end at any time); by default yes.
    virtual bool compositesWindows() { return true; }
};

// The screens of the session, the primary one first. Main queue.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual std::vector<ScreenGeometry> screens() = 0;
};

// This session's window control: what the program installed for its session (the window manager's,
// on X11), else the process's simulated window control (simulated_window_control.h), which tests,
// --simulate and sessions without one (Wayland lets no program move other programs' windows) keep.
std::shared_ptr<WindowControl> systemWindowControl();
void setSystemWindowControl(std::shared_ptr<WindowControl> control);

// This session's screens: what the application installed (from its screen list), else none.
std::shared_ptr<ScreenSource> systemScreenSource();
void setSystemScreenSource(std::shared_ptr<ScreenSource> source);

}  // namespace lumora::platform
