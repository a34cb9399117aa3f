#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/desktop_session.h"

namespace lumora::platform {

// The desktop's services, each served by one backend of the session.
enum class DesktopService : std::uint8_t {
    keys = 0,                  // every program's keys, for the hotkeys
    mediaKeys = 1,             // the brightness keys and the pointer's place
    pointer = 2,               // presses and drags anywhere on the screen
    windowControl = 3,         // other programs' windows
    screenLayout = 4,          // where the desktop places each display (the registry's bounds)
    displayConfiguration = 5,  // mirroring, rotation and the HDR preference
    capture = 6,               // pictures of whole displays
    hostDesktop = 7,           // the glasses' host: its screens, the pointer, its main window
    virtualDisplays = 8,       // displays that only the glasses show
    colorProfiles = 9,         // the displays' colour profiles
    desktopShortcuts = 10,     // the desktop's own keyboard shortcuts, which run a command of ours
};
inline constexpr std::size_t kDesktopServiceCount = 11;
inline constexpr std::array<DesktopService, kDesktopServiceCount> kDesktopServices = {
    DesktopService::keys,          DesktopService::mediaKeys,       DesktopService::pointer,
    DesktopService::windowControl, DesktopService::screenLayout,    DesktopService::displayConfiguration,
    DesktopService::capture,       DesktopService::hostDesktop,     DesktopService::virtualDisplays,
    DesktopService::colorProfiles, DesktopService::desktopShortcuts};

// Who serves a service.
enum class DesktopBackend : std::uint8_t {
    none = 0,               // the session offers it nowhere we reach: the simulation stands in, doing nothing
                            // of the desktop's, and the page says why
    simulation = 1,         // the simulation, asked for (--simulate, offscreen runs, the override)
    x11 = 2,                // the X11 session over XCB (platform/x11)
    compositorScreens = 3,  // the compositor's places of the screens as Qt reports them
    colord = 4,             // colord on the system bus
    gnome = 5,              // GNOME's display configuration on the session bus and its custom keyboard
                            // shortcuts through GSettings (platform/gnome)
    portal = 6,             // the desktop's portals (xdg-desktop-portal) on the session bus
    kde = 7,                // KDE Plasma's global shortcuts and KWin's scripting on the session bus
    gnomeShell = 8,         // our GNOME Shell extension, over the session bus
};

// The session-bus name of GNOME's display configuration, as DesktopFacts::busServices holds it.
inline constexpr const char* kMutterDisplayConfigService = "org.gnome.Mutter.DisplayConfig";
// GNOME's screen casts: its monitors' pictures and virtual monitors that live as long as their stream.
inline constexpr const char* kMutterScreenCastService = "org.gnome.Mutter.ScreenCast";
// The desktop portal's interfaces, as DesktopFacts::busServices holds them where the portal offers them.
inline constexpr const char* kPortalScreenCastService = "org.freedesktop.portal.ScreenCast";
inline constexpr const char* kPortalGlobalShortcutsService = "org.freedesktop.portal.GlobalShortcuts";
// The program's id: its desktop entry's name (com.kavo.LumoraCenter.desktop) and its bus name, by which
// a portal knows a program started from that entry.
inline constexpr const char* kProgramAppId = "com.kavo.LumoraCenter";

// KDE Plasma's global shortcuts and KWin, as DesktopFacts::busServices holds them.
inline constexpr const char* kKdeGlobalShortcutsService = "org.kde.kglobalaccel";
inline constexpr const char* kKWinBusService = "org.kde.KWin";

// Where our GNOME Shell extension (which follows and places other programs' windows) stands in the
// session, as the Shell says it.
enum class ShellExtensionState : std::uint8_t {
    unknown = 0,           // not asked, or no GNOME Shell answers on the session bus
    answers = 1,           // enabled, and it answers us
    notEnabled = 2,        // installed, not enabled
    missing = 3,           // not installed where the Shell looks
    unsupportedShell = 4,  // the Shell's version is none the extension supports
    failed = 5,            // enabled, but the Shell could not run it (its error said)
};

// "keys", "windowControl", ... as the override variable names them; "x11", "simulation", ...
std::string_view desktopServiceName(DesktopService service);
std::string_view desktopBackendName(DesktopBackend backend);

// What the chooser knows of the session: readDesktopFacts' part from the environment, then what each
// backend's probe adds; written by hand in tests.
struct DesktopFacts {
    DesktopSessionType sessionType = DesktopSessionType::none;
    std::string currentDesktop;         // XDG_CURRENT_DESKTOP, e.g. "GNOME" or "ubuntu:GNOME"
    std::set<std::string> busServices;  // the desktops' services that answer on the session bus
    std::string qtPlatform;            // Qt's platform name ("xcb", "wayland", "offscreen"); empty without Qt
    bool simulate = false;             // --simulate, or a simulated screen set named (LUMORA_SIM_SCREENS)
    bool offscreen = false;            // no screen of our own: Qt's offscreen platform
    bool windowManager = true;         // an X11 window manager answers (EWMH's _NET_SUPPORTING_WM_CHECK)
    bool gnomeShortcutSchema = false;  // GNOME's custom keyboard shortcut schemas are installed (GSettings)
    std::string appId;                 // the app id the portals know this process by (its systemd unit's)
    std::string systemdUnit;           // the unit the process runs in, e.g. "session-2.scope"
    std::string override;              // LUMORA_DESKTOP_BACKENDS, for tests and bug reports
    ShellExtensionState shellExtension = ShellExtensionState::unknown;  // asked of GNOME Shell on Wayland
    std::string shellVersion;          // GNOME Shell's, e.g. "43.9"
    std::string shellExtensionError;   // the Shell's words where it could not run the extension
    // The desktop's portal frontend owns its name on the session bus but has not said yet what it offers.
    bool portalPending = false;
};

// Why the keys and the desktop's shortcuts have no backend yet while the portal's answer is pending.
inline constexpr const char* kPortalNotAnsweredYet = "the desktop's portal has not answered yet";

// One service's backend and why it was chosen (or why the one it would have had is not there).
struct DesktopServiceChoice {
    DesktopBackend backend = DesktopBackend::none;
    std::string reason;
};

struct DesktopChoice {
    std::array<DesktopServiceChoice, kDesktopServiceCount> services;

