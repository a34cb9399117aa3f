#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumora/platform/window_control.h"

namespace lumora::platform {

// Scripted application windows: a test (or a simulated mode) adds applications and windows, brings
// one to the front and moves them as a user would; every set the suite makes is logged
// ("setFrame(960,0,960,1055)", "setPosition(960,0)") and may be refused. Thread-safe.
class SimulatedWindowControl final : public WindowControl {
public:
    // A new application with one window; the last added is in front.
    WindowHandle addApplication(const std::string& bundleIdentifier, std::int64_t processIdentifier,
                                WindowPoint position, WindowSize size);
    void bringToFront(std::int64_t processIdentifier);
    void clearFront();
    // What a user's drag does: no log entry.
    void moveWindow(WindowHandle window, WindowPoint position);
    void resizeWindow(WindowHandle window, WindowSize size);
    // Sets of this kind fail from now on (e.g. a window with a fixed size).
    void refuseSizes(bool refuse);
    void refusePositions(bool refuse);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) override;
    std::optional<WindowPoint> position(WindowHandle window) override;
    std::optional<WindowSize> size(WindowHandle window) override;
    bool setPosition(WindowHandle window, WindowPoint position) override;
    bool setSize(WindowHandle window, WindowSize size) override;
    // Logged as "setFrame(960,0,960,1055)"; with sizes refused the window only moves.
    bool setFrame(WindowHandle window, WindowPoint position, WindowSize size) override;

    std::vector<std::string> callLog() const;
    void clearCallLog();

private:
    struct Window {
        std::int64_t process = 0;
        WindowPoint position;
        WindowSize size;
    };
    mutable std::mutex mutex_;
    std::map<std::int64_t, RunningApplication> applications_;
    std::map<WindowHandle, Window> windows_;
    std::optional<std::int64_t> front_;
    WindowHandle nextWindow_ = 1;
    bool refuseSizes_ = false;
    bool refusePositions_ = false;
    std::vector<std::string> log_;
};

// A fixed list of screens.
class FixedScreenSource final : public ScreenSource {
public:
    explicit FixedScreenSource(std::vector<ScreenGeometry> screens) : screens_(std::move(screens)) {}
    std::vector<ScreenGeometry> screens() override { return screens_; }

private:
    std::vector<ScreenGeometry> screens_;
};

}  // namespace lumora::platform
