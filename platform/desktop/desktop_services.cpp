#include "lumora/platform/desktop/desktop_services.h"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "lumora/platform/clock.h"
#include "lumora/platform/color_profiles.h"
#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/desktop_shortcuts.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"
#include "lumora/platform/gnome/gnome_shell_windows.h"
#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/gnome/mutter_host_desktop.h"
#include "lumora/platform/gnome/mutter_screen_cast.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "lumora/platform/portal/portal_global_shortcuts.h"
#include "lumora/platform/portal/portal_screen_cast.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/kde/kglobalaccel_keys.h"
#include "lumora/platform/kde/kwin_host_windows.h"
#include "lumora/platform/kde/kwin_window_moves.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/linux/colord_color_profiles.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/media_key_tap.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/sim/simulated_screen_capture.h"
#include "lumora/platform/window_control.h"
#include "lumora/platform/x11/x11_connection.h"
#include "lumora/platform/x11/x11_host_desktop.h"
#include "lumora/platform/x11/x11_input.h"
#include "lumora/platform/x11/x11_randr_configuration.h"
#include "lumora/platform/x11/x11_randr_layout.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/platform/x11/x11_window_control.h"

namespace lumora::platform {

namespace {

// What the desktop's portal frontend offers, asked without waiting (its replies come on the bus
// connection's thread): a frontend that does not answer (stopped, hung) holds no window and no exit.
struct PortalProbe : std::enable_shared_from_this<PortalProbe> {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int pending = 0;
    std::set<std::string> interfaces;  // those that answered with a version
    // Runs once with the answer, on the bus's thread, where it comes after the opening.
    std::function<void(const std::set<std::string>&)> later;
    std::unique_ptr<sdbus::IProxy> portal;  // its pending calls go with it

    void ask(sdbus::IConnection& connection, std::chrono::milliseconds timeout) {
        portal = sdbus::createProxy(connection, kPortalService, kPortalPath);
        const std::vector<std::string> asked = {kPortalScreenCastService, kPortalGlobalShortcutsService};
        pending = static_cast<int>(asked.size());
        for (const auto& interface : asked) {
            try {
                portal->callMethodAsync("Get")
                    .onInterface("org.freedesktop.DBus.Properties")
                    .withTimeout(timeout)
                    .withArguments(interface, std::string("version"))
                    .uponReplyInvoke([weak = weak_from_this(), interface](const sdbus::Error* error,
                                                                          sdbus::Variant version) {
                        if (auto self = weak.lock())
                            self->answer(interface, !error && version.containsValueOfType<std::uint32_t>());
                    });
            } catch (const sdbus::Error&) {
                answer(interface, false);
            }
        }
    }

    void answer(const std::string& interface, bool offered) {
        std::function<void(const std::set<std::string>&)> then;
        std::set<std::string> all;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            if (offered) interfaces.insert(interface);
            if (--pending > 0) return;
            done = true;
            then = std::move(later);
            all = interfaces;
        }
        answered.notify_all();
        if (then) then(all);
    }

    // What it answered, if it did within `bound`.
    std::optional<std::set<std::string>> waitFor(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, bound, [this] { return done; })) return std::nullopt;
        return interfaces;
    }

    // `then` runs with the answer: now, when it is there, else when it comes.
    void whenAnswered(std::function<void(const std::set<std::string>&)> then) {
        std::unique_lock lock(mutex);
        if (!done) {
            later = std::move(then);
            return;
        }
        const auto all = interfaces;
        lock.unlock();
        then(all);
    }

    // No answer is taken any more; the calls still pending are dropped with the proxy.
    void end() {
        std::unique_ptr<sdbus::IProxy> dropped;
        {
            std::lock_guard lock(mutex);
            later = nullptr;
            dropped = std::move(portal);
        }
    }
};

}  // namespace

struct DesktopServices::Opened {
    std::shared_ptr<PortalProbe> portalProbe;
    // Cleared at the shut-down, on the main queue, where a late answer of the portal is taken in.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<DrmDisplayRegistry> registry;  // whose layout this set installed
    std::shared_ptr<X11DisplayConfiguration> displayConfiguration;
    std::shared_ptr<MutterDisplays> mutter;  // GNOME's display configuration, for places and changes
    bool virtualDisplays = false;            // GNOME's virtual monitors installed
    std::shared_ptr<MutterHostDesktop> gnomeHostDesktop;  // whose remote-desktop session this set holds
    std::shared_ptr<KWinWindowMoves> kwin;   // whose script this set loaded
    std::shared_ptr<KWinHostWindows> kwinHost;  // the host's window through the same script
    std::shared_ptr<GnomeShellWindows> shell;  // our GNOME Shell extension's reports and moves
    bool windowControl = false;
    std::shared_ptr<KGlobalAccelKeySource> keys;  // whose shortcuts this set registered
    bool desktopShortcuts = false;
    bool globalShortcuts = false;
    bool enableShellExtension = false;  // ours is installed in GNOME Shell but not enabled
    bool shutDown = false;
};

