/*
 * Checks which backend each desktop service gets from a set of session facts, and what reason is
 * given for it. The facts are plain values filled in by hand, so no session, bus or display is
 * needed. One table of sessions goes through chooseDesktopBackends(), and its rows compare the
 * full list of backends and a part of one service's reason. The remaining tests cover the exact
 * text for capture on Wayland, how readDesktopFacts() fills the facts from the environment, and
 * how two choices are compared when a fact arrives later.
 */
#include "lumora/platform/desktop/desktop_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::platform {
namespace {

// The backends of every service in the order of kDesktopServices: keys, mediaKeys, pointer,
// windowControl, screenLayout, displayConfiguration, capture, hostDesktop, virtualDisplays,
// colorProfiles, desktopShortcuts.
std::string backendsOf(const DesktopChoice& choice) {
    // One string holds the whole choice, so a row also fails when a service it is not about
    // changes its backend. In "x11 x11 x11 none x11 ..." the fourth word says that windowControl
    // has none.
    std::string text;
    for (const auto service : kDesktopServices) {
        if (!text.empty()) text += ' ';
        text += desktopBackendName(choice[service].backend);
    }
    return text;
}

DesktopFacts x11Session() {
    DesktopFacts facts;
    // windowManager is left at its default, which the first row expects to count as a window
    // manager that answers.
    facts.sessionType = DesktopSessionType::x11;
    facts.qtPlatform = "xcb";
    return facts;
}

DesktopFacts waylandSession(const std::string& desktop) {
    DesktopFacts facts;
    // Nothing is on the bus and there is no app id, portal or extension state; the rows add just
    // the facts they are about.
    facts.sessionType = DesktopSessionType::wayland;
    facts.currentDesktop = desktop;
    facts.qtPlatform = "wayland";
    return facts;
}

// backends must match in full, while reason is searched for inside the service's text, so a row
// can quote just the part that its facts decide.
struct SessionCase {
    const char* name;
    DesktopFacts facts;
    const char* backends;
    DesktopService service;  // whose reason is checked
    const char* reason;      // a part of it
};

std::vector<SessionCase> sessionCases() {
    // The variants are copies of a base session with a few facts changed, so a difference between
    // two rows can be traced to those facts.
    DesktopFacts noWindowManager = x11Session();
    noWindowManager.windowManager = false;
    DesktopFacts gnomeX11 = x11Session();
    // A list separated by colons; the row expects GNOME to be found in it although it is not the
    // first entry.
    gnomeX11.currentDesktop = "ubuntu:GNOME";
    // On X11 this name moves displayConfiguration to gnome and leaves screenLayout and hostDesktop
    // on x11. On Wayland the display configuration service gives all three to gnome.
    gnomeX11.busServices = {"org.gnome.Mutter.DisplayConfig"};
    DesktopFacts host = x11Session();
    host.qtPlatform.clear();  // the glasses' host, which has no Qt
    DesktopFacts offscreen = x11Session();
    offscreen.qtPlatform = "offscreen";
    // Set by hand because the chooser takes the facts as they are; it is readDesktopFacts() that
    // derives this one from the Qt platform's name.
    offscreen.offscreen = true;
    DesktopFacts simulate = x11Session();
    simulate.simulate = true;
    DesktopFacts overridden = x11Session();
    // Four rules in one string: capture is taken as asked, the space before windowControl is
    // skipped, colorProfiles refuses x11 and keeps colord, and the unknown service is passed over.
    overridden.override = "capture=simulation, windowControl=none,colorProfiles=x11,unknown=x11";
    DesktopFacts allSimulated = waylandSession("GNOME");
    // A backend named without a service applies to all of them, so even a Wayland session becomes
    // fully simulated.
    allSimulated.override = "simulation";
    // Default facts stand for no session at all. The row still expects colord for colorProfiles,
    // which does not depend on a session here.
    DesktopFacts console;
    DesktopFacts gnomeShortcuts = waylandSession("GNOME");
    // This fact alone turns desktopShortcuts from none to gnome; the other ten services stay as in
    // the plain GNOME row.
    gnomeShortcuts.gnomeShortcutSchema = true;
    DesktopFacts kdeWithSchemas = waylandSession("KDE");
    // The same schemas must change nothing here: the desktop has to be GNOME as well, or a
    // shortcut would be offered that this desktop does not read.
    kdeWithSchemas.gnomeShortcutSchema = true;
    // GNOME 48 and KDE Plasma: both portals, started from the menu entry or not.
    DesktopFacts portals = waylandSession("GNOME");
    // The schemas are present on purpose: desktopShortcuts must still be none, because the portal
    // binds the hotkey itself.
    portals.gnomeShortcutSchema = true;
    portals.busServices = {kPortalScreenCastService, kPortalGlobalShortcutsService};
    portals.appId = kProgramAppId;
    DesktopFacts portalsWithoutAppId = portals;
    // Without an app id the GlobalShortcuts portal cannot be used: keys becomes none and
    // desktopShortcuts falls back to gnome. Capture stays with the portal, which needs no app id
    // for it.
    portalsWithoutAppId.appId.clear();
    // Quoted in the reason for keys, so that the user can see how the program was started.
    portalsWithoutAppId.systemdUnit = "session-2.scope";
    DesktopFacts screenCastOnly = waylandSession("GNOME");
    // Capture goes to the portal, while keys stays none because the shortcuts portal is not among
    // the services.
    screenCastOnly.busServices = {kPortalScreenCastService};
    // The frontend owns its name and has not answered yet: GNOME with its schemas, KDE with its global
    // shortcuts.
    DesktopFacts gnomePending = gnomeShortcuts;
    // Until the answer comes, keys and desktopShortcuts are both none even though the schemas are
    // there, while capture is already given to the portal.
    gnomePending.portalPending = true;
    gnomePending.appId = kProgramAppId;
    DesktopFacts kdePending = waylandSession("KDE");
    // KDE's service could bind the keys at once, but the row expects none until the portal has
    // answered, and that without an app id too.
    kdePending.busServices = {kKdeGlobalShortcutsService};
    kdePending.portalPending = true;
    DesktopFacts overriddenShortcuts = x11Session();
    // No x11 backend exists for this service, so the request is refused; the reason names the
    // refusal first and then the usual explanation.
    overriddenShortcuts.override = "desktopShortcuts=x11";
    // Rows with the same facts differ in the service whose reason they check, since a row checks
    // one reason. Apart from the three simulated rows, colorProfiles is colord throughout.
    return {
        {"X11 with a window manager", x11Session(), "x11 x11 x11 x11 x11 x11 x11 x11 none colord none",
         DesktopService::windowControl, "an X11 session with a window manager"},
        {"X11 without a window manager", noWindowManager, "x11 x11 x11 none x11 x11 x11 x11 none colord none",
         DesktopService::windowControl, "no window manager answers"},
        {"GNOME on X11", gnomeX11, "x11 x11 x11 x11 x11 gnome x11 x11 none colord none",
         DesktopService::desktopShortcuts, "the hotkeys hear every program's keys in GNOME on X11"},
        {"the glasses' host on X11", host, "x11 x11 x11 x11 x11 x11 x11 x11 none colord none",
         DesktopService::screenLayout, "an X11 session"},
        {"GNOME on Wayland", waylandSession("GNOME"),
         "none none none none compositorScreens none none none none colord none",
         DesktopService::desktopShortcuts,
         "schema (org.gnome.settings-daemon.plugins.media-keys) is not installed"},
        {"GNOME on Wayland with its custom shortcut schemas", gnomeShortcuts,
         "none none none none compositorScreens none none none none colord gnome",
         DesktopService::desktopShortcuts, "GNOME's custom keyboard shortcuts run a command"},
        {"the schemas on another Wayland desktop", kdeWithSchemas,
         "none none none none compositorScreens none none none none colord none",
         DesktopService::desktopShortcuts, "this desktop's own keyboard shortcuts are not reached here"},
        {"GNOME on Wayland with its display configuration on the bus",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             // One bus name gives gnome three services: screenLayout, which otherwise reads
             // compositorScreens, displayConfiguration and hostDesktop.
             facts.busServices = {kMutterDisplayConfigService};
             return facts;
         }(),
         "none none none none gnome gnome none gnome none colord none", DesktopService::screenLayout,
         "GNOME's display configuration answers on the session bus"},
        {"GNOME on Wayland with our Shell extension answering",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             facts.busServices = {kMutterDisplayConfigService};
             // Against the row before, pointer and windowControl change to gnomeShell and nothing
             // else does; keys stay none even with the extension.
             facts.shellExtension = ShellExtensionState::answers;
             facts.shellVersion = "43.9";
             return facts;
         }(),
         "none none gnomeShell gnomeShell gnome gnome none gnome none colord none", DesktopService::windowControl,
         "our GNOME Shell extension answers on the session bus and places windows"},
        {"GNOME on Wayland, our Shell extension installed but not enabled",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             // An extension that is not answering gives no backend. This state and the next three
             // leave the same list as plain GNOME and differ in the reason, which tells the user
             // what is wrong.
             facts.shellExtension = ShellExtensionState::notEnabled;
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::windowControl,
         "other programs' windows, and our GNOME Shell extension (lumora-center@kavo.com) is installed but not "
         "enabled"},
        {"GNOME on Wayland, our Shell extension not installed",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             // The pointer's reason is checked here, so the advice to install is covered for the
             // extension's other service as well.
             facts.shellExtension = ShellExtensionState::missing;
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::pointer,
         "is not installed: install Lumora Center's package (a build from source: run \"cmake --install\""},
        {"GNOME on Wayland, a Shell version our extension does not support",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             facts.shellExtension = ShellExtensionState::unsupportedShell;
             // The version found is quoted in the reason, next to the supported one.
             facts.shellVersion = "46.2";
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::windowControl,
         "GNOME Shell 46.2 is not a version our GNOME Shell extension (lumora-center@kavo.com) supports (43)"},
        {"GNOME on Wayland, our Shell extension failed in the Shell",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             facts.shellExtension = ShellExtensionState::failed;
             // The Shell's own error text must end up in the reason unchanged.
             facts.shellExtensionError = "SyntaxError: missing ;";
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::windowControl,
         "is enabled but GNOME Shell could not run it: SyntaxError: missing ;"},
        {"GNOME on Wayland without its Shell on the bus", waylandSession("GNOME"),
         "none none none none compositorScreens none none none none colord none", DesktopService::pointer,
         "GNOME Shell does not answer on the session bus"},
        {"our Shell extension's answer on another desktop",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             // The state counts on GNOME alone: on KDE the row expects the general Wayland reason
             // and no gnomeShell backend.
             facts.shellExtension = ShellExtensionState::answers;
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::windowControl,
         "a Wayland compositor lets no program watch or take other programs' windows"},
        {"the portals, started from the menu entry", portals,
         "portal none none none compositorScreens none portal none none colord none", DesktopService::keys,
         "the desktop's GlobalShortcuts portal binds the hotkeys for com.kavo.LumoraCenter"},
        {"the portals ahead of GNOME's custom shortcuts", portals,
         "portal none none none compositorScreens none portal none none colord none",
         DesktopService::desktopShortcuts, "the desktop's GlobalShortcuts portal binds the hotkey itself"},
        {"the portals, started without an app id", portalsWithoutAppId,
         "none none none none compositorScreens none portal none none colord gnome", DesktopService::keys,
         "this start has none (it runs in \"session-2.scope\", not in the app-com.kavo.LumoraCenter-"},
        {"the screen-cast portal alone (GNOME 43)", screenCastOnly,
         "none none none none compositorScreens none portal none none colord none", DesktopService::capture,
         "the desktop's screen-cast portal shares its monitors"},
        {"GNOME's portal not answered yet: no keys", gnomePending,
         "none none none none compositorScreens none portal none none colord none", DesktopService::keys,
         "the desktop's portal has not answered yet"},
        {"GNOME's portal not answered yet: no custom shortcuts", gnomePending,
         "none none none none compositorScreens none portal none none colord none",
         DesktopService::desktopShortcuts, "the desktop's portal has not answered yet"},
        {"KDE's portal not answered yet: not KDE's global shortcuts", kdePending,
         "none none none none compositorScreens none portal none none colord none", DesktopService::keys,
         "the desktop's portal has not answered yet"},
        {"GNOME on Wayland with its screen casts on the bus",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             // The second name adds capture and virtualDisplays to what the display configuration
             // gives.
             facts.busServices = {kMutterDisplayConfigService, kMutterScreenCastService};
             return facts;
         }(),
         "none none none none gnome gnome gnome gnome gnome colord none", DesktopService::virtualDisplays,
         "GNOME's screen casts answer on the session bus"},
        {"the screen-cast portal ahead of GNOME's screen casts",
         [] {
             DesktopFacts facts = waylandSession("GNOME");
             // The portal takes capture from gnome, but virtualDisplays stays with gnome: the two
             // are chosen separately although one service could give both.
             facts.busServices = {kMutterDisplayConfigService, kMutterScreenCastService, kPortalScreenCastService};
             return facts;
         }(),
         "none none none none gnome gnome portal gnome gnome colord none", DesktopService::capture,
         "the desktop's screen-cast portal shares its monitors"},
        {"another Wayland desktop", waylandSession("KDE"),
         "none none none none compositorScreens none none none none colord none", DesktopService::keys,
         "a Wayland compositor lets no program watch or take other programs' keys"},
        {"KDE Plasma with its global shortcuts and KWin on the bus",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             // The two names serve different things: the first gives keys, and KWin gives pointer,
             // windowControl, displayConfiguration, hostDesktop and virtualDisplays. screenLayout
             // stays with compositorScreens.
             facts.busServices = {kKdeGlobalShortcutsService, kKWinBusService};
             return facts;
         }(),
         "kde none kde kde compositorScreens kde none kde kde colord none", DesktopService::windowControl,
         "KWin answers on the session bus and runs our script"},
        {"KDE Plasma with KWin on the bus: the host's window is KWin's",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             // Without the shortcuts service keys falls to none and KWin's five services stay. The
             // next two rows repeat these facts to check the reasons of displayConfiguration and
             // virtualDisplays.
             facts.busServices = {kKWinBusService};
             return facts;
         }(),
         "none none kde kde compositorScreens kde none kde kde colord none", DesktopService::hostDesktop,
         "KWin answers on the session bus and runs our script, which lists the screens and places the host's window"},
        {"KDE Plasma with KWin on the bus: its outputs are placed through KDE's output management",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             facts.busServices = {kKWinBusService};
             return facts;
         }(),
         "none none kde kde compositorScreens kde none kde kde colord none", DesktopService::displayConfiguration,
         "KWin's output devices list and place its outputs (its output management mirrors none)"},
        {"KDE Plasma with KWin on the bus: its virtual outputs come through our helper",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             facts.busServices = {kKWinBusService};
             return facts;
         }(),
         "none none kde kde compositorScreens kde none kde kde colord none", DesktopService::virtualDisplays,
         "KWin's screen cast makes virtual outputs for our helper, which its desktop entry names"},
        {"KDE Plasma with its global shortcuts alone",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             // The counterpart of the KWin rows: keys is kde and none of KWin's services appear.
             facts.busServices = {kKdeGlobalShortcutsService};
             return facts;
         }(),
         "kde none none none compositorScreens none none none none colord none", DesktopService::windowControl,
         "a Wayland compositor lets no program watch or take other programs' windows"},
        {"KDE Plasma started from its menu entry: the portal binds the hotkeys",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             facts.busServices = {kKdeGlobalShortcutsService, kPortalGlobalShortcutsService};
             // The app id decides between the two: with it the portal is preferred to KDE's own
             // service, and the next row leaves it out and gets kde.
             facts.appId = kProgramAppId;
             return facts;
         }(),
         "portal none none none compositorScreens none none none none colord none", DesktopService::keys,
         "the desktop's GlobalShortcuts portal binds the hotkeys for com.kavo.LumoraCenter"},
        {"KDE Plasma started without an app id: KDE's global shortcuts",
         [] {
             DesktopFacts facts = waylandSession("KDE");
             // On GNOME a missing app id left keys at none; here KDE's service is there to take
             // over.
             facts.busServices = {kKdeGlobalShortcutsService, kPortalGlobalShortcutsService};
             return facts;
         }(),
         "kde none none none compositorScreens none none none none colord none", DesktopService::keys,
         "KDE's global shortcuts answer on the session bus and bind the hotkeys"},
        {"KDE's services on another Wayland desktop",
         [] {
             DesktopFacts facts = waylandSession("sway");
             // Names on the bus are not enough: with a desktop other than KDE both are ignored.
             facts.busServices = {kKdeGlobalShortcutsService, kKWinBusService};
             return facts;
         }(),
         "none none none none compositorScreens none none none none colord none", DesktopService::keys,
         "a Wayland compositor lets no program watch or take other programs' keys"},
        {"Wayland, our window on a nested X server",
         [] {
             DesktopFacts facts = waylandSession("sway");
             // The session is Wayland but our window is an X11 one, so screenLayout must be none
             // instead of the compositorScreens that the other sway row gets.
             facts.qtPlatform = "xcb";
             return facts;
         }(),
         "none none none none none none none none none colord none", DesktopService::screenLayout,
         "side-by-side guess"},
        {"offscreen", offscreen,
         "simulation simulation simulation simulation none simulation simulation simulation simulation "
         "simulation simulation",
         DesktopService::keys, "offscreen"},
        {"--simulate", simulate,
         "simulation simulation simulation simulation simulation simulation simulation simulation simulation "
         "simulation simulation",
         DesktopService::hostDesktop, "simulated mode"},
        {"the override, service by service", overridden,
         "x11 x11 x11 none x11 x11 simulation x11 none colord none", DesktopService::colorProfiles,
         "LUMORA_DESKTOP_BACKENDS asks for \"x11\", which cannot serve colorProfiles; colord"},
        {"the override asks X11 for the desktop's shortcuts", overriddenShortcuts,
         "x11 x11 x11 x11 x11 x11 x11 x11 none colord none", DesktopService::desktopShortcuts,
         "\"x11\", which cannot serve desktopShortcuts; the hotkeys hear"},
        {"the override, every service", allSimulated,
         "simulation simulation simulation simulation simulation simulation simulation simulation simulation "
         "simulation simulation",
         DesktopService::capture, "LUMORA_DESKTOP_BACKENDS asks for simulation"},
        {"no session", console, "none none none none none none none none none colord none",
         DesktopService::pointer, "no desktop session"},
    };
}