    const DesktopServiceChoice& operator[](DesktopService service) const {
        return services[static_cast<std::size_t>(service)];
    }
    DesktopServiceChoice& operator[](DesktopService service) {
        return services[static_cast<std::size_t>(service)];
    }
};

// What a Wayland session's capture says where no portal shares the desktop's monitors.
inline constexpr const char* kWaylandCaptureUnavailable =
    "desktop capture on Wayland needs the desktop's screen-cast portal, and none answers on the session bus";

// The override variable: "simulation" (every service), or "service=backend" pairs separated by commas,
// e.g. "capture=simulation,windowControl=none".
inline constexpr const char* kDesktopOverrideVariable = "LUMORA_DESKTOP_BACKENDS";

// Chooses one backend per service from the session's facts, by this priority, first match wins:
//  1. The override variable, service by service; a backend that cannot serve a service is refused and
//     said so, and the service is chosen as if the override did not name it.
//  2. --simulate or a named simulated screen set: the simulation for every service.
//  3. Offscreen (no screen of our own): the simulation for every service.
//  4. An X11 session, with our window on its server (Qt's "xcb") or without Qt (the glasses' host):
//     X11 for keys, brightness keys, pointer, screen layout, display configuration, capture and the
//     host desktop; window control only while a window manager answers; colord for the profiles.
//     Where GNOME's display configuration answers on the session bus (GNOME on X11), the display
//     configuration is GNOME's: it keeps the arrangement the user confirms, as its Settings do.
//     The desktop's own shortcuts are none there: the hotkeys hear every program's keys themselves.
//  5. A Wayland session: the compositor lets no program watch or take other programs' keys, pointer or
//     windows, nor read the screens, so those are none, but for what the desktop's portals offer: the
//     screen-cast portal shares the monitors (capture), the GlobalShortcuts portal binds the hotkeys
//     (keys) for a process with an app id, ahead of GNOME's custom shortcuts and KDE's global shortcuts
//     (so while its frontend has not answered, neither keys nor the desktop's shortcuts have a backend,
//     and capture is the portal's until the answer says otherwise); the screens' places and the display
//     configuration are GNOME's where its display configuration answers on the session bus (and so is
//     the glasses' host's desktop: its screens, and the pointer through GNOME's remote desktop), else the
//     places come from the compositor through Qt where our window is on it; colord for the profiles.
//     On KDE Plasma, the keys are KDE's where its global shortcuts answer on the session bus (they
//     bind the hotkeys' combinations), and the pointer and window control KWin's where it answers
//     there (a script of ours in it follows and places windows). On GNOME, the pointer and window
//     control are our GNOME Shell extension's where it answers; where it is not enabled, not
//     installed, failed or the Shell's version is none it supports, the reason says which.
//     On GNOME with its custom shortcut schemas installed, the desktop's own shortcuts are GNOME's:
//     they run a command for a key combination that no program of its own can grab.
//  6. No session (a console): none for the desktop's services, colord for the profiles.
//     Where GNOME's screen casts answer there too, capture and virtual displays are GNOME's.
//  Virtual displays are none elsewhere outside the simulation: no other desktop's is reached here.
DesktopChoice chooseDesktopBackends(const DesktopFacts& facts);

// The facts of this process's session from `environment` (getenv by default), Qt's platform name
// (empty without Qt) and --simulate. The bus services, the window manager, our Shell extension and the
// portal's interfaces are left to the backends' probes (desktop_steps.h), which ask once per opening.
DesktopFacts readDesktopFacts(const std::function<const char*(const char*)>& environment,
                              std::string qtPlatform, bool simulate);

// What the services of `choice` can do, as the pages read it (desktopCapabilities()).
DesktopCapabilities desktopCapabilitiesOf(const DesktopChoice& choice);

// Whether XDG_CURRENT_DESKTOP's colon-separated list ("ubuntu:GNOME") names `desktop`.
bool currentDesktopNames(const std::string& currentDesktop, std::string_view desktop);

// What changed from one choice to the next: the services whose backend changed, to be built again, and
// those that keep their backend with a new reason.
struct DesktopChoiceDiff {
    std::set<DesktopService> backends;
    std::set<DesktopService> reasons;
};
DesktopChoiceDiff diffDesktopChoices(const DesktopChoice& before, const DesktopChoice& after);

}  // namespace lumora::platform
