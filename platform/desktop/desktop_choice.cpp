/*
 * Decides which backend serves each desktop service and words a reason for each decision, using a
 * record of facts about the session. readDesktopFacts fills the part of that record the
 * environment can tell, and chooseDesktopBackends turns a whole record into a choice. The override
 * is applied first and its picks are locked; then one branch for the kind of session runs its
 * rules through a shared Chooser, where a later rule replaces an earlier one. Some rules read back
 * the keys choice, so their order matters. The finished choice can be compared with another by
 * diffDesktopChoices or reduced by desktopCapabilitiesOf to yes/no answers with reasons for each
 * "no".
 */
#include "lumora/platform/desktop/desktop_choice.h"

#include <cstdlib>
#include <utility>

namespace lumora::platform {
namespace {

// Indexed by the numeric value of DesktopService, so the order here must follow the enumerators.
// These are also the words the override accepts to the left of "=", so renaming one changes what
// users have to type.
constexpr std::array<std::string_view, kDesktopServiceCount> kServiceNames = {
    "keys",    "mediaKeys",   "pointer",         "windowControl", "screenLayout",    "displayConfiguration",
    "capture", "hostDesktop", "virtualDisplays", "colorProfiles", "desktopShortcuts"};

// Indexed by the numeric value of DesktopBackend, and backendNamed casts an index back to the
// enum. A name out of place would therefore make the override pick a different backend than the
// one it spells.
constexpr std::array<std::string_view, 9> kBackendNames = {
    "none", "simulation", "x11", "compositorScreens", "colord", "gnome", "portal", "kde", "gnomeShell"};

// Exact, case-sensitive match; "Keys" finds nothing. The caller treats an empty result as an item
// to skip.
std::optional<DesktopService> serviceNamed(std::string_view name) {
    for (const auto service : kDesktopServices) {
        if (desktopServiceName(service) == name) return service;
    }
    return std::nullopt;
}

// The position in the table is the enumerator's value: "portal" stands at index 6 and becomes
// DesktopBackend(6). Unknown or empty text gives nullopt, which applyOverride handles like a
// backend that cannot serve.
std::optional<DesktopBackend> backendNamed(std::string_view name) {
    for (std::size_t i = 0; i < kBackendNames.size(); ++i) {
        if (kBackendNames[i] == name) return static_cast<DesktopBackend>(i);
    }
    return std::nullopt;
}

// Whether `backend` has an implementation of `service` at all.
bool serves(DesktopBackend backend, DesktopService service) {
    // Consulted for the override only; the rules further down do not ask it. A backend that gains
    // a service must be added here too, or the override will refuse it. There is no default case,
    // so a compiler that warns about unhandled enumerators can point out a new backend.
    switch (backend) {
        case DesktopBackend::none:
        case DesktopBackend::simulation:
            // Accepting none for every service is what lets the override switch one off, as in
            // "capture=none".
            return true;
        case DesktopBackend::x11:
            // Stated as exclusions: x11 serves every service but these three, so a service newly
            // added to the enum counts as served by x11 until it is excluded here.
            return service != DesktopService::virtualDisplays && service != DesktopService::colorProfiles &&
                   service != DesktopService::desktopShortcuts;
        case DesktopBackend::compositorScreens:
            return service == DesktopService::screenLayout;
        case DesktopBackend::colord:
            return service == DesktopService::colorProfiles;
        case DesktopBackend::gnome:
            return service == DesktopService::screenLayout ||
                   service == DesktopService::displayConfiguration ||
                   service == DesktopService::desktopShortcuts || service == DesktopService::capture ||
                   service == DesktopService::virtualDisplays || service == DesktopService::hostDesktop;
        case DesktopBackend::portal:
            return service == DesktopService::capture || service == DesktopService::keys;
        case DesktopBackend::kde:
            return service == DesktopService::keys || service == DesktopService::pointer ||
                   service == DesktopService::windowControl || service == DesktopService::hostDesktop ||
                   service == DesktopService::displayConfiguration ||
                   service == DesktopService::virtualDisplays;
        case DesktopBackend::gnomeShell:
            return service == DesktopService::pointer || service == DesktopService::windowControl;
    }
    return false;
}

// Strips spaces and tabs at both ends and returns a view into the caller's text, which must
// outlive it. Text that is all blanks comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// What the override asked of each service and could not have, said before the reason of its choice.
using Refusals = std::array<std::string, kDesktopServiceCount>;

// The override's part: what it asks of each service, and what it asks that cannot be.
void applyOverride(const std::string& text, DesktopChoice& choice,
                   std::array<bool, kDesktopServiceCount>& chosen, Refusals& refused) {
    // Items are separated by commas and taken left to right, a later one replacing an earlier one
    // for the same service. "x11, capture=portal" first gives x11 the eight services it serves,
    // then moves capture to the portal; the remaining three are left to the rules.
    const std::string variable = kDesktopOverrideVariable;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // Without a further comma the position is npos, and substr then takes all that is left, so
        // the last item needs no case of its own.
        const std::string_view item = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        // Passes over what doubled or trailing commas leave behind, as in "x11,,".
        if (item.empty()) continue;
        const auto equals = item.find('=');
        const std::string_view serviceText =
            equals == std::string_view::npos ? "" : trimmed(item.substr(0, equals));
        // A bare item such as "x11" is a backend name meant for every service. For "keys=" this is
        // empty, which names no backend, so the keys get a refusal.
        const std::string_view backendText =
            trimmed(equals == std::string_view::npos ? item : item.substr(equals + 1));
        // Not checked yet: an unknown name matters only where a service was named with it, so that
        // the refusal can be told with that service.
        const auto backend = backendNamed(backendText);
        std::optional<DesktopService> only;
        if (equals != std::string_view::npos) {
            only = serviceNamed(serviceText);
            if (!only) continue;  // a service we do not have: nothing to choose
        }
        for (const auto service : kDesktopServices) {
            if (only && *only != service) continue;
            auto& entry = choice[service];
            const auto index = static_cast<std::size_t>(service);
            // A bare backend takes just the services it can serve and passes over the others in
            // silence; only an item that names its service earns a refusal. "colord" sets the
            // colour profiles alone, while "keys=colord" leaves the keys to the rules and notes
            // why.
            if (backend && serves(*backend, service)) {
                entry = {*backend, variable + " asks for " + std::string(backendText)};
                // Locks the entry: choose() returns early for this service from now on, so the
                // rules cannot replace what was asked for.
                chosen[index] = true;
            } else if (only) {
                // Said with the choice made without it.
                refused[index] = variable + " asks for \"" + std::string(backendText) +
                                 "\", which cannot serve " + std::string(desktopServiceName(service)) + "; ";
            }
        }
    }
}

// Records a rule's choice for one service unless the override has locked it. The entry is replaced
// whole, so the last rule to speak wins; callers rely on this when they write a fallback first and
// a better backend after it. Since the text is rebuilt each time, the refusal in front appears
// once however often a service is chosen.
void choose(DesktopChoice& choice, const std::array<bool, kDesktopServiceCount>& chosen,
            const Refusals& refused, DesktopService service, DesktopBackend backend, std::string reason) {
    const auto index = static_cast<std::size_t>(service);
    // A locked service also drops its refusal: with "keys=colord,keys=x11" the reason shown is
    // only that x11 was asked for.
    if (chosen[index]) return;
    // After what the override asked of it and could not have, if anything.
    choice[service] = {backend, refused[index] + std::move(reason)};
}

// Goes by the desktop's name alone. Whether GNOME's display configuration really answers is a
// separate question, which hasMutter settles.
bool isGnome(const std::string& currentDesktop) { return currentDesktopNames(currentDesktop, "GNOME"); }

// Why our GNOME Shell extension does not serve the windows, as the Multi Frame tab says it; empty where
// it does.
std::string shellExtensionReason(const DesktopFacts& facts) {
    // The texts that use this phrase are parts of sentences, without a capital or full stop,
    // because chooseWaylandWindows appends them after "and ".
    const std::string extension = "our GNOME Shell extension (lumora-center@kavo.com)";
    switch (facts.shellExtension) {
        case ShellExtensionState::answers:
            // Emptiness is the signal here: chooseWaylandWindows picks the extension exactly when
            // no reason comes back, so every other state must give some text.
            return {};
        case ShellExtensionState::notEnabled:
            return extension + " is installed but not enabled";
        case ShellExtensionState::missing:
            return extension + " is not installed: install Lumora Center's package (a build from source: run "
                               "\"cmake --install\" on it), then log out and in again";
        case ShellExtensionState::unsupportedShell:
            return "GNOME Shell " + facts.shellVersion + " is not a version " + extension + " supports (43)";
        case ShellExtensionState::failed:
            return extension + " is enabled but GNOME Shell could not run it" +
                   (facts.shellExtensionError.empty() ? std::string() : ": " + facts.shellExtensionError);
        // Leaves the switch for the general reason below, which blames the shell's silence and not
        // the extension.
        case ShellExtensionState::unknown:
            break;
    }
    return "GNOME Shell does not answer on the session bus, so " + extension + " cannot be asked";
}

// One choice being made: what the override chose stands, and what it refused is said first.
struct Chooser {
    DesktopChoice choice;
    // Starts all false and is set only by applyOverride. The rules never lock a service, which is
    // why they can overrule one another.
    std::array<bool, kDesktopServiceCount> chosen{};
    Refusals refused;