TEST(DesktopChoiceTest, EachSessionGetsOneBackendPerServiceWithItsReason) {
    for (const auto& session : sessionCases()) {
        // Adds the row's name to a failure, since all rows run through the same lines.
        SCOPED_TRACE(session.name);
        const auto choice = chooseDesktopBackends(session.facts);
        EXPECT_EQ(backendsOf(choice), session.backends);
        EXPECT_NE(choice[session.service].reason.find(session.reason), std::string::npos)
            << choice[session.service].reason;
        // Covers the ten services whose reason the row does not quote: a service with a working
        // backend has to explain itself as well.
        for (const auto service : kDesktopServices) {
            EXPECT_FALSE(choice[service].reason.empty()) << desktopServiceName(service);
        }
    }
}

TEST(DesktopChoiceTest, TheCaptureOfAWaylandSessionSaysWhatItWouldNeed) {
    const auto choice = chooseDesktopBackends(waylandSession("GNOME"));
    // The whole text is compared here, not a part of it, so nothing may be added before or after
    // the shared constant.
    EXPECT_EQ(choice[DesktopService::capture].reason, kWaylandCaptureUnavailable);
}

TEST(DesktopChoiceTest, TheFactsComeFromTheEnvironment) {
    const std::map<std::string, std::string> environment = {
        {"XDG_SESSION_TYPE", "x11"},
        {"DISPLAY", ":5"},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
        {"LUMORA_DESKTOP_BACKENDS", "capture=simulation"},
    };
    // Replaces getenv so that the result does not depend on where the test runs. Like getenv it
    // gives null for an unset name; the pointers stay valid because the map outlives the calls.
    const auto lookup = [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    const auto facts = readDesktopFacts(lookup, "xcb", false);
    EXPECT_EQ(facts.sessionType, DesktopSessionType::x11);
    EXPECT_EQ(facts.currentDesktop, "ubuntu:GNOME");
    EXPECT_EQ(facts.qtPlatform, "xcb");
    EXPECT_FALSE(facts.simulate);
    EXPECT_FALSE(facts.offscreen);
    EXPECT_EQ(facts.override, "capture=simulation");
    // The Qt platform's name and the simulate flag are arguments, not variables, so the same
    // lookup gives a different fact in each of these two calls.
    EXPECT_TRUE(readDesktopFacts(lookup, "offscreen", false).offscreen);
    EXPECT_TRUE(readDesktopFacts(lookup, "xcb", true).simulate);
    EXPECT_TRUE(readDesktopFacts(
                    [](const char* name) -> const char* {
                        // The string_view makes this a comparison of text; two char pointers would
                        // be compared by address. The flag passed is false, so the variable alone
                        // has to turn simulate on.
                        return std::string_view(name) == "LUMORA_SIM_SCREENS" ? "/tmp/screens.json" : nullptr;
                    },
                    "", false)
                    .simulate)
        << "a named simulated screen set is simulated mode";
}

// A later fact's choice against the one before: the services whose backend changed are built again; a
// new reason alone is only said.
TEST(DesktopChoiceTest, TheDiffOfTwoChoicesSaysWhichBackendsAndWhichReasonsChanged) {
    auto pending = waylandSession("GNOME");
    // The screen-cast service is what capture falls back to once the answer turns out not to
    // include a screen-cast portal.
    pending.busServices = {kMutterDisplayConfigService, kMutterScreenCastService};
    pending.gnomeShortcutSchema = true;
    pending.appId = kProgramAppId;
    pending.portalPending = true;
    // A copy, so that the two choices differ by the portal's answer alone.
    auto answered = pending;
    answered.portalPending = false;
    answered.busServices.insert(kPortalGlobalShortcutsService);
    const auto diff = diffDesktopChoices(chooseDesktopBackends(pending), chooseDesktopBackends(answered));
    // While pending, keys was none and capture was portal. The answer offers shortcuts but no
    // screen cast, so keys becomes portal and capture becomes gnome.
    EXPECT_EQ(diff.backends, (std::set<DesktopService>{DesktopService::keys, DesktopService::capture}));
    // desktopShortcuts is none before and after, but for another reason. The reason for keys
    // changed too and is not listed, because its backend did.
    EXPECT_EQ(diff.reasons, std::set<DesktopService>{DesktopService::desktopShortcuts});
    EXPECT_TRUE(diffDesktopChoices(chooseDesktopBackends(answered), chooseDesktopBackends(answered)).backends.empty());
}

}  // namespace
}  // namespace lumora::platform
