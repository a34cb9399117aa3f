/*
 * Finds out which of GNOME's services a session can use and installs the clients that serve them.
 * The probing half records facts in the DesktopProbe: the shortcut schema, Mutter's bus names and
 * the state of the Shell extension. The building half opens a client and installs it for the
 * process or the system, or returns the reason it could not. Clients needed by several builders go
 * through build.owner.shared under a fixed name, and the screen casts are opened on top of the
 * shared display configuration.
 */
#include "lumora/platform/gnome/gnome_desktop.h"

#include <unistd.h>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/desktop_shortcuts.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"
#include "lumora/platform/gnome/gnome_shell_windows.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/gnome/mutter_host_desktop.h"
#include "lumora/platform/gnome/mutter_screen_cast.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/linux/linux_desktop.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/virtual_displays.h"
#include "lumora/platform/window_control.h"

namespace lumora::platform::gnome {

namespace {

// Which of GNOME's display services answer, asked where a session could offer them (GNOME on X11 too).
void probeMutter(DesktopProbe& probe, MessageBus& bus) {
    // The screen cast service is asked about only when pictures or virtual monitors are wanted; a
    // session that wants just the layout costs one bus question instead of two.
    const bool casts = probe.wantsAny({DesktopService::capture, DesktopService::virtualDisplays});
    if (!casts && !probe.wantsAny({DesktopService::screenLayout, DesktopService::displayConfiguration}))
        return;
    // The display configuration gates both names: sharedScreenCasts cannot open without
    // sharedDisplays, so a screen cast service on its own is not recorded.
    if (!bus.ownerOf(kMutterDisplayConfigService)) return;
    probe.facts.busServices.insert(kMutterDisplayConfigService);
    if (casts && bus.ownerOf(kMutterScreenCastService))
        probe.facts.busServices.insert(kMutterScreenCastService);
}

// Where our Shell extension stands. It answers only the owner of the program's bus name, which must be
// ours before it is asked.
void probeShellExtension(DesktopProbe& probe, MessageBus& bus) {
    if (!probe.wantsAny({DesktopService::pointer, DesktopService::windowControl})) return;
    const auto connection = probe.owner.sessionBus();
    // With no Shell on the bus we leave before claiming our name, and the extension's facts stay
    // as they were.
    if (!connection || !bus.ownerOf(kGnomeShellService)) return;
    const bool ours = bus.claimName(kShellWindowsService);
    const auto status = shellExtensionStatus(*connection);
    auto& facts = probe.facts;
    facts.shellExtension = status.state;
    facts.shellVersion = status.shellVersion;
    facts.shellExtensionError = status.why;
    // An extension that answers still counts as failed while another program owns our name. The
    // other states keep the reason they came with.
    if (status.state == ShellExtensionState::answers && !ours) {
        facts.shellExtension = ShellExtensionState::failed;
        facts.shellExtensionError =
            std::string("the session-bus name ") + kShellWindowsService + " is another program's";
    }
    if (facts.shellExtension == ShellExtensionState::notEnabled) {
        // Offered on the Multi Frame tab; the extension serves the next start.
        probe.enableWindowMoves = [](std::string* why) {
            // Captures nothing and fetches the session bus when it runs, so it does not depend on
            // the probe or its connection still being there.
            const auto session = sessionBusConnection();
            if (!session) {
                if (why) *why = "no session bus";
                return false;
            }
            return enableShellExtension(*session, why);
        };
    }
}

// Pointer events and window control both come from this client, so their builders ask for it under
// the same name.
std::shared_ptr<GnomeShellWindows> sharedShellWindows(DesktopBuild& build, std::string* why) {
    return build.owner.shared<GnomeShellWindows>(
        "gnome shell windows",
        [&build](std::string* reason) {
            // build is held by reference, so this opener has to run before sharedShellWindows
            // returns.
            return GnomeShellWindows::open(build.owner.sessionBus(), build.request.queue, ::getpid(),
                                           build.logLines("GNOME"), reason);
        },
        [](GnomeShellWindows& windows) { windows.shutDown(); }, why);
}

}  // namespace

std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe) {
    // Whether GNOME's custom shortcuts can be written, where a session could use them: no hotkey of ours
    // hears a Wayland compositor's keys.
    const auto& facts = probe.facts;
    // Stands before the bus checks because it needs no bus: the fact is recorded even where the
    // probe may not use one.
    if (probe.wants(DesktopService::desktopShortcuts) && facts.sessionType == DesktopSessionType::wayland &&
        !facts.simulate && !facts.offscreen) {
        probe.facts.gnomeShortcutSchema = gnomeCustomShortcutSchemaInstalled();
    }
    if (!probe.mayUseBus()) return nullptr;
    const auto bus = sessionMessageBus();
    if (!bus) return nullptr;
    probeMutter(probe, *bus);
    // Mutter is asked whatever the session type; the extension only in a Wayland session that
    // names GNOME as its desktop.
    if (probe.onWayland() && currentDesktopNames(facts.currentDesktop, "GNOME"))
        probeShellExtension(probe, *bus);
    return nullptr;
}

