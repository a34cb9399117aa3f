/*
 * Connects the X11 implementations of the desktop services to the program. A probe step asks the
 * server whether its window manager answers, and a set of build functions each construct one
 * service and install it through a process-wide setter or hand it on to the build. They all get
 * the X connection from the same owner entry, so it is opened for sharing and not per service. A
 * build function returns an empty optional on success; otherwise it returns a short reason text
 * and installs nothing.
 */
#include "lumora/platform/x11/x11_desktop.h"

#include "lumora/platform/display_configuration.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/linux/linux_desktop.h"
#include "lumora/platform/media_key_tap.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/window_control.h"
#include "lumora/platform/x11/x11_connection.h"
#include "lumora/platform/x11/x11_host_desktop.h"
#include "lumora/platform/x11/x11_input.h"
#include "lumora/platform/x11/x11_randr_configuration.h"
#include "lumora/platform/x11/x11_randr_layout.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/platform/x11/x11_window_control.h"

namespace lumora::platform::x11 {

namespace {

constexpr const char* kNoServer = "no X server answers on DISPLAY";
constexpr const char* kNoRandr = "the X server speaks no RandR 1.2";

}  // namespace

// Failure to open shows as a null pointer, with kNoServer as the reason; callers that need only
// the pointer leave out why and test for null.
std::shared_ptr<X11Connection> sharedConnection(DesktopOwner& owner, std::string* why) {
    return owner.shared<X11Connection>(
        "x11 connection",
        [](std::string* reason) {
            auto connection = X11Connection::open();
            if (!connection) *reason = kNoServer;
            return connection;
        },
        // The reader ends here; the services stay with their holders and report nothing more.
        [](X11Connection& connection) { connection.close(); }, why);
}

std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe) {
    const auto& facts = probe.facts;
    // All parts must hold: an X11 session, neither a simulated nor an offscreen run, and a Qt
    // platform that is unset or xcb. An X11 session with qtPlatform "wayland" gives false, and
    // then only the override can let the probe go on.
    const bool ourWindowOnX = facts.sessionType == DesktopSessionType::x11 && !facts.simulate &&
                              !facts.offscreen && (facts.qtPlatform.empty() || facts.qtPlatform == "xcb");
    const bool served = probe.wantsAny({DesktopService::keys, DesktopService::mediaKeys,
                                        DesktopService::pointer, DesktopService::windowControl,
                                        DesktopService::screenLayout, DesktopService::displayConfiguration,
                                        DesktopService::capture, DesktopService::hostDesktop});
    // Returning here keeps a run that needs none of these services from opening a connection. The
    // override is matched as a substring, so a longer text that contains x11 counts too.
    if (!served || (!ourWindowOnX && facts.override.find("x11") == std::string::npos)) return nullptr;
    // What only the server can tell is asked once, over the connection every X11 service shares.
    if (const auto connection = sharedConnection(probe.owner))
        probe.facts.windowManager = x11WindowManagerAnswers(*connection);
    // Nothing is left to arrive later, since the answer is already in probe.facts. Without a
    // server, windowManager keeps the value it had.
    return nullptr;
}

std::optional<std::string> buildKeys(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    // Construction only registers a listener on the connection; raw key events are selected when
    // the source is started.
    setSystemKeyEventSource(std::make_shared<X11KeyEventSource>(connection, build.request.queue));
    return std::nullopt;
}

std::optional<std::string> buildMediaKeys(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    // Building the service grabs no key. The brightness keys are taken when an enabled tap wants
    // them, or briefly to find out whether another program holds them.
    setSystemMediaKeyTapService(std::make_shared<X11MediaKeyTapService>(connection, build.request.queue));
    return std::nullopt;
}

std::optional<std::string> buildPointer(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    // The source asks ownWindowAt at each left press, and a drag that began in one of our own
    // windows is kept from the monitors until the next press.
    setSystemPointerEventSource(
        std::make_shared<X11PointerEventSource>(connection, build.request.queue, build.request.ownWindowAt));
    return std::nullopt;
}

std::optional<std::string> buildWindowControl(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    // Moves other programs' windows through the window manager, over the same connection.
    setSystemWindowControl(std::make_shared<X11WindowControl>(connection, build.request.ownIdentifier));
    // Clears the process-wide setting at the end, so it no longer refers to this control.
    build.end = [] { setSystemWindowControl(nullptr); };
    return std::nullopt;
}

std::optional<std::string> buildScreenLayout(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    auto layout = X11RandrLayout::open(connection);
    if (!layout) return kNoRandr;
    drm::followLayout(build, std::move(layout));
    return std::nullopt;
}

// Mirroring, rotation and the HDR preference (none on X11) through RandR, numbered like the registry's
// connectors.
std::optional<std::string> buildDisplayConfiguration(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    auto calls = makeXcbRandrCalls(connection);
    if (!calls) return kNoRandr;
    // The connectors are passed as a function and not as a list read now, so the configuration can
    // ask for them when it needs the numbers.
    auto configuration = std::make_shared<X11DisplayConfiguration>(std::move(calls), drm::registryConnectors,
                                                                   build.logLines("DisplayConfiguration"));
    setSystemDisplayConfiguration(configuration);
    build.displaySettings = configuration;
    // The captured pointer keeps the configuration alive until its changes are undone, even if the
    // other two holders have let go of it.
    build.end = [configuration] { configuration->undoChangesForThisRun(); };
    return std::nullopt;
}

std::optional<std::string> buildCapture(DesktopBuild& build) {
    // The connection is only tested here, not passed on: it makes the build report a missing
    // server instead of installing a capture.
    if (!sharedConnection(build.owner)) return kNoServer;
    // Each display's rectangle as the registry places it, which follows RandR.
    setProcessScreenCapture(std::make_shared<X11ScreenCapture>());
    return std::nullopt;
}

std::optional<std::string> buildHostDesktop(DesktopBuild& build) {
    auto connection = sharedConnection(build.owner);
    if (!connection) return kNoServer;
    setProcessHostDesktop(std::make_shared<X11HostDesktop>(connection));
    return std::nullopt;
}

}  // namespace lumora::platform::x11
