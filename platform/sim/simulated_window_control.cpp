/*
 * Models applications and their windows in memory, and holds the process-wide slots through which
 * callers get a window control and a screen source. addApplication, moveWindow and resizeWindow
 * change the model directly, while setPosition, setSize and setFrame also write to a call log and
 * obey the refusal flags. Each member function takes mutex_ itself and none calls another, so a
 * new one must not call a sibling while it holds the lock.
 */
#include "lumora/platform/sim/simulated_window_control.h"

#include <sstream>

#include "lumora/platform/installed_service.h"

namespace lumora::platform {

namespace {

// Default stream formatting drops a zero fraction and keeps six significant digits, so 100.0 is
// logged as "100" and 1234567.0 as "1.23457e+06". Expected log texts have to match that.
std::string coordinateText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

InstalledService<ScreenSource>& installedSource() {
    static InstalledService<ScreenSource> source;
    return source;
}

InstalledService<WindowControl>& installedWindowControl() {
    static InstalledService<WindowControl> control;
    return control;
}

}  // namespace

// Adding a process identifier again replaces its application entry but keeps its earlier windows
// and adds one more. The counter is not rewound, so handles are not reused.
WindowHandle SimulatedWindowControl::addApplication(const std::string& bundleIdentifier,
                                                    std::int64_t processIdentifier, WindowPoint position,
                                                    WindowSize size) {
    std::lock_guard lock(mutex_);
    applications_[processIdentifier] = {bundleIdentifier, processIdentifier};
    const WindowHandle handle = nextWindow_++;
    windows_[handle] = {processIdentifier, position, size};
    front_ = processIdentifier;
    return handle;
}

// The identifier is not checked here; frontmostApplication returns nullopt when it belongs to no
// added application.
void SimulatedWindowControl::bringToFront(std::int64_t processIdentifier) {
    std::lock_guard lock(mutex_);
    front_ = processIdentifier;
}

void SimulatedWindowControl::clearFront() {
    std::lock_guard lock(mutex_);
    front_.reset();
}

void SimulatedWindowControl::moveWindow(WindowHandle window, WindowPoint position) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(window); it != windows_.end()) it->second.position = position;
}

void SimulatedWindowControl::resizeWindow(WindowHandle window, WindowSize size) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(window); it != windows_.end()) it->second.size = size;
}

void SimulatedWindowControl::refuseSizes(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseSizes_ = refuse;
}

void SimulatedWindowControl::refusePositions(bool refuse) {
    std::lock_guard lock(mutex_);
    refusePositions_ = refuse;
}

std::optional<RunningApplication> SimulatedWindowControl::frontmostApplication() {
    std::lock_guard lock(mutex_);
    if (!front_) return std::nullopt;
    const auto it = applications_.find(*front_);
    return it == applications_.end() ? std::nullopt : std::optional(it->second);
}

// Picks the first window of the process in the iteration order of windows_; bringToFront has no
// influence on which one that is.
std::optional<WindowHandle> SimulatedWindowControl::frontWindow(std::int64_t processIdentifier) {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, window] : windows_) {
        if (window.process == processIdentifier) return handle;
    }
    return std::nullopt;
}

std::optional<WindowPoint> SimulatedWindowControl::position(WindowHandle window) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? std::nullopt : std::optional(it->second.position);
}

std::optional<WindowSize> SimulatedWindowControl::size(WindowHandle window) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? std::nullopt : std::optional(it->second.size);
}

bool SimulatedWindowControl::setPosition(WindowHandle window, WindowPoint position) {
    std::lock_guard lock(mutex_);
    // Logged before the lookup and the refusal check, so failed calls show up in the log too.
    log_.push_back("setPosition(" + coordinateText(position.x) + "," + coordinateText(position.y) + ")");
    const auto it = windows_.find(window);
    if (it == windows_.end() || refusePositions_) return false;
    it->second.position = position;
    return true;
}

bool SimulatedWindowControl::setSize(WindowHandle window, WindowSize size) {
    std::lock_guard lock(mutex_);
    log_.push_back("setSize(" + coordinateText(size.width) + "," + coordinateText(size.height) + ")");
    const auto it = windows_.find(window);
    if (it == windows_.end() || refuseSizes_) return false;
    it->second.size = size;
    return true;
}

// Refused positions fail the whole call, but refused sizes still let the move succeed. With
// refuseSizes_ set, a window of 800 by 600 at 0,0 that is given the frame 10,20,400,300 moves to
// 10,20, stays 800 by 600, and the call returns true. Callers must read the size back to notice.
bool SimulatedWindowControl::setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
    std::lock_guard lock(mutex_);
    log_.push_back("setFrame(" + coordinateText(position.x) + "," + coordinateText(position.y) + "," +
                   coordinateText(size.width) + "," + coordinateText(size.height) + ")");
    const auto it = windows_.find(window);
    if (it == windows_.end() || refusePositions_) return false;
    it->second.position = position;
    if (!refuseSizes_) it->second.size = size;
    return true;
}

std::vector<std::string> SimulatedWindowControl::callLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void SimulatedWindowControl::clearCallLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::shared_ptr<WindowControl> systemWindowControl() {
    // Created on the first call and kept for the life of the process, so windows and log entries
    // added to this object are still there for later callers.
    static const std::shared_ptr<WindowControl> simulated = std::make_shared<SimulatedWindowControl>();
    return installedWindowControl().get(simulated);
}

void setSystemWindowControl(std::shared_ptr<WindowControl> control) {
    installedWindowControl().set(std::move(control));
}

std::shared_ptr<ScreenSource> systemScreenSource() { return installedSource().get(nullptr); }

void setSystemScreenSource(std::shared_ptr<ScreenSource> source) { installedSource().set(std::move(source)); }

}  // namespace lumora::platform
