/*
 * Turns reports about other processes' windows, sent over D-Bus as an event name and JSON text,
 * into a window table and into pointer events for registered monitors. report() checks a message
 * where it arrives and posts it to the queue; there takeIn() updates the table under mutex_, and
 * deliver() calls the handlers after the lock is released. The table queries take the same mutex.
 * monitors_ is used without it, so addMonitor() and removeMonitor() must not run alongside the
 * queue's tasks.
 */
#include "lumora/platform/desktop/reported_window_moves.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace lumora::platform {

ReportedWindowMoves::ReportedWindowMoves(std::shared_ptr<DispatchQueue> queue, pid_t ownProcess)
    : queue_(std::move(queue)), ownProcess_(ownProcess) {}

void ReportedWindowMoves::report(const std::string& event, const std::string& details) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so it is dropped by the same test as an array.
    const auto parsed = nlohmann::json::parse(details, nullptr, false);
    if (!parsed.is_object()) return;
    const auto number = [&parsed](const char* key, std::size_t i) -> std::optional<double> {
        const auto it = parsed.find(key);
        if (it == parsed.end() || !it->is_array() || it->size() <= i || !(*it)[i].is_number())
            return std::nullopt;
        const double value = (*it)[i].get<double>();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    const auto id = parsed.find("id");
    const auto pid = parsed.find("pid");
    if (id == parsed.end() || !id->is_string() || pid == parsed.end() || !pid->is_number_integer()) return;
    const auto x = number("frame", 0), y = number("frame", 1), width = number("frame", 2),
               height = number("frame", 3), cursorX = number("cursor", 0), cursorY = number("cursor", 1);
    // Frame and cursor are required for "closed" as well; one missing or non-numeric entry drops
    // the whole report.
    if (!x || !y || !width || !height || !cursorX || !cursorY) return;
    Window window{id->get<std::string>(), pid->get<std::int64_t>(), {}, *x, *y, *width, *height};
    if (const auto it = parsed.find("resourceClass"); it != parsed.end() && it->is_string())
        window.resourceClass = it->get<std::string>();
    if (window.process == ownProcess_) return;  // ours are neither followed nor moved

    // Stays empty for "frame" and "closed", which change the table but send no pointer event.
    std::optional<PointerEventType> type;
    if (event == "start")
        type = PointerEventType::leftMouseDown;
    else if (event == "step")
        type = PointerEventType::leftMouseDragged;
    else if (event == "finish")
        type = PointerEventType::leftMouseUp;
    else if (event != "frame" && event != "closed")
        return;
    // The weak pointer lets the object go while reports are still queued. It is empty unless a
    // shared_ptr owns the object.
    queue_->post([weak = weak_from_this(), window = std::move(window), type, closed = event == "closed",
                  px = *cursorX, py = *cursorY] {
        if (const auto self = weak.lock()) self->takeIn(window, type, closed, px, py);
    });
}

void ReportedWindowMoves::takeIn(const Window& window, std::optional<PointerEventType> type, bool closed,
                                 double x, double y) {
    {
        std::lock_guard lock(mutex_);
        // Checked on the queue rather than in report(), so reports posted before stop() but run
        // after it are dropped too.
        if (!taking_) return;
        if (closed) {
            if (const auto it = handles_.find(window.id); it != handles_.end()) {
                windows_.erase(it->second);
                // Keeps front_ pointing at an entry of windows_, which the at() calls below rely
                // on.
                if (front_ == it->second) front_.reset();
                handles_.erase(it);
            }
            return;
        }
        // A known id keeps its handle. With nextHandle_ at 5, a new id takes 5 and moves the
        // counter to 6; its next report finds 5 and leaves 6. A window closed and reported again
        // gets a new handle.
        auto [it, added] = handles_.emplace(window.id, nextHandle_);
        if (added) ++nextHandle_;
        windows_[it->second] = window;
        if (type) front_ = it->second;
    }
    // Outside the lock, so that a handler can call position() and the other queries, which take
    // mutex_.
    if (type) deliver(*type, x, y);
}

// A handler removed by an earlier one during this round is still called for this event, since the
// copy holds it.
void ReportedWindowMoves::deliver(PointerEventType type, double x, double y) {
    // Copied first: a handler may add or remove monitors.
    std::vector<Handler> handlers;
    for (const auto& [token, monitor] : monitors_) {
        if (monitor.mask & pointerEventMaskBit(type)) handlers.push_back(monitor.handler);
    }
    const PointerEvent event{type, x, y, std::chrono::steady_clock::now(), false};
    for (const auto& handler : handlers) handler(event);
}

void ReportedWindowMoves::stop() {
    std::lock_guard lock(mutex_);
    taking_ = false;
}

void ReportedWindowMoves::exportReport(sdbus::IObject& object, const char* interface,
                                       std::function<bool(const std::string& sender)> allowed,
                                       std::string refusal) {
    object.registerMethod(interface, "Report", "ss", "",
                          [weak = weak_from_this(), allowed = std::move(allowed),
                           refusal = std::move(refusal)](sdbus::MethodCall call) {
                              const auto self = weak.lock();
                              // The sender is checked before the arguments are read; once the
                              // object is gone, callers get the same refusal.
                              if (!self || !allowed(call.getSender()))
                                  throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", refusal);
                              std::string event;
                              std::string details;
                              call >> event >> details;
                              self->report(event, details);
                              // The reply says that the report was received, not that it was
                              // applied: malformed ones get it too, and the table changes later on
                              // the queue.
                              call.createReply().send();
                          });
}

std::optional<RunningApplication> ReportedWindowMoves::frontmostApplication() const {
    std::lock_guard lock(mutex_);
    if (!front_) return std::nullopt;
    const Window& window = windows_.at(*front_);
    return RunningApplication{window.resourceClass, window.process};
}

std::optional<WindowHandle> ReportedWindowMoves::frontWindow(std::int64_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    if (front_ && windows_.at(*front_).process == processIdentifier) return front_;
    // Handles rise as windows are first seen, so walking backwards finds the process's most
    // recently added window.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->second.process == processIdentifier) return it->first;
    }
    return std::nullopt;
}

std::optional<WindowPoint> ReportedWindowMoves::position(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return WindowPoint{it->second.x, it->second.y};
}

std::optional<WindowSize> ReportedWindowMoves::size(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return WindowSize{it->second.width, it->second.height};
}

std::optional<std::string> ReportedWindowMoves::id(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.id;
}

// Stricter than id(): after stop() the window can still be looked up, but no id is given for
// moving it.
std::optional<std::string> ReportedWindowMoves::movableId(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (!taking_ || it == windows_.end() || it->second.process == ownProcess_) return std::nullopt;
    return it->second.id;
}

ReportedWindowMoves::Token ReportedWindowMoves::addMonitor(std::uint64_t eventMask, Handler handler) {
    const Token token = nextToken_++;
    monitors_[token] = {eventMask, std::move(handler)};
    return token;
}

void ReportedWindowMoves::removeMonitor(Token token) { monitors_.erase(token); }

}  // namespace lumora::platform