std::shared_ptr<MutterDisplays> sharedDisplays(DesktopBuild& build, std::string* why) {
    return build.owner.shared<MutterDisplays>(
        "gnome display configuration",
        [&build](std::string* reason) {
            auto displays =
                MutterDisplays::open(makeDbusMutterCalls(build.owner.sessionBus()), drm::registryConnectors,
                                     build.logLines("DisplayConfiguration"));
            // reason is written without a null check, so whoever runs this opener must pass a
            // valid string, even for a caller that gave no why.
            if (!displays) *reason = "GNOME's display configuration gave no monitors on the session bus";
            return displays;
        },
        [](MutterDisplays& displays) {
            // Changes are undone while the worker still runs; the other order would leave the
            // undoing without it.
            displays.undoChangesForThisRun();
            displays.shutDown();  // its worker ends here
        },
        why);
}

std::shared_ptr<MutterScreenCast> sharedScreenCasts(DesktopBuild& build, std::string* why) {
    return build.owner.shared<MutterScreenCast>(
        "gnome screen casts",
        [&build](std::string* reason) {
            // A failure has already put its words into reason, so the null is simply passed on. On
            // success the casts work on the same displays as the layout and the host desktop.
            auto displays = sharedDisplays(build, reason);
            return displays ? MutterScreenCast::open(build.owner.sessionBus(), displays, reason) : nullptr;
        },
        {}, why);
}

// Like the builders below, returns nothing on success and the reason in words on failure, in which
// case nothing has been installed.
std::optional<std::string> buildScreenLayout(DesktopBuild& build) {
    std::string why;
    auto displays = sharedDisplays(build, &why);
    if (!displays) return why;
    drm::followLayout(build, displays);
    return std::nullopt;
}

std::optional<std::string> buildDisplayConfiguration(DesktopBuild& build) {
    std::string why;
    auto displays = sharedDisplays(build, &why);
    if (!displays) return why;
    setSystemDisplayConfiguration(displays);
    // The system-wide setter and this build's settings get one object, so changes made through
    // either are the ones sharedDisplays undoes at the end.
    build.displaySettings = displays;
    return std::nullopt;
}

// GNOME's screen casts: its monitors' pictures, and virtual monitors whose capture reads the stream that
// keeps them.
std::optional<std::string> buildCapture(DesktopBuild& build) {
    std::string why;
    auto casts = sharedScreenCasts(build, &why);
    if (!casts) return why;
    setProcessScreenCapture(casts);
    return std::nullopt;
}

std::optional<std::string> buildVirtualDisplays(DesktopBuild& build) {
    std::string why;
    auto casts = sharedScreenCasts(build, &why);
    if (!casts) return why;
    setProcessVirtualDisplays(casts);
    shareOwnVirtualDisplays(build, casts->virtualMonitors());
    // Clears the process-wide pointer when the build ends, so that nobody reaches the virtual
    // displays of a session that is over.
    build.end = [] { setProcessVirtualDisplays(nullptr); };
    return std::nullopt;
}

// The screens and the pointer are GNOME's; the host's main window is GNOME Shell's, through our
// extension, where a Shell runs (the extension answers each call or not), else the stand-in's.
std::optional<std::string> buildHostDesktop(DesktopBuild& build) {
    std::string why;
    auto displays = sharedDisplays(build, &why);
    if (!displays) return why;
    const auto connection = build.owner.sessionBus();
    // processHostDesktop() has to be read before the setters below replace it: the desktop in
    // place until now is handed to the new one.
    auto desktop = MutterHostDesktop::open(connection, displays, processHostDesktop());
    if (!desktop) return "GNOME's display configuration gave no monitors";
    // The closer keeps its own copy of the pointer and is made before desktop is moved away below;
    // after that move it would capture null.
    build.end = [desktop] { desktop->shutDown(); };  // GNOME ends its remote desktop
    const auto bus = sessionMessageBus();
    if (bus && bus->ownerOf(kGnomeShellService)) {
        setProcessHostDesktop(
            withHostWindowManager(desktop, std::make_shared<ShellHostWindowManager>(connection, ::getpid())));
    } else {
        setProcessHostDesktop(std::move(desktop));
    }
    return std::nullopt;
}

std::optional<std::string> buildDesktopShortcuts(DesktopBuild& build) {
    std::string why;
    auto shortcuts = GnomeCustomShortcuts::open(&why);
    if (!shortcuts) return why;
    setSystemDesktopShortcuts(std::move(shortcuts));
    build.end = [] { setSystemDesktopShortcuts(nullptr); };
    return std::nullopt;
}

std::optional<std::string> buildShellPointer(DesktopBuild& build) {
    std::string why;
    auto windows = sharedShellWindows(build, &why);
    if (!windows) return why;
    setSystemPointerEventSource(windows);
    return std::nullopt;
}

std::optional<std::string> buildShellWindowControl(DesktopBuild& build) {
    std::string why;
    auto windows = sharedShellWindows(build, &why);
    if (!windows) return why;
    setSystemWindowControl(windows);
    // Only the system-wide pointer is cleared here. Shutting the client down is left to the closer
    // in sharedShellWindows, since the pointer source uses the same client.
    build.end = [] { setSystemWindowControl(nullptr); };
    return std::nullopt;
}

}  // namespace lumora::platform::gnome