    // Lets the rules read as plain calls, chooseOne(service, backend, reason), while the locks and
    // refusals travel along unseen.
    void operator()(DesktopService service, DesktopBackend backend, const std::string& reason) {
        choose(choice, chosen, refused, service, backend, reason);
    }
    // Gives every service the same answer. Callers that want an exception make a second call for
    // that service afterwards; made before, it would be overwritten.
    void all(DesktopBackend backend, const std::string& reason) {
        for (const auto service : kDesktopServices) (*this)(service, backend, reason);
    }
};

constexpr const char* kNoVirtualDisplays = "no desktop's virtual displays are reached here";
constexpr const char* kMutterReason = "GNOME's display configuration answers on the session bus";

// What a Wayland compositor keeps to itself: "keys", "pointer", "windows".
std::string closed(const char* what) {
    // The argument ends the sentence, so callers may pass more than a noun: closed("pointer, and
    // ") followed by the extension's reason reads as one sentence.
    return std::string("a Wayland compositor lets no program watch or take other programs' ") + what;
}

// Tests the bus name and not the desktop's name, so a session that does not call itself GNOME is
// still served this way if the service is there.
bool hasMutter(const DesktopFacts& facts) { return facts.busServices.count(kMutterDisplayConfigService) > 0; }

// An X11 session with our window on its server, or without Qt (the glasses' host).
void chooseX11(Chooser& chooseOne, const DesktopFacts& facts) {
    const std::string session = isGnome(facts.currentDesktop) ? "GNOME on X11" : "an X11 session";
    for (const auto service : {DesktopService::keys, DesktopService::mediaKeys, DesktopService::pointer,
                               DesktopService::screenLayout, DesktopService::displayConfiguration,
                               DesktopService::capture, DesktopService::hostDesktop}) {
        // On X11 too, the display configuration goes through GNOME's service when it is present;
        // the other services in this list stay with x11.
        if (service == DesktopService::displayConfiguration && hasMutter(facts)) {
            chooseOne(service, DesktopBackend::gnome, kMutterReason);
            continue;
        }
        chooseOne(service, DesktopBackend::x11, session);
    }
    // Moving other programs' windows is asked of the window manager, so an X server without one
    // still gives keys, pointer and capture but no window control.
    if (facts.windowManager) {
        chooseOne(DesktopService::windowControl, DesktopBackend::x11, session + " with a window manager");
    } else {
        chooseOne(DesktopService::windowControl, DesktopBackend::none,
                  "no window manager answers on the X server, so no window can be moved through it");
    }
    chooseOne(DesktopService::virtualDisplays, DesktopBackend::none, kNoVirtualDisplays);
    chooseOne(DesktopService::colorProfiles, DesktopBackend::colord, "colord keeps the session's profiles");
    chooseOne(DesktopService::desktopShortcuts, DesktopBackend::none,
              "the hotkeys hear every program's keys in " + session);
}

// The portal binds the hotkeys where it can, ahead of KDE's global shortcuts.
void chooseWaylandKeys(Chooser& chooseOne, const DesktopFacts& facts) {
    // The keys stay unbound while the portal's answer is awaited, and the KDE rule below holds
    // back as well. Otherwise the hotkeys could be bound in one place and have to move once the
    // portal answers.
    if (facts.portalPending) {
        chooseOne(DesktopService::keys, DesktopBackend::none, kPortalNotAnsweredYet);
    } else if (facts.busServices.count(kPortalGlobalShortcutsService) == 0) {
        chooseOne(DesktopService::keys, DesktopBackend::none, closed("keys"));
    } else if (!facts.appId.empty()) {
        // The portal needs both its GlobalShortcuts service on the bus and an app id for this
        // process; either one alone leads to another branch.
        chooseOne(DesktopService::keys, DesktopBackend::portal,
                  "the desktop's GlobalShortcuts portal binds the hotkeys for " + facts.appId);
    } else {
        // The portal is there but the program has no app id, so the reason tells the user what to
        // do. It quotes the systemd unit found, or says "no systemd unit" when that is empty.
        chooseOne(DesktopService::keys, DesktopBackend::none,
                  "the desktop's GlobalShortcuts portal binds hotkeys only for a program it knows by its app "
                  "id, and this start has none (it runs in " +
                      (facts.systemdUnit.empty() ? std::string("no systemd unit")
                                                 : "\"" + facts.systemdUnit + "\"") +
                      ", not in the app-" + kProgramAppId + "-….scope of a start from its menu entry " +
                      kProgramAppId + ".desktop): start Lumora Center from the desktop's menu");
    }
    chooseOne(DesktopService::mediaKeys, DesktopBackend::none, closed("keys"));
    // Reads back the keys choice just made, so it has to follow the branches above. It replaces
    // their "none" when KDE's service answers, for example where the portal exists but this start
    // has no app id.
    if (currentDesktopNames(facts.currentDesktop, "KDE") &&
        facts.busServices.count(kKdeGlobalShortcutsService) && !facts.portalPending &&
        chooseOne.choice[DesktopService::keys].backend != DesktopBackend::portal) {
        // Behind the portal, which binds them where the program has an app id.
        chooseOne(DesktopService::keys, DesktopBackend::kde,
                  "KDE's global shortcuts answer on the session bus and bind the hotkeys");
    }
}

// Other programs' windows and the pointer: KWin's script or our GNOME Shell extension, where they answer.
void chooseWaylandWindows(Chooser& chooseOne, const DesktopFacts& facts) {
    // Fallbacks for both services, written first so that a compositor matched by neither test
    // below still has an answer.
    chooseOne(DesktopService::pointer, DesktopBackend::none, closed("pointer"));
    chooseOne(DesktopService::windowControl, DesktopBackend::none, closed("windows"));
    // Both the desktop's name and KWin's bus name are required; either alone leaves the fallbacks
    // in place.
    if (currentDesktopNames(facts.currentDesktop, "KDE") && facts.busServices.count(kKWinBusService)) {
        const std::string kwin = "KWin answers on the session bus and runs our script";
        chooseOne(DesktopService::pointer, DesktopBackend::kde, kwin + ", which reports window moves");
        chooseOne(DesktopService::windowControl, DesktopBackend::kde, kwin + ", which places windows");
    }
    if (!isGnome(facts.currentDesktop)) return;
    if (const std::string why = shellExtensionReason(facts); why.empty()) {
        const std::string shell = "our GNOME Shell extension answers on the session bus";
        chooseOne(DesktopService::pointer, DesktopBackend::gnomeShell, shell + " and reports window moves");
        chooseOne(DesktopService::windowControl, DesktopBackend::gnomeShell, shell + " and places windows");
    } else {
        // Replaces the plain fallback with one that also says what is wrong with the extension,
        // such as "is installed but not enabled", since that is something the user can change.
        chooseOne(DesktopService::pointer, DesktopBackend::none, closed("pointer, and ") + why);
        chooseOne(DesktopService::windowControl, DesktopBackend::none, closed("windows, and ") + why);
    }
}

// The screens' places, the display configuration, capture, virtual displays, the host's desktop and the
// profiles: GNOME's where its display configuration answers, else KWin's outputs and virtual outputs
// where KWin answers; capture the portal's first, the desktop's own way to share its monitors, asked
// once and kept.
void chooseWaylandScreens(Chooser& chooseOne, const DesktopFacts& facts) {
    // The two flags are independent, and where both hold, mutter is tested first. The exception is
    // virtual displays, which need GNOME's screen casts: without those, KWin's are used if kwin
    // holds.
    const bool mutter = hasMutter(facts);
    const bool kwin =
        currentDesktopNames(facts.currentDesktop, "KDE") && facts.busServices.count(kKWinBusService) > 0;
    if (mutter) {
        chooseOne(DesktopService::screenLayout, DesktopBackend::gnome, kMutterReason);
        chooseOne(DesktopService::displayConfiguration, DesktopBackend::gnome, kMutterReason);
    } else {
        // Qt can tell where the compositor put the screens only when Qt itself runs on Wayland. On
        // another Qt platform the layout has no backend, even though the session is a Wayland one.
        if (facts.qtPlatform == "wayland") {
            chooseOne(DesktopService::screenLayout, DesktopBackend::compositorScreens,
                      "the compositor places the screens, and Qt says where");
        } else {
            chooseOne(DesktopService::screenLayout, DesktopBackend::none,
                      "our window is not on the compositor: the registry's side-by-side guess");
        }
        if (kwin) {
            chooseOne(
                DesktopService::displayConfiguration, DesktopBackend::kde,
                "KWin's output devices list and place its outputs (its output management mirrors none)");
        } else {
            const std::string desktop = isGnome(facts.currentDesktop) ? "GNOME's" : "the compositor's";
            chooseOne(DesktopService::displayConfiguration, DesktopBackend::none,
                      desktop + " display configuration is not reached here");
        }
    }
    // Screen casts count only together with the display configuration; the cast service alone
    // selects nothing from GNOME.
    const bool mutterCasts = mutter && facts.busServices.count(kMutterScreenCastService) > 0;
    const std::string screenCasts = "GNOME's screen casts answer on the session bus";
    // Unlike the keys, capture goes to the portal while its answer is still pending. If the portal
    // then turns out to have no screen cast, a new choice falls through to GNOME's casts or to
    // none.
    if (facts.portalPending || facts.busServices.count(kPortalScreenCastService) > 0) {
        chooseOne(DesktopService::capture, DesktopBackend::portal,
                  "the desktop's screen-cast portal shares its monitors");
    } else if (mutterCasts) {
        chooseOne(DesktopService::capture, DesktopBackend::gnome, screenCasts);
    } else {
        chooseOne(DesktopService::capture, DesktopBackend::none, kWaylandCaptureUnavailable);
    }
    // Separate from the capture choice: with the portal and GNOME's casts both present, capture is
    // the portal's while virtual displays are still GNOME's.
    if (mutterCasts) {
        chooseOne(DesktopService::virtualDisplays, DesktopBackend::gnome, screenCasts);
    } else if (kwin) {
        chooseOne(DesktopService::virtualDisplays, DesktopBackend::kde,
                  "KWin's screen cast makes virtual outputs for our helper, which its desktop entry names");
    } else {
        chooseOne(DesktopService::virtualDisplays, DesktopBackend::none, kNoVirtualDisplays);
    }
    if (mutter) {
        chooseOne(
            DesktopService::hostDesktop, DesktopBackend::gnome,
            "GNOME's display configuration lists the screens, and its remote desktop tells and moves the "
            "pointer");
    } else if (currentDesktopNames(facts.currentDesktop, "KDE") && facts.busServices.count(kKWinBusService)) {
        chooseOne(
            DesktopService::hostDesktop, DesktopBackend::kde,
            "KWin answers on the session bus and runs our script, which lists the screens and places the "
            "host's window");
    } else {
        chooseOne(DesktopService::hostDesktop, DesktopBackend::none, closed("windows or pointer"));
    }
    chooseOne(DesktopService::colorProfiles, DesktopBackend::colord, "colord keeps the session's profiles");
}

// GNOME's custom shortcuts, where the portal binds no hotkey and will not.
void chooseWaylandDesktopShortcuts(Chooser& chooseOne, const DesktopFacts& facts) {
    // Must run after chooseWaylandKeys, whose result it reads. The override counts here as well:
    // with "keys=portal" no custom shortcut is chosen by the rules, so the same hotkey is not
    // bound twice.
    if (chooseOne.choice[DesktopService::keys].backend == DesktopBackend::portal) {
        chooseOne(DesktopService::desktopShortcuts, DesktopBackend::none,
                  "the desktop's GlobalShortcuts portal binds the hotkey itself");
    } else if (!isGnome(facts.currentDesktop)) {
        chooseOne(DesktopService::desktopShortcuts, DesktopBackend::none,
                  "this desktop's own keyboard shortcuts are not reached here");
    } else if (facts.portalPending) {
        // Bound now, they would be taken back once the portal binds the hotkey itself.
        chooseOne(DesktopService::desktopShortcuts, DesktopBackend::none, kPortalNotAnsweredYet);
    } else if (facts.gnomeShortcutSchema) {
        // Reached only on GNOME once the portal has been settled and did not get the keys, for
        // instance because this start has no app id.
        chooseOne(DesktopService::desktopShortcuts, DesktopBackend::gnome,
                  "GNOME's custom keyboard shortcuts run a command for a key combination");
    } else {
        chooseOne(DesktopService::desktopShortcuts, DesktopBackend::none,
                  "GNOME's custom keyboard shortcut schema (org.gnome.settings-daemon.plugins.media-keys) "
                  "is not installed");
    }
}

}  // namespace