namespace {

std::string logLine(const DesktopChoice& choice, DesktopService service) {
    return describeDesktopChoice(choice, service);
}

// XDG_CURRENT_DESKTOP names GNOME in its colon-separated list ("ubuntu:GNOME").
bool namesGnome(const std::string& currentDesktop) {
    std::size_t start = 0;
    while (start <= currentDesktop.size()) {
        const auto colon = currentDesktop.find(':', start);
        if (currentDesktop.compare(start, colon == std::string::npos ? std::string::npos : colon - start, "GNOME") == 0)
            return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

void fallBack(DesktopChoice& choice, DesktopService service, std::string reason) {
    choice[service] = {DesktopBackend::none, std::move(reason)};
}

// The portals' calls answer at once; their dialogs wait for a person.
constexpr auto kPortalCallTimeout = std::chrono::seconds(5);
// How long a capture asked before the frontend answered waits for it: the probe's calls run side by side.
constexpr auto kPortalProbeWait = kPortalCallTimeout + std::chrono::seconds(1);

// Capture where the frontend had not answered when the services opened: the first fetch or stream waits
// for its answer (at most kPortalProbeWait) and then reads the portal's screen casts where it shares the
// monitors, else what the session has without it.
class PortalProbedCapture final : public ScreenCaptureService {
public:
    using Choose = std::function<std::shared_ptr<ScreenCaptureService>(bool portalShares)>;
    PortalProbedCapture(std::shared_ptr<PortalProbe> probe, Choose choose)
        : probe_(std::move(probe)), choose_(std::move(choose)) {}

    Content fetchContent() override { return service()->fetchContent(); }
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display, const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override {
        return service()->makeStream(display, configuration, std::move(handlers), error);
    }

private:
    std::shared_ptr<ScreenCaptureService> service() {
        std::lock_guard lock(mutex_);
        if (chosen_) return chosen_;
        if (const auto interfaces = probe_->waitFor(kPortalProbeWait)) {
            chosen_ = choose_(interfaces->count(kPortalScreenCastService) > 0);
        } else {
            // Asked again at the next use: the frontend may yet wake up.
            return unavailableScreenCapture("the desktop's portal frontend does not answer on the session bus");
        }
        return chosen_;
    }

    std::shared_ptr<PortalProbe> probe_;
    Choose choose_;
    std::mutex mutex_;
    std::shared_ptr<ScreenCaptureService> chosen_;
};
constexpr auto kPortalDialogTimeout = std::chrono::minutes(5);

// This process's control group, where a portal reads its app id.
std::string ownCgroup() {
    std::ifstream file("/proc/self/cgroup");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The displays a portal's streams are matched to by their places: GNOME's monitors where its display
// configuration is open (at the compositor's places, as the portal gives them, and numbered as GNOME's
// own casts number them; a virtual monitor has no connector the registry could list), else the
// registry's.
PortalScreenCapture::DisplaySource portalDisplays(const std::shared_ptr<MutterDisplays>& mutter) {
    if (!mutter) return [] { return displayRegistry()->onlineDisplays(); };
    return [weak = std::weak_ptr<MutterDisplays>(mutter)] {
        std::vector<OnlineDisplay> displays;
        const auto gnome = weak.lock();
        const auto placed = gnome ? gnome->placedScreens() : std::nullopt;
        for (const auto& screen : placed.value_or(std::vector<MutterDisplays::PlacedScreen>{})) {
            OnlineDisplay display;
            display.displayId = screen.displayID;
            display.bounds = screen.screen.bounds;
            displays.push_back(std::move(display));
        }
        return displays;
    };
}

// The portal's screen casts over the stream reader: a node of the portal's remote, at the source's size.
std::shared_ptr<ScreenCaptureService> portalScreenCapture(const std::shared_ptr<PortalRequests>& requests,
                                                          const std::shared_ptr<MutterDisplays>& mutter,
                                                          SystemLog* log) {
    static SystemClock clock;
    const auto line = [log](const std::string& text) {
        if (log) log->write(SystemLogType::Info, "Capture", text);
    };
    return std::make_shared<PortalScreenCapture>(
        std::make_shared<PortalScreenCast>(requests, kPortalCallTimeout, kPortalDialogTimeout),
        std::make_shared<PortalRestoreTokenFile>(PortalRestoreTokenFile::fileIn(Paths::dataFolder()), clock,
                                                 line),
        portalDisplays(mutter),
        [](const std::shared_ptr<PipeWireRemote>& remote, std::uint32_t node, const CaptureConfiguration&,
           CaptureHandlers handlers, std::string* error) {
            PipeWireSource source;
            source.remote = remote;
            source.nodeId = node;
            return makePipeWireStream(std::move(source), std::move(handlers), error);
        },
        line);
}

// The registry's connectors with their numbers, for a display configuration to number its outputs by.
std::vector<std::pair<ConnectorIdentity, std::uint32_t>> registryConnectors() {
    const auto drm = std::dynamic_pointer_cast<DrmDisplayRegistry>(displayRegistry());
    return drm ? drm->connectedConnectors() : std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{};
}


// How many sets of desktop services are open in this process (of its own or for its libraries).
std::atomic<int>& openSets() {
    static std::atomic<int> count{0};
    return count;
}

// The set the libraries of a process not ours opened: never destroyed, since host threads may still
// call in while the process exits; its services are shut down at the last hold's end or at exit.
struct LibraryDesktop {
    std::mutex mutex;
    int holds = 0;
    bool exited = false;
    bool exitHandler = false;
    std::unique_ptr<Syslog> log;
    std::unique_ptr<DesktopServices> services;
};

LibraryDesktop& libraryDesktop() {
    static auto* state = new LibraryDesktop;
    return *state;
}

void closeLibraryDesktop(LibraryDesktop& state) {
    if (state.services) state.services->shutDown();
    state.services.reset();
}

}  // namespace

std::set<DesktopService> hostDesktopServices() {
    return {DesktopService::screenLayout, DesktopService::capture, DesktopService::hostDesktop,
            DesktopService::virtualDisplays};
}

bool processDesktopServicesOpen() { return openSets().load() > 0; }

ProcessDesktopHold::ProcessDesktopHold() {
    auto& state = libraryDesktop();
    std::lock_guard lock(state.mutex);
    ++state.holds;
    if (state.services || state.exited || processDesktopServicesOpen()) return;
    DesktopOpenRequest request;
    request.facts = readDesktopFacts([](const char* name) { return std::getenv(name); }, {}, false);
    request.services = hostDesktopServices();
    request.queue = mainQueuePtr();
    if (!state.log) state.log = std::make_unique<Syslog>("com.kavo.LumoraCenter.VeyraHost");
    request.log = state.log.get();
    state.services = DesktopServices::open(std::move(request));
    if (!std::exchange(state.exitHandler, true)) {
        // Registered after everything the opening made, so it runs before any of that is destroyed.
        std::atexit([] {
            auto& exiting = libraryDesktop();
            std::lock_guard guard(exiting.mutex);
            exiting.exited = true;
            closeLibraryDesktop(exiting);
        });
    }
}

ProcessDesktopHold::~ProcessDesktopHold() {
    auto& state = libraryDesktop();
    std::lock_guard lock(state.mutex);
    if (--state.holds == 0) closeLibraryDesktop(state);
}

std::string describeDesktopChoice(const DesktopChoice& choice, DesktopService service) {
    const auto& entry = choice[service];
    return std::string(desktopServiceName(service)) + ": " + std::string(desktopBackendName(entry.backend)) +
           " (" + entry.reason + ")";
}

std::unique_ptr<DesktopServices> DesktopServices::open(DesktopOpenRequest request) {
    const auto wanted = [&request](DesktopService service) {
        return request.services.empty() || request.services.count(service) > 0;
    };
    auto opened = std::make_unique<Opened>();
    // Whether GNOME's custom shortcuts can be written, where a session could use them: no hotkey of
    // ours hears a Wayland compositor's keys.
    if (wanted(DesktopService::desktopShortcuts) &&
        request.facts.sessionType == DesktopSessionType::wayland && !request.facts.simulate &&
        !request.facts.offscreen) {
        request.facts.gnomeShortcutSchema = gnomeCustomShortcutSchemaInstalled();
    }
    DesktopChoice choice = chooseDesktopBackends(request.facts);
    bool x11 = false;
    for (const auto service : kDesktopServices) {
        x11 = x11 || (wanted(service) && choice[service].backend == DesktopBackend::x11);
    }
    if (x11) {
        // One connection for every X11 service; what only the server can tell is asked once here.
        opened->connection = X11Connection::open();
        if (opened->connection) {
            request.facts.windowManager = x11WindowManagerAnswers(*opened->connection);
            choice = chooseDesktopBackends(request.facts);
        } else {
            for (const auto service : kDesktopServices) {
                if (choice[service].backend == DesktopBackend::x11) {
                    fallBack(choice, service, "no X server answers on DISPLAY");
                }
            }
        }
    }
    // Which desktop services answer on the session bus, asked once where a session could offer them.
    const bool mayUseBus = request.facts.sessionType != DesktopSessionType::none && !request.facts.simulate &&
                           !request.facts.offscreen;
    const bool castsWanted = wanted(DesktopService::capture) || wanted(DesktopService::virtualDisplays);
    if (mayUseBus && (wanted(DesktopService::screenLayout) || wanted(DesktopService::displayConfiguration) ||
                      castsWanted)) {
        if (const auto bus = sessionMessageBus(); bus && bus->ownerOf(kMutterDisplayConfigService)) {
            request.facts.busServices.insert(kMutterDisplayConfigService);
            if (castsWanted && bus->ownerOf(kMutterScreenCastService))
                request.facts.busServices.insert(kMutterScreenCastService);
            choice = chooseDesktopBackends(request.facts);
            if (!opened->connection) {
                for (const auto service : kDesktopServices) {
                    if (choice[service].backend == DesktopBackend::x11)
                        fallBack(choice, service, "no X server answers on DISPLAY");
                }
            }
        }
    }
    // Whether KDE's global shortcuts and KWin answer, asked once where a KDE Wayland session could use
    // them.
    if (mayUseBus && request.facts.sessionType == DesktopSessionType::wayland &&
        (wanted(DesktopService::keys) || wanted(DesktopService::pointer) || wanted(DesktopService::windowControl) ||
         wanted(DesktopService::hostDesktop))) {
        if (const auto bus = sessionMessageBus()) {
            for (const char* name : {kKdeGlobalShortcutsService, kKWinBusService}) {
                if (bus->ownerOf(name)) request.facts.busServices.insert(name);
            }
            choice = chooseDesktopBackends(request.facts);
        }
    }
    // Where our GNOME Shell extension stands, asked once where a GNOME Wayland session could use it. It
    // answers only the owner of the program's bus name, which must be ours before it is asked.
    if (mayUseBus && request.facts.sessionType == DesktopSessionType::wayland &&
        namesGnome(request.facts.currentDesktop) &&
        (wanted(DesktopService::pointer) || wanted(DesktopService::windowControl))) {
        const auto bus = sessionMessageBus();
        const auto connection = sessionBusConnection();
        if (bus && connection && bus->ownerOf(kGnomeShellService)) {
            const bool ours = bus->claimName(kShellWindowsService);
            const auto status = shellExtensionStatus(*connection);
            request.facts.shellExtension = status.state;
            request.facts.shellVersion = status.shellVersion;
            request.facts.shellExtensionError = status.why;
            if (status.state == ShellExtensionState::answers && !ours) {
                request.facts.shellExtension = ShellExtensionState::failed;
                request.facts.shellExtensionError =
                    std::string("the session-bus name ") + kShellWindowsService + " is another program's";
            }
            choice = chooseDesktopBackends(request.facts);
        }
    }
    // Which of the portals' interfaces answer, and the app id they know us by, where a Wayland session
    // could use them: asked without waiting, so that the window never waits for the frontend (a live one
    // answers in milliseconds, a stopped one never). Until it answered, capture is the portal's and waits
    // for the answer at its first use; the keys and the desktop's shortcuts are opened on the queue once
    // it came, since GNOME's custom shortcuts bound now would be taken back for the portal's.
    std::shared_ptr<PortalRequests> portalRequests;
    bool portalAnswerPending = false;
    if (mayUseBus && request.facts.sessionType == DesktopSessionType::wayland &&
        (wanted(DesktopService::capture) || wanted(DesktopService::keys) ||
         wanted(DesktopService::desktopShortcuts))) {
        const auto connection = sessionBusConnection();
        const auto bus = connection ? sessionMessageBus() : nullptr;
        if (connection && bus && bus->ownerOf(kPortalService)) {
            portalRequests = std::make_shared<PortalRequests>(connection);
            auto probe = std::make_shared<PortalProbe>();
            opened->portalProbe = probe;
            probe->ask(*connection, kPortalCallTimeout);
            portalAnswerPending = true;
            request.facts.portalPending = true;
        }
        if (connection) {
            // A caller may name the app id (a test's start from a menu entry); else the cgroup's.
            const std::string cgroup = ownCgroup();
            if (request.facts.appId.empty()) request.facts.appId = appIdOfCgroup(cgroup);
            request.facts.systemdUnit = systemdUnitOfCgroup(cgroup);
            choice = chooseDesktopBackends(request.facts);
        }
    }
    const auto usesGnome = [&](DesktopService service) {
        return wanted(service) && choice[service].backend == DesktopBackend::gnome;
    };
    if (usesGnome(DesktopService::screenLayout) || usesGnome(DesktopService::displayConfiguration) ||
        usesGnome(DesktopService::capture) || usesGnome(DesktopService::virtualDisplays) ||
        usesGnome(DesktopService::hostDesktop)) {
        const auto log = [log = request.log](const std::string& line) {
            if (log) log->write(SystemLogType::Info, "DisplayConfiguration", line);
        };
        opened->mutter = MutterDisplays::open(makeDbusMutterCalls(sessionBusConnection()), registryConnectors, log);
        if (!opened->mutter) {
            for (const auto service : {DesktopService::screenLayout, DesktopService::displayConfiguration,
                                       DesktopService::capture, DesktopService::virtualDisplays,
                                       DesktopService::hostDesktop}) {
                if (choice[service].backend == DesktopBackend::gnome)
                    fallBack(choice, service, "GNOME's display configuration gave no monitors on the session bus");
            }
        }
    }
    const auto& connection = opened->connection;
    const auto backendOf = [&](DesktopService service) {
        return wanted(service) ? choice[service].backend : DesktopBackend::none;
    };

    openKeyBackends(choice, *opened, wanted(DesktopService::keys), wanted(DesktopService::desktopShortcuts),
                    portalRequests, request.queue, request.log);
    const auto kdeLog = [log = request.log](const std::string& line) {
        if (log) log->write(SystemLogType::Info, "KDE", line);
    };
    if (backendOf(DesktopService::windowControl) == DesktopBackend::kde ||
        backendOf(DesktopService::pointer) == DesktopBackend::kde) {
        // The script calls back under the program's bus name, which must be ours before it runs.
        std::string why;
        const auto bus = sessionMessageBus();
        if (!bus || !bus->claimName(kKWinMovesService)) {
            why = std::string("the session-bus name ") + kKWinMovesService + " is another program's";
        } else {
            opened->kwin = KWinWindowMoves::open(sessionBusConnection(), request.queue, installedKWinScript(),
                                                 ::getpid(), kdeLog, &why);
        }
        for (const auto service : {DesktopService::windowControl, DesktopService::pointer}) {
            if (backendOf(service) != DesktopBackend::kde) continue;
            if (!opened->kwin) {
                fallBack(choice, service, why);
            } else if (service == DesktopService::windowControl) {
                setSystemWindowControl(opened->kwin);
                opened->windowControl = true;
            } else {
                setSystemPointerEventSource(opened->kwin);
            }
        }
    }
    if (backendOf(DesktopService::windowControl) == DesktopBackend::gnomeShell ||
        backendOf(DesktopService::pointer) == DesktopBackend::gnomeShell) {
        std::string why;
        opened->shell = GnomeShellWindows::open(sessionBusConnection(), request.queue, ::getpid(),
                                                [log = request.log](const std::string& line) {
                                                    if (log) log->write(SystemLogType::Info, "GNOME", line);
                                                },
                                                &why);
        for (const auto service : {DesktopService::windowControl, DesktopService::pointer}) {
            if (backendOf(service) != DesktopBackend::gnomeShell) continue;
            if (!opened->shell) {
                fallBack(choice, service, why);
            } else if (service == DesktopService::windowControl) {
                setSystemWindowControl(opened->shell);
                opened->windowControl = true;
            } else {
                setSystemPointerEventSource(opened->shell);
            }
        }
    }
    if (request.facts.shellExtension == ShellExtensionState::notEnabled) {
        // Offered on the Multi Frame tab; the extension serves the next start.
        opened->enableShellExtension = true;
    }
    if (backendOf(DesktopService::mediaKeys) == DesktopBackend::x11) {
        setSystemMediaKeyTapService(std::make_shared<X11MediaKeyTapService>(connection, request.queue));
    }
    if (backendOf(DesktopService::pointer) == DesktopBackend::x11) {
        setSystemPointerEventSource(
            std::make_shared<X11PointerEventSource>(connection, request.queue, request.ownWindowAt));
    }
    if (backendOf(DesktopService::windowControl) == DesktopBackend::x11) {
        // Moves other programs' windows through the window manager, over the same connection.
        setSystemWindowControl(std::make_shared<X11WindowControl>(connection, request.ownIdentifier));
        opened->windowControl = true;
    }

    // Where the display registry takes the screens' bounds from; with no layout it keeps its
    // side-by-side guess, and its log line says which.
    if (wanted(DesktopService::screenLayout)) {
        opened->registry = std::dynamic_pointer_cast<DrmDisplayRegistry>(displayRegistry());
        std::shared_ptr<DesktopLayout> layout;
        switch (choice[DesktopService::screenLayout].backend) {
            case DesktopBackend::x11:
                layout = X11RandrLayout::open(connection);
                if (!layout)
                    fallBack(choice, DesktopService::screenLayout, "the X server speaks no RandR 1.2");
                break;
            case DesktopBackend::gnome:
                layout = opened->mutter;
                break;
            case DesktopBackend::compositorScreens:
                layout = request.compositorLayout;
                if (!layout) {
                    fallBack(choice, DesktopService::screenLayout,
                             "the program does not follow the compositor's screens");
                }
                break;
            default:
                break;
        }
        const bool simulated = choice[DesktopService::screenLayout].backend == DesktopBackend::simulation;
        if (simulated) opened->registry = nullptr;
        if (opened->registry) {
            opened->registry->setDesktopLayout(layout, [log = request.log](const std::string& line) {
                if (log) log->write(SystemLogType::Info, "DisplayRegistry", line);
            });
        }
    }

    // Mirroring, rotation and the HDR preference (none on X11) through RandR, numbered like the
    // registry's connectors.
    if (backendOf(DesktopService::displayConfiguration) == DesktopBackend::x11) {
        if (auto calls = makeXcbRandrCalls(connection)) {
            opened->displayConfiguration = std::make_shared<X11DisplayConfiguration>(
                std::move(calls), registryConnectors, [log = request.log](const std::string& line) {
                    if (log) log->write(SystemLogType::Info, "DisplayConfiguration", line);
                });
            setSystemDisplayConfiguration(opened->displayConfiguration);
        } else {
            fallBack(choice, DesktopService::displayConfiguration, "the X server speaks no RandR 1.2");
        }
    }
    if (backendOf(DesktopService::displayConfiguration) == DesktopBackend::gnome) {
        setSystemDisplayConfiguration(opened->mutter);
    }

    // GNOME's screen casts: its monitors' pictures, and virtual monitors whose capture reads the stream
    // that keeps them.
    std::shared_ptr<MutterScreenCast> mutterCasts;
    const bool castsFallBehindPortal = portalAnswerPending && opened->mutter &&
                                       request.facts.busServices.count(kMutterScreenCastService) > 0;
    if (usesGnome(DesktopService::capture) || usesGnome(DesktopService::virtualDisplays) ||
        (castsFallBehindPortal && wanted(DesktopService::capture))) {
        std::string why;
        if (auto casts = MutterScreenCast::open(sessionBusConnection(), opened->mutter, &why)) {
            mutterCasts = casts;
            if (usesGnome(DesktopService::capture)) setProcessScreenCapture(casts);
            if (usesGnome(DesktopService::virtualDisplays)) {
                setProcessVirtualDisplays(casts);
                opened->virtualDisplays = true;
            }
        } else {
            for (const auto service : {DesktopService::capture, DesktopService::virtualDisplays}) {
                if (choice[service].backend == DesktopBackend::gnome) fallBack(choice, service, why);
            }
        }
    }
    if (wanted(DesktopService::virtualDisplays) &&
        choice[DesktopService::virtualDisplays].backend == DesktopBackend::none) {
        // No desktop here adds one (X11): a creation fails with the reason, never as a simulated
        // display that appears nowhere.
        setProcessVirtualDisplays(unavailableVirtualDisplays(choice[DesktopService::virtualDisplays].reason));
        opened->virtualDisplays = true;
    }
    if (wanted(DesktopService::capture) && choice[DesktopService::capture].backend != DesktopBackend::gnome) {
        switch (choice[DesktopService::capture].backend) {
            case DesktopBackend::x11:
                // Each display's rectangle as the registry places it, which now follows RandR.
                setProcessScreenCapture(std::make_shared<X11ScreenCapture>());
                break;
            case DesktopBackend::simulation:
                if (auto simulation = processSimulatedScreenCapture()) {
                    setProcessScreenCapture(simulation);
                } else {
                    fallBack(choice, DesktopService::capture,
                             "no simulated screen set is named (LUMORA_SIM_SCREENS)");
                    setProcessScreenCapture(unavailableScreenCapture(choice[DesktopService::capture].reason));
                }
                break;
            case DesktopBackend::portal:
                if (portalAnswerPending) {
                    setProcessScreenCapture(std::make_shared<PortalProbedCapture>(
                        opened->portalProbe,
                        [portal = portalScreenCapture(portalRequests, opened->mutter, request.log),
                         mutterCasts](bool portalShares) -> std::shared_ptr<ScreenCaptureService> {
                            if (portalShares) return portal;
                            if (mutterCasts) return mutterCasts;
                            return unavailableScreenCapture(kWaylandCaptureUnavailable);
                        }));
                } else {
                    setProcessScreenCapture(portalScreenCapture(portalRequests, opened->mutter, request.log));
                }
                break;
            default:
                setProcessScreenCapture(unavailableScreenCapture(choice[DesktopService::capture].reason));
                break;
        }
    }
    if (backendOf(DesktopService::hostDesktop) == DesktopBackend::x11) {
        setProcessHostDesktop(std::make_shared<X11HostDesktop>(connection));
    }
    if (backendOf(DesktopService::hostDesktop) == DesktopBackend::gnome) {
        // The screens and the pointer are GNOME's; the host's main window is GNOME Shell's, through our
        // extension, where a Shell runs (the extension answers each call or not), else the stand-in's.
        auto windows = processHostDesktop();
        if (auto desktop = MutterHostDesktop::open(sessionBusConnection(), opened->mutter, std::move(windows))) {
            opened->gnomeHostDesktop = desktop;
            const auto bus = sessionMessageBus();
            if (bus && bus->ownerOf(kGnomeShellService)) {
                setProcessHostDesktop(withHostWindowManager(
                    desktop, std::make_shared<ShellHostWindowManager>(sessionBusConnection(), ::getpid())));
            } else {
                setProcessHostDesktop(std::move(desktop));
            }
        } else {
            fallBack(choice, DesktopService::hostDesktop, "GNOME's display configuration gave no monitors");
        }
    }

    if (backendOf(DesktopService::hostDesktop) == DesktopBackend::kde) {
        // KWin's screens and the host's window through our script, which reaches this process under the
        // relay's name (claimed by the relay at its start) and is loaded at the first use.
        std::string why;
        if (auto windows = KWinHostWindows::open(sessionBusConnection(), installedKWinScript(), ::getpid(), kdeLog,
                                                 &why)) {
            setProcessHostDesktop(withHostWindowManager(std::make_shared<KWinHostDesktop>(windows), windows));
            opened->kwinHost = std::move(windows);
        } else {
            fallBack(choice, DesktopService::hostDesktop, why);
        }
    }

    if (backendOf(DesktopService::colorProfiles) == DesktopBackend::colord) {
        if (request.log) {
            setSystemColorProfiles(std::make_shared<ColordColorProfiles>(drmColorDisplays(), *request.log));
        } else {
            fallBack(choice, DesktopService::colorProfiles, "the program gave colord no log");
        }
    }

    auto services = std::unique_ptr<DesktopServices>(new DesktopServices(std::move(opened)));
    openSets().fetch_add(1);
    // Rotation where the display configuration turns displays; else each display says why not, and
    // the simulation turns every display in memory.
    switch (backendOf(DesktopService::displayConfiguration)) {
        case DesktopBackend::x11:
            services->displaySettings_ = services->opened_->displayConfiguration;
            break;
        case DesktopBackend::gnome:
            services->displaySettings_ = services->opened_->mutter;
            break;
        case DesktopBackend::simulation:
            services->displaySettings_ = SimulatedDisplaySettings::followingRegistry();
            break;
        default:
            services->displaySettings_ =
                SimulatedDisplaySettings::followingRegistry(choice[DesktopService::displayConfiguration].reason);
            break;
    }
    for (const auto service : kDesktopServices) {
        if (!wanted(service)) fallBack(choice, service, "not asked for by this program");
    }
    services->choice_ = std::move(choice);
    setDesktopCapabilities(services->capabilities());
    if (portalAnswerPending && (wanted(DesktopService::keys) || wanted(DesktopService::desktopShortcuts)) &&
        request.queue) {
        services->takePortalAnswerLater(request.facts, wanted(DesktopService::keys),
                                        wanted(DesktopService::desktopShortcuts), portalRequests, request.queue,
                                        request.log);
    }
    if (request.log) {
        for (const auto service : kDesktopServices) {
            if (wanted(service))
                request.log->write(SystemLogType::Info, "Desktop", logLine(services->choice_, service));
        }
    }
    return services;
}

DesktopServices::DesktopServices(std::unique_ptr<Opened> opened) : opened_(std::move(opened)) {}

DesktopServices::~DesktopServices() { shutDown(); }

DesktopCapabilities DesktopServices::capabilities() const {
    const auto offered = [this](DesktopService service) {
        return choice_[service].backend != DesktopBackend::none;
    };
    DesktopCapabilities capabilities;
    // A portal binds the hotkey for us; it hears no other key.
    capabilities.bindsGlobalShortcuts = choice_[DesktopService::keys].backend == DesktopBackend::portal;
    capabilities.watchesGlobalKeys = offered(DesktopService::keys) && !capabilities.bindsGlobalShortcuts;
    capabilities.takesBrightnessKeys = offered(DesktopService::mediaKeys);
    capabilities.movesOtherWindows =
        offered(DesktopService::windowControl) && offered(DesktopService::pointer);
    capabilities.capturesDisplays = offered(DesktopService::capture);
    capabilities.configuresDisplays = offered(DesktopService::displayConfiguration);
    capabilities.addsVirtualDisplays = offered(DesktopService::virtualDisplays);
    capabilities.addsDesktopShortcuts = offered(DesktopService::desktopShortcuts);
    if (!capabilities.watchesGlobalKeys && !capabilities.bindsGlobalShortcuts)
        capabilities.whyNoGlobalKeys = choice_[DesktopService::keys].reason;
    if (!capabilities.configuresDisplays)
        capabilities.whyNoDisplayChanges = choice_[DesktopService::displayConfiguration].reason;
    if (!capabilities.capturesDisplays) capabilities.whyNoCapture = choice_[DesktopService::capture].reason;
    if (!capabilities.addsVirtualDisplays)
        capabilities.whyNoVirtualDisplays = choice_[DesktopService::virtualDisplays].reason;
    if (!capabilities.addsDesktopShortcuts)
        capabilities.whyNoDesktopShortcuts = choice_[DesktopService::desktopShortcuts].reason;
    if (opened_ && opened_->enableShellExtension) {
        capabilities.enableWindowMoves = [](std::string* why) {
            const auto connection = sessionBusConnection();
            if (!connection) {
                if (why) *why = "no session bus";
                return false;
            }
            return enableShellExtension(*connection, why);
        };
    }
    if (!offered(DesktopService::windowControl)) {
        capabilities.whyNoWindowMoves = choice_[DesktopService::windowControl].reason;
    } else if (!offered(DesktopService::pointer)) {
        capabilities.whyNoWindowMoves = choice_[DesktopService::pointer].reason;
    }
    return capabilities;
}

void DesktopServices::openKeyBackends(DesktopChoice& choice, Opened& opened, bool keys, bool desktopShortcuts,
                                      const std::shared_ptr<PortalRequests>& requests,
                                      const std::shared_ptr<DispatchQueue>& queue, SystemLog* log) {
    if (keys && choice[DesktopService::keys].backend == DesktopBackend::x11) {
        setSystemKeyEventSource(std::make_shared<X11KeyEventSource>(opened.connection, queue));
    }
    if (keys && choice[DesktopService::keys].backend == DesktopBackend::kde) {
        const auto kdeLog = [log](const std::string& line) {
            if (log) log->write(SystemLogType::Info, "KDE", line);
        };
        std::string why;
        if (auto source = KGlobalAccelKeySource::open(sessionBusConnection(), queue, kdeLog, &why)) {
            setSystemKeyEventSource(source);
            opened.keys = std::move(source);
        } else {
            fallBack(choice, DesktopService::keys, why);
        }
    }
    if (keys && choice[DesktopService::keys].backend == DesktopBackend::portal) {
        if (auto shortcuts =
                requests ? PortalGlobalShortcuts::open(requests, kPortalCallTimeout, kPortalDialogTimeout) : nullptr) {
            setSystemGlobalShortcuts(std::move(shortcuts));
            opened.globalShortcuts = true;
        } else {
            fallBack(choice, DesktopService::keys, "the desktop's GlobalShortcuts portal cannot be listened to");
        }
    }
    if (desktopShortcuts && choice[DesktopService::desktopShortcuts].backend == DesktopBackend::gnome) {
        std::string why;
        if (auto shortcuts = GnomeCustomShortcuts::open(&why)) {
            setSystemDesktopShortcuts(std::move(shortcuts));
            opened.desktopShortcuts = true;
        } else {
            fallBack(choice, DesktopService::desktopShortcuts, why);
        }
    }
}

// The frontend answered after the opening (or its calls timed out: then it offers nothing): the keys and
// the desktop's shortcuts are chosen from its answer and opened on the queue (the main queue, where the
// services are used), and the pages hear of it through the capabilities.
void DesktopServices::takePortalAnswerLater(DesktopFacts facts, bool keys, bool desktopShortcuts,
                                            std::shared_ptr<PortalRequests> requests,
                                            std::shared_ptr<DispatchQueue> queue, SystemLog* log) {
    std::weak_ptr<bool> alive = opened_->alive;
    opened_->portalProbe->whenAnswered([this, alive, facts = std::move(facts), keys, desktopShortcuts, requests,
                                        queue, log](const std::set<std::string>& interfaces) {
        // The task holds no queue of its own: one never drained goes with what it holds.
        std::weak_ptr<DispatchQueue> itsQueue = queue;
        queue->post([this, alive, facts, keys, desktopShortcuts, interfaces, requests, itsQueue, log]() mutable {
            if (!alive.lock()) return;
            facts.portalPending = false;
            facts.busServices.insert(interfaces.begin(), interfaces.end());
            auto answered = chooseDesktopBackends(facts);
            // Only what the answer changed is opened (an override may have chosen a backend already).
            const auto changes = [&](DesktopService service, bool asked) {
                return asked && answered[service].backend != choice_[service].backend;
            };
            const bool keysChange = changes(DesktopService::keys, keys);
            const bool shortcutsChange = changes(DesktopService::desktopShortcuts, desktopShortcuts);
            openKeyBackends(answered, *opened_, keysChange, shortcutsChange, requests, itsQueue.lock(), log);
            // The reasons of all that was asked follow the answer; the backends of only what changed.
            for (const auto& [service, asked] : {std::pair{DesktopService::keys, keys},
                                                 std::pair{DesktopService::desktopShortcuts, desktopShortcuts}}) {
                if (!asked) continue;
                choice_[service] = answered[service];
                if (log) log->write(SystemLogType::Info, "Desktop", logLine(choice_, service));
            }
            setDesktopCapabilities(capabilities());
        });
    });
}

void DesktopServices::shutDown() {
    if (!opened_ || std::exchange(opened_->shutDown, true)) return;
    openSets().fetch_sub(1);
    opened_->alive.reset();
    if (opened_->portalProbe) opened_->portalProbe->end();
    if (opened_->windowControl) setSystemWindowControl(nullptr);
    if (opened_->kwin) opened_->kwin->shutDown();  // KWin unloads our script
    if (opened_->kwinHost) opened_->kwinHost->shutDown();  // the script stays for Lumora Center if it runs
    if (opened_->shell) opened_->shell->shutDown();
    if (opened_->keys) opened_->keys->shutDown();  // KDE keeps our shortcuts, inactive
    if (opened_->desktopShortcuts) setSystemDesktopShortcuts(nullptr);
    if (opened_->virtualDisplays) setProcessVirtualDisplays(nullptr);
    if (opened_->gnomeHostDesktop) opened_->gnomeHostDesktop->shutDown();  // GNOME ends its remote desktop
    if (opened_->globalShortcuts) setSystemGlobalShortcuts(nullptr);  // its session closes with the last holder
    if (opened_->registry) opened_->registry->setDesktopLayout(nullptr);  // its connection ends below
    if (opened_->displayConfiguration) opened_->displayConfiguration->undoChangesForThisRun();
    if (opened_->mutter) {
        opened_->mutter->undoChangesForThisRun();
        opened_->mutter->shutDown();  // its worker ends here
    }
    // The reader ends here; the services stay with their holders and report nothing more.
    if (opened_->connection) opened_->connection->close();
}

}  // namespace lumora::platform
