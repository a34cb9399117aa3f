#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lumora/contract/mouse_event.h"
#include "lumora/platform/pointer_event_source.h"

namespace lumora::sdk {

using MouseEventCallback = std::function<void(MouseEventType type, const MouseEvent& event)>;

// Delivers left-button presses, drags and releases anywhere on the screen (bound for other
// applications) while at least one plug-in is registered. Main queue: registration, the callback and
// activeClients are used there, and events arrive there.
class MouseEventMonitor {
public:
    // Over the system's pointer source, and the one it installs later (the desktop's services build it
    // again when the desktop starts to report other programs' windows, as GNOME Shell does once our
    // extension is enabled).
    MouseEventMonitor();
    explicit MouseEventMonitor(std::shared_ptr<platform::PointerEventSource> source);
    // Removes any installed monitors first.
    virtual ~MouseEventMonitor();
    MouseEventMonitor(const MouseEventMonitor&) = delete;
    MouseEventMonitor& operator=(const MouseEventMonitor&) = delete;

    const std::set<std::string>& activeClients() const { return activeClients_; }
    // Replaces the set without installing or removing monitors.
    void setActiveClients(std::set<std::string> clients) { activeClients_ = std::move(clients); }
    const MouseEventCallback& onMouseEventTriggered() const { return onMouseEventTriggered_; }
    void setOnMouseEventTriggered(MouseEventCallback callback) {
        onMouseEventTriggered_ = std::move(callback);
    }

    // The first client installs the monitors.
    virtual void registerClient(const std::string& pluginName);
    // An empty set afterwards removes them.
    virtual void unregisterClient(const std::string& pluginName);
    // Installs each missing monitor in the order press, drag, release.
    virtual void startMonitoring();
    virtual void stopMonitoring();

    // How many of the three monitors are installed.
    int installedMonitorCount() const;
    // Takes events from `source` from now on; installed monitors move to it.
    void useSource(std::shared_ptr<platform::PointerEventSource> source);

private:
    void install(std::optional<platform::PointerEventSource::Token>& token, MouseEventType type);
    void remove(std::optional<platform::PointerEventSource::Token>& token);

    std::shared_ptr<platform::PointerEventSource> source_;
    std::set<std::string> activeClients_;
    MouseEventCallback onMouseEventTriggered_;
    std::optional<platform::PointerEventSource::Token> eventMonitorLeftMouseDown_;
    std::optional<platform::PointerEventSource::Token> eventMonitorLeftMouseDragged_;
    std::optional<platform::PointerEventSource::Token> eventMonitorLeftMouseUp_;
    std::shared_ptr<void> followingSystemSource_;
};

}  // namespace lumora::sdk