// Indexes without a bounds check, so the value must be a real service; the same holds for the
// backend's name below.
std::string_view desktopServiceName(DesktopService service) {
    return kServiceNames[static_cast<std::size_t>(service)];
}

std::string_view desktopBackendName(DesktopBackend backend) {
    return kBackendNames[static_cast<std::size_t>(backend)];
}

// The first matching branch wins: simulation, offscreen, X11 with our window on it, X11 without
// it, Wayland, then no session. Every branch gives all the services an answer. A new service is
// covered by all() where that is used, but needs a rule of its own in the X11 and Wayland
// branches.
DesktopChoice chooseDesktopBackends(const DesktopFacts& facts) {
    Chooser chooser;
    // Has to come before the rules, because its locks only hold back choices made after them. It
    // therefore applies in simulated mode too: "capture=none" still turns capture off there.
    applyOverride(facts.override, chooser.choice, chooser.chosen, chooser.refused);
    if (facts.simulate) {
        chooser.all(DesktopBackend::simulation, "simulated mode");
    } else if (facts.offscreen) {
        chooser.all(DesktopBackend::simulation, "offscreen: no screen of our own");
        // Replaces the simulation entry that the line above has just written for the screen
        // layout.
        chooser(DesktopService::screenLayout, DesktopBackend::none,
                "offscreen: no desktop to follow, so the registry's side-by-side guess");
    } else if (facts.sessionType == DesktopSessionType::x11 &&
               (facts.qtPlatform.empty() || facts.qtPlatform == "xcb")) {
        chooseX11(chooser, facts);
    } else if (facts.sessionType == DesktopSessionType::x11) {
        // The server is there, but our window is not on it (e.g. Qt on Wayland through a nested server).
        chooser.all(DesktopBackend::none,
                    "our window is not on the X server (Qt's platform is \"" + facts.qtPlatform + "\")");
        // Colour profiles do not depend on where our window is, so they are taken out of the
        // general "none".
        chooser(DesktopService::colorProfiles, DesktopBackend::colord, "colord keeps the session's profiles");
    } else if (facts.sessionType == DesktopSessionType::wayland) {
        // The keys come first because the desktop shortcuts, chosen last, depend on them.
        chooseWaylandKeys(chooser, facts);
        chooseWaylandWindows(chooser, facts);
        chooseWaylandScreens(chooser, facts);
        chooseWaylandDesktopShortcuts(chooser, facts);
    } else {
        chooser.all(DesktopBackend::none, "no desktop session (neither DISPLAY nor WAYLAND_DISPLAY)");
        chooser(DesktopService::colorProfiles, DesktopBackend::colord, "colord keeps the system's profiles");
    }
    return chooser.choice;
}

