#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/window_control.h"

namespace sdbus {
class IObject;
}  // namespace sdbus

namespace lumora::platform {

// Other programs' windows as a desktop's window manager reports them to us (our GNOME Shell extension,
// our KWin script): each report is a word and the window's facts in JSON, {"id", "pid",
// "resourceClass", "frame": [x, y, width, height], "cursor": [x, y]}. "start", "step" and "finish" of a
// user's move reach the pointer monitors as a left press, drags and a release; "frame" says where a
// window went; "closed" forgets it. Reports of `ownProcess`'s windows are dropped, whatever they say.
//
// A report may come on any thread (the bus's reader); it is taken in on `queue` with its event, so that
// a handler reads the window as it was at that event, not as later reports already on their way have
// it. The reads are thread-safe and answer from what was last taken in; the monitors are the queue's.
class ReportedWindowMoves final : public std::enable_shared_from_this<ReportedWindowMoves> {
public:
    using Handler = PointerEventSource::Handler;
    using Token = PointerEventSource::Token;

    ReportedWindowMoves(std::shared_ptr<DispatchQueue> queue, pid_t ownProcess);

    // Any thread. A report that is not whole (no id, process, frame or pointer) is dropped.
    void report(const std::string& event, const std::string& details);
    // Reports after this, and those still on their way, are dropped; the reads keep what was taken in.
    void stop();

    // Takes the reports on `object` (its method "Report", "ss", on `interface`) from a sender that
    // `allowed` accepts; others are refused with `refusal`. Call before the object's registration ends.
    void exportReport(sdbus::IObject& object, const char* interface,
                      std::function<bool(const std::string& sender)> allowed, std::string refusal);

    // The window moved last is the front one (the desktop raises the window a user moves).
    std::optional<RunningApplication> frontmostApplication() const;
    std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) const;
    std::optional<WindowPoint> position(WindowHandle window) const;
    std::optional<WindowSize> size(WindowHandle window) const;
    // The window manager's own id of a window.
    std::optional<std::string> id(WindowHandle window) const;
    // Its id where the window may be moved: known, and not one of ours.
    std::optional<std::string> movableId(WindowHandle window) const;

    // Queue.
    Token addMonitor(std::uint64_t eventMask, Handler handler);
    void removeMonitor(Token token);

private:
    struct Window {
        std::string id;  // the window manager's
        std::int64_t process = 0;
        std::string resourceClass;
        double x = 0, y = 0, width = 0, height = 0;
    };

    void takeIn(const Window& window, std::optional<PointerEventType> type, bool closed, double x, double y);
    void deliver(PointerEventType type, double x, double y);

    const std::shared_ptr<DispatchQueue> queue_;
    const pid_t ownProcess_;

    mutable std::mutex mutex_;
    bool taking_ = true;
    std::map<std::string, WindowHandle> handles_;
    WindowHandle nextHandle_ = 1;
    std::map<WindowHandle, Window> windows_;
    std::optional<WindowHandle> front_;

    // Queue.
    struct Monitor {
        std::uint64_t mask = 0;
        Handler handler;
    };
    std::map<Token, Monitor> monitors_;
    Token nextToken_ = 1;
};

}  // namespace lumora::platform
