#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/contract/hotkey_manager.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/desktop_shortcuts.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/notification_center.h"
#include "lumora/platform/window_control.h"

namespace lumora::multimonitor {

class OverlayHost;

// The plug-in's metadata name: the key of its hotkey and mouse-client registrations too.
inline constexpr const char* kPluginName = "Tessaly";
// The prefix of every log line of the plug-in.
inline constexpr const char* kLogPrefix = "[Tessaly] ";

// What the three mode controllers share: the plug-in's bundle, the host (held weakly: the host owns
// the plug-in), the logger, the monitor commands, the hotkey service and the two queues. DDC/CI work
// runs in call order on `monitorQueue`; results come back through `mainQueue`.
struct ControllerServices {
    sdk::BundlePtr bundle;
    std::weak_ptr<sdk::IMainAppService> host;
    sdk::LoggerPtr logger;
    std::shared_ptr<sdk::VCPAPI> vcpAPI;
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI;
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    std::shared_ptr<platform::DispatchQueue> monitorQueue;
    // Window frames: other applications' windows, the session's screens and the overlay windows.
    std::shared_ptr<platform::WindowControl> windowControl;
    std::shared_ptr<platform::ScreenSource> screenSource;
    std::shared_ptr<OverlayHost> overlayHost;
    // The time stamp of a damaged file's name; null means the system clock.
    platform::Clock* clock = nullptr;
    // Where the application's own requests arrive (a KVM switch asked from outside); null means the
    // process's application notifications.
    platform::NotificationCenter* applicationNotifications = nullptr;
    // Set when the plug-in ends: monitor work still queued is then skipped, so a quit waits at most for
    // the exchange in progress. Null: every task runs.
    std::shared_ptr<std::atomic<bool>> monitorWorkStopped;
    // The desktop's own keyboard shortcuts (null: the session's, read at each use) and the queue their
    // blocking reads and writes run on, never the main queue.
    std::shared_ptr<platform::DesktopShortcuts> desktopShortcuts;
    std::shared_ptr<platform::DispatchQueue> settingsQueue;
    // The queue the configuration file is read on, never the main queue; null: a serial queue of the
    // controller's own.
    std::shared_ptr<platform::DispatchQueue> configQueue;
    // The hotkeys the desktop binds for us (its GlobalShortcuts portal); null: the session's, if any.
    std::shared_ptr<platform::GlobalShortcuts> globalShortcuts;
    // What the desktop's services can do; none: the process's.
    std::function<platform::DesktopCapabilities()> desktopCapabilities;
    // This installation's program, which a desktop's shortcut runs; empty: the running program.
    std::string programPath;

    sdk::MainAppServicePtr lockedHost() const { return host.lock(); }
    // A null main queue means the process's main queue at the time of posting.
    void postMain(platform::Task task) const;
    void postMonitor(platform::Task task) const;
    // The host's data folder, or an empty text when the host is gone.
    std::string dataFolder() const;
    // A copy for tasks posted to the monitor or the configuration queue: without those queues, so that
    // a task never keeps its own queue alive (its thread would have to join itself).
    ControllerServices forMonitorTask() const;
    void showBusyView(bool visible) const;
    platform::Clock& clockOrSystem() const;
    platform::DesktopCapabilities capabilities() const;
    std::shared_ptr<platform::DesktopShortcuts> shortcutsOrSession() const;
    // programPath, else the running program's absolute path.
    std::string program() const;

    void logError(const std::string& message) const;
    void logWarning(const std::string& message) const;
    void logInformation(const std::string& message) const;
    void logDebug(const std::string& message) const;
};

// The services at the program's edge: the process's main queue (as installed when work is posted), a
// serial monitor queue of the plug-in's own, the process-wide hotkey manager, monitor commands on the
// system clock, the system's window control and a serial queue for the desktop's settings. Without a
// screen source the session's installed one is read at each press; the overlay host comes from the page
// target.
ControllerServices defaultControllerServices(sdk::BundlePtr bundle, std::weak_ptr<sdk::IMainAppService> host,
                                             sdk::LoggerPtr logger);

}  // namespace lumora::multimonitor