// Fills only what the environment and the arguments can tell. Bus services, the portal's state,
// the app id, the window manager and the shell extension keep their initial values and must be
// filled in before the choice if its rules are to see them.
DesktopFacts readDesktopFacts(const std::function<const char*(const char*)>& environment,
                              std::string qtPlatform, bool simulate) {
    // An unset variable is a null pointer, from which a std::string must not be built; it becomes
    // empty, so unset and empty are treated alike from here on.
    const auto value = [&environment](const char* name) {
        const char* text = environment(name);
        return std::string(text ? text : "");
    };
    DesktopFacts facts;
    facts.sessionType = desktopSessionType(environment);
    facts.currentDesktop = value("XDG_CURRENT_DESKTOP");
    facts.qtPlatform = std::move(qtPlatform);
    // A non-empty LUMORA_SIM_SCREENS turns simulation on even when the argument is false; nothing
    // in the environment turns it off.
    facts.simulate = simulate || !value("LUMORA_SIM_SCREENS").empty();
    // Reads the member, since the parameter has been moved from by now.
    facts.offscreen = facts.qtPlatform == "offscreen";
    facts.override = value(kDesktopOverrideVariable);
    return facts;
}

// Compares whole entries of a colon-separated list, with case. For "ubuntu:GNOME" the first entry
// "ubuntu" fails, seven characters are dropped, and "GNOME" matches; "GNOME-Classic" alone does
// not match "GNOME". An empty list names nothing.
bool currentDesktopNames(const std::string& currentDesktop, std::string_view desktop) {
    std::string_view rest = currentDesktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == desktop) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// Puts a service in at most one of the two sets. When the portal answers and this start has no app
