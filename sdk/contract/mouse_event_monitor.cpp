/*
 * Turns system-wide left-button pointer events into calls of one callback while at least one
 * client name is registered. The first name registered installs three global monitors and the last
 * one to leave removes them. The three tokens are the record of what is installed, so installing,
 * removing and changing the source all go by them. The default constructor also follows changes of
 * the system's event source, while the one taking a source keeps it until useSource is called.
 */
#include "lumora/contract/mouse_event_monitor.h"

#include "lumora/platform/desktop_capabilities.h"

namespace lumora::sdk {
namespace {

platform::PointerEventType platformType(MouseEventType type) {
    switch (type) {
        case MouseEventType::leftMouseDown:
            return platform::PointerEventType::leftMouseDown;
        case MouseEventType::leftMouseUp:
            return platform::PointerEventType::leftMouseUp;
        case MouseEventType::leftMouseDragged:
            return platform::PointerEventType::leftMouseDragged;
    }
    // Reached only by a value that no case names.
    return platform::PointerEventType::leftMouseDown;
}

}  // namespace

MouseEventMonitor::MouseEventMonitor() : MouseEventMonitor(platform::systemPointerEventSource()) {
    // On the main queue, where the desktop's services set their capabilities; ended with this object.
    followingSystemSource_ = platform::whenDesktopCapabilitiesChange(
        [this] { useSource(platform::systemPointerEventSource()); });
}

MouseEventMonitor::MouseEventMonitor(std::shared_ptr<platform::PointerEventSource> source)
    : source_(std::move(source)) {}

MouseEventMonitor::~MouseEventMonitor() { stopMonitoring(); }

void MouseEventMonitor::registerClient(const std::string& pluginName) {
    // Only the step from no client to one installs monitors; a further name just joins the set.
    const bool wasEmpty = activeClients_.empty();
    activeClients_.insert(pluginName);
    if (wasEmpty && !activeClients_.empty()) {
        startMonitoring();
    }
}

void MouseEventMonitor::unregisterClient(const std::string& pluginName) {
    activeClients_.erase(pluginName);
    if (activeClients_.empty()) {
        stopMonitoring();
    }
}

void MouseEventMonitor::startMonitoring() {
    install(eventMonitorLeftMouseDown_, MouseEventType::leftMouseDown);
    install(eventMonitorLeftMouseDragged_, MouseEventType::leftMouseDragged);
    install(eventMonitorLeftMouseUp_, MouseEventType::leftMouseUp);
}

void MouseEventMonitor::stopMonitoring() {
    remove(eventMonitorLeftMouseDown_);
    remove(eventMonitorLeftMouseDragged_);
    remove(eventMonitorLeftMouseUp_);
}

void MouseEventMonitor::useSource(std::shared_ptr<platform::PointerEventSource> source) {
    if (source == source_) return;
    // Read before stopMonitoring, which empties the tokens and would bring this count to zero.
    const bool monitoring = installedMonitorCount() > 0;
    // The tokens belong to the old source, so they are given back before source_ changes.
    stopMonitoring();
    source_ = std::move(source);
    if (monitoring) startMonitoring();
}

int MouseEventMonitor::installedMonitorCount() const {
    return int{eventMonitorLeftMouseDown_.has_value()} + int{eventMonitorLeftMouseDragged_.has_value()} +
           int{eventMonitorLeftMouseUp_.has_value()};
}

void MouseEventMonitor::install(std::optional<platform::PointerEventSource::Token>& token,
                                MouseEventType type) {
    // A filled token would be overwritten and its monitor lost; without a source the token stays
    // empty, so remove never reaches a null source_.
    if (token || !source_) {
        return;
    }
    // The source drops a removed monitor's pending events, so the handler never outlives this object.
    token = source_->addGlobalMonitor(
        platform::pointerEventMaskBit(platformType(type)), [this, type](const platform::PointerEvent& event) {
            // Works on a copy, so a callback that replaces onMouseEventTriggered_ does not destroy
            // itself while running.
            if (const auto callback = onMouseEventTriggered_) {
                callback(type, MouseEvent{type, event.x, event.y, event.timestamp});
            }
        });
}

void MouseEventMonitor::remove(std::optional<platform::PointerEventSource::Token>& token) {
    if (token) {
        source_->removeMonitor(*token);
        token.reset();
    }
}

}  // namespace lumora::sdk
