/*
 * Gives the mode controllers their queues, host calls, logging and desktop services, with a
 * fallback for the optional ones. Monitor work goes out through `postMonitor` and its results
 * return through `postMain`; the tasks in between carry the reduced copy from `forMonitorTask`.
 * The default set leaves the main queue and the clock null, so the accessors look up the process's
 * own at each use. Its window control likewise forwards each call to the one installed at that
 * moment.
 */
#include "shell/controller_services.h"

#include <filesystem>
#include <system_error>

#include "lumora/platform/serial_queue.h"

namespace lumora::multimonitor {

namespace {

// The process's window control as installed at each call: the desktop's services build it again when
// the desktop starts to let other programs' windows move (GNOME Shell, once our extension is enabled
// from the Multi Frame tab), and snapping goes through it from then on.
class InstalledWindowControl final : public platform::WindowControl {
public:
    std::optional<platform::RunningApplication> frontmostApplication() override {
        return now()->frontmostApplication();
    }
    std::optional<platform::WindowHandle> frontWindow(std::int64_t processIdentifier) override {
        return now()->frontWindow(processIdentifier);
    }
    std::optional<platform::WindowPoint> position(platform::WindowHandle window) override {
        return now()->position(window);
    }
    std::optional<platform::WindowSize> size(platform::WindowHandle window) override { return now()->size(window); }
    bool setPosition(platform::WindowHandle window, platform::WindowPoint position) override {
        return now()->setPosition(window, position);
    }
    bool setSize(platform::WindowHandle window, platform::WindowSize size) override {
        return now()->setSize(window, size);
    }
    bool setFrame(platform::WindowHandle window, platform::WindowPoint position, platform::WindowSize size) override {
        return now()->setFrame(window, position, size);
    }
    void requestFrame(platform::WindowHandle window, platform::WindowPoint position, platform::WindowSize size,
                      std::shared_ptr<platform::DispatchQueue> queue, FrameAnswer answer) override {
        now()->requestFrame(window, position, size, std::move(queue), std::move(answer));
    }
    bool placeOwnWindow(const std::string& title, platform::WindowPoint position, platform::WindowSize size) override {
        return now()->placeOwnWindow(title, position, size);
    }
    std::vector<platform::ScreenGeometry> withWorkAreas(std::vector<platform::ScreenGeometry> screens) override {
        return now()->withWorkAreas(std::move(screens));
    }
    bool compositesWindows() override { return now()->compositesWindows(); }

private:
    // The returned shared pointer keeps the control alive until the forwarded call returns, even
    // if another is installed meanwhile. Two calls in a row may reach different controls, so
    // nothing should be remembered between them.
    static std::shared_ptr<platform::WindowControl> now() { return platform::systemWindowControl(); }
};

}  // namespace

void ControllerServices::postMain(platform::Task task) const {
    (mainQueue ? *mainQueue : platform::mainQueue()).post(std::move(task));
}

// Needs a monitor queue, so it cannot be called on a copy from `forMonitorTask`, which has none.
void ControllerServices::postMonitor(platform::Task task) const {
    if (!monitorWorkStopped) {
        monitorQueue->post(std::move(task));
        return;
    }
    // The task shares ownership of the flag, so it can read it after these services are gone. The
    // flag is read when the task's turn comes, not when it is posted; a task already running is
    // not interrupted.
    monitorQueue->post([stopped = monitorWorkStopped, task = std::move(task)]() mutable {
        if (!stopped->load()) task();
    });
}

// The main queue stays in the copy so that a task can post its result. The settings queue stays
// too, so the copy does not suit tasks that run on that queue.
ControllerServices ControllerServices::forMonitorTask() const {
    ControllerServices copy = *this;
    copy.monitorQueue.reset();
    copy.configQueue.reset();
    return copy;
}

// The host is held only for the length of the call. Loading the configuration takes an empty
// folder to mean there is no file to read.
std::string ControllerServices::dataFolder() const {
    auto h = lockedHost();
    return h ? h->dataFolder() : std::string{};
}

void ControllerServices::showBusyView(bool visible) const {
    if (auto h = lockedHost()) {
        h->showBusyView(visible);
    }
}

// The clock is a plain pointer: whoever sets it must keep it alive as long as any copy of the
// services, including those inside queued tasks.
platform::Clock& ControllerServices::clockOrSystem() const {
    return clock ? *clock : platform::systemClock();
}

platform::DesktopCapabilities ControllerServices::capabilities() const {
    return desktopCapabilities ? desktopCapabilities() : platform::desktopCapabilities();
}

std::shared_ptr<platform::DesktopShortcuts> ControllerServices::shortcutsOrSession() const {
    return desktopShortcuts ? desktopShortcuts : platform::systemDesktopShortcuts();
}

std::string ControllerServices::program() const {
    if (!programPath.empty()) return programPath;
    std::error_code error;
    // On Linux this link leads to the running executable. The overload with an error code does not
    // throw when the link cannot be read; the result is then an empty text, which callers must
    // expect.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Without a logger the message is dropped, here and in the three methods below, so callers need no
// check of their own.
void ControllerServices::logError(const std::string& message) const {
    if (logger) logger->logError(message);
}
void ControllerServices::logWarning(const std::string& message) const {
    if (logger) logger->logWarning(message);
}
void ControllerServices::logInformation(const std::string& message) const {
    if (logger) logger->logInformation(message);
}
void ControllerServices::logDebug(const std::string& message) const {
    if (logger) logger->logDebug(message);
}

ControllerServices defaultControllerServices(sdk::BundlePtr bundle, std::weak_ptr<sdk::IMainAppService> host,
                                             sdk::LoggerPtr logger) {
    ControllerServices services;
    services.bundle = std::move(bundle);
    services.host = std::move(host);
    services.logger = std::move(logger);
    services.vcpAPI = std::make_shared<sdk::VCPAPI>();
    services.hotkeyAPI = std::make_shared<sdk::HotkeyAPI>(sdk::HotkeyManager::shared());
    // Monitor, settings and configuration work each get a serial queue: tasks of one kind keep
    // their order, and a slow monitor exchange does not hold up a file or a shortcut. No stop flag
    // is set here, so every monitor task runs until an owner supplies one.
    services.monitorQueue = std::make_shared<platform::SerialQueue>("Tessaly.monitor");
    services.windowControl = std::make_shared<InstalledWindowControl>();
    services.settingsQueue = std::make_shared<platform::SerialQueue>("Tessaly.settings");
    services.configQueue = std::make_shared<platform::SerialQueue>("Tessaly.config");
    return services;
}

}  // namespace lumora::multimonitor