// id, keys that stay at none land in reasons; had they moved to the portal, they would be in
// backends, whatever their text.
DesktopChoiceDiff diffDesktopChoices(const DesktopChoice& before, const DesktopChoice& after) {
    DesktopChoiceDiff diff;
    for (const auto service : kDesktopServices) {
        if (before[service].backend != after[service].backend) {
            diff.backends.insert(service);
        } else if (before[service].reason != after[service].reason) {
            diff.reasons.insert(service);
        }
    }
    return diff;
}

// Reduces the choice to what the program can offer. Simulation counts as offered, since only none
// means a service is missing.
DesktopCapabilities desktopCapabilitiesOf(const DesktopChoice& choice) {
    const auto offered = [&choice](DesktopService service) {
        return choice[service].backend != DesktopBackend::none;
    };
    // Empty for an offered service, so the text chosen for a working backend is never shown as an
    // excuse.
    const auto why = [&choice, &offered](DesktopService service) {
        return offered(service) ? std::string() : choice[service].reason;
    };
    DesktopCapabilities capabilities;
    // A portal binds the hotkey for us; it hears no other key.
    capabilities.bindsGlobalShortcuts = choice[DesktopService::keys].backend == DesktopBackend::portal;
    // The two key capabilities exclude each other: x11 or kde keys count as watching, portal keys
    // as binding, and none gives neither and fills whyNoGlobalKeys below.
    capabilities.watchesGlobalKeys = offered(DesktopService::keys) && !capabilities.bindsGlobalShortcuts;
    capabilities.takesBrightnessKeys = offered(DesktopService::mediaKeys);
    // Needs both: one service places the windows, the other reports their moves.
    capabilities.movesOtherWindows =
        offered(DesktopService::windowControl) && offered(DesktopService::pointer);
    capabilities.capturesDisplays = offered(DesktopService::capture);
    capabilities.configuresDisplays = offered(DesktopService::displayConfiguration);
    capabilities.addsVirtualDisplays = offered(DesktopService::virtualDisplays);
    capabilities.addsDesktopShortcuts = offered(DesktopService::desktopShortcuts);
    if (!capabilities.watchesGlobalKeys && !capabilities.bindsGlobalShortcuts)
        capabilities.whyNoGlobalKeys = choice[DesktopService::keys].reason;
    capabilities.whyNoDisplayChanges = why(DesktopService::displayConfiguration);
    capabilities.whyNoCapture = why(DesktopService::capture);
    capabilities.whyNoVirtualDisplays = why(DesktopService::virtualDisplays);
    capabilities.whyNoDesktopShortcuts = why(DesktopService::desktopShortcuts);
    // Window control's reason comes first. The pointer's is given only when window control is
    // offered, and it is empty when both are, so the text is set exactly when movesOtherWindows is
    // false.
    capabilities.whyNoWindowMoves = offered(DesktopService::windowControl)
                                        ? why(DesktopService::pointer)
                                        : why(DesktopService::windowControl);
    return capabilities;
}

}  // namespace lumora::platform
