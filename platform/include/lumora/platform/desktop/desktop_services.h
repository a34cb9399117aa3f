#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/system_log.h"

namespace lumora::platform {

struct DesktopSteps;

// What a program asks of its desktop at its edge.
struct DesktopOpenRequest {
    // From readDesktopFacts; the backends' probes add what only the desktop can tell (the X server's
    // window manager, the services on the session bus, ...).
    DesktopFacts facts;
    // The services to open; every one when empty. The glasses' host opens the screens, capture, its
    // desktop and the virtual displays only.
    std::set<DesktopService> services;
    // Where the services post their events.
    std::shared_ptr<DispatchQueue> queue;
    // Whether a point of the screen lies on one of this program's own windows (pointer events there are
    // not reported, as the desktop's own monitors never see them).
    std::function<bool(double x, double y)> ownWindowAt;
    // Window control leaves the windows of this application alone.
    std::string ownIdentifier;
    // The compositor's places of the screens, which only the program's toolkit hears of; for
    // compositorScreens.
    std::shared_ptr<DesktopLayout> compositorLayout;
    // Where each service's backend and reason are said, and the colour profiles log.
    SystemLog* log = nullptr;
};

// The desktop's services of one process, opened in three steps (desktop_steps.h: the backends' facts,
// the one choice, each service built by its backend's builder) and installed where the process's
// holders find them (systemKeyEventSource(), processScreenCapture(), the display registry's layout,
// ...). Each backend checks itself once opened and, when it does not answer, falls back to the
// stand-in with its reason. Lives in main() (or the host's command) and is shut down before it
// returns: the X11 connection's reader ends with it. Main queue only.
class DesktopServices {
public:
    static std::unique_ptr<DesktopServices> open(DesktopOpenRequest request);
    // Through the probes and builders `steps` gives (a test's fakes), which outlive the services.
    static std::unique_ptr<DesktopServices> open(DesktopOpenRequest request, const DesktopSteps& steps);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // What serves each service now and why, after the fallbacks.
    const DesktopChoice& choice() const { return choice_; }
    // What the services can do; also installed for the process (desktopCapabilities()).
    DesktopCapabilities capabilities() const;
    // The displays' settings (rotation, HDR) of the chosen display configuration; where none is reached,
    // each display says why it cannot turn, and the simulation turns every display in memory.
    std::shared_ptr<DisplaySettings> displaySettings() const { return displaySettings_; }

    // In order: other programs' windows are let go, the registry stops following the desktop's
    // arrangement, this run's display changes are put back, and the X11 connection ends. The services
    // stay usable objects with their holders that report nothing afterwards. Called by the destructor.
    void shutDown();

private:
    struct Opened;
    explicit DesktopServices(std::unique_ptr<Opened> opened);
    // Builds `service` with its chosen backend, else (where that cannot) with none and the reason.
    void build(DesktopService service);
    // Takes the later facts the probes left, on the request's queue, where a service asked waits for one.
    void takeLaterFacts();
    // Chooses again with a later fact and builds again what changed.
    void takeFact(const std::function<void(DesktopFacts&)>& change);
    bool wanted(DesktopService service) const;
    void logChoice(DesktopService service) const;

    DesktopChoice choice_;
    std::shared_ptr<DisplaySettings> displaySettings_;
    std::unique_ptr<Opened> opened_;
};

// The services the glasses' host asks of its desktop: the screens, capture, its own desktop (pointer,
// screens, main window) and the virtual displays.
std::set<DesktopService> hostDesktopServices();

// The desktop's services for a library that a process not ours loads (the glasses' bundles, whose host
// knows nothing of them). The first hold in a process that opened none itself opens the host's
// services (hostDesktopServices) through the chooser, with the session's facts and no toolkit, once for
// the process; where the process opened a set of its own (DesktopServices::open, as veyra-host does),
// that set is shared and nothing is opened. The set opened here is shut down when the last hold is let
// go (the library's unload) or at the process's exit, whichever comes first. Any thread.
class ProcessDesktopHold {
public:
    ProcessDesktopHold();
    ~ProcessDesktopHold();
    ProcessDesktopHold(const ProcessDesktopHold&) = delete;
    ProcessDesktopHold& operator=(const ProcessDesktopHold&) = delete;
};

// Whether a set of desktop services is open in this process now, of its own or for its libraries.
bool processDesktopServicesOpen();

// Each service's backend and reason as the log says them: "keys: x11 (an X11 session)".
std::string describeDesktopChoice(const DesktopChoice& choice, DesktopService service);

}  // namespace lumora::platform
