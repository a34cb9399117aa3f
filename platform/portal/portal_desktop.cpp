#include "lumora/platform/portal/portal_desktop.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/gnome/gnome_desktop.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/gnome/mutter_screen_cast.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "lumora/platform/portal/portal_global_shortcuts.h"
#include "lumora/platform/portal/portal_request.h"
#include "lumora/platform/portal/portal_screen_cast.h"
#include "lumora/platform/screen_capture.h"

namespace lumora::platform::portal {

namespace {

// The portals' calls answer at once; their dialogs wait for a person.
constexpr auto kPortalCallTimeout = std::chrono::seconds(5);
constexpr auto kPortalDialogTimeout = std::chrono::minutes(5);
// How long a capture asked before the frontend answered waits for it: the probe's calls run side by side.
constexpr auto kPortalProbeWait = kPortalCallTimeout + std::chrono::seconds(1);

constexpr const char* kRequests = "portal requests";
constexpr const char* kProbe = "portal probe";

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

// The probe's answer as a fact: the interfaces that answered are on the bus, and nothing is pending.
class PortalAnswer final : public LaterDesktopFact {
public:
    explicit PortalAnswer(std::shared_ptr<PortalProbe> probe) : probe_(std::move(probe)) {}

    std::set<DesktopService> waiting() const override {
        return {DesktopService::keys, DesktopService::desktopShortcuts};
    }
    void whenKnown(std::function<void(std::function<void(DesktopFacts&)>)> then) override {
        probe_->whenAnswered([then = std::move(then)](const std::set<std::string>& interfaces) {
            then([interfaces](DesktopFacts& facts) {
                facts.portalPending = false;
                facts.busServices.insert(interfaces.begin(), interfaces.end());
            });
        });
    }
    void end() override { probe_->end(); }

private:
    std::shared_ptr<PortalProbe> probe_;
};

// Capture where the frontend had not answered when the services opened: the first fetch or stream waits
// for its answer (at most kPortalProbeWait) and then reads the portal's screen casts where it shares the
// monitors, else what the session has without it.
class PortalProbedCapture final : public ScreenCaptureService {
public:
    using Choose = std::function<std::shared_ptr<ScreenCaptureService>(bool portalShares)>;
    PortalProbedCapture(std::shared_ptr<PortalProbe> probe, Choose choose)
        : probe_(std::move(probe)), choose_(std::move(choose)) {}

    Content fetchContent() override { return service()->fetchContent(); }
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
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
            return unavailableScreenCapture(
                "the desktop's portal frontend does not answer on the session bus");
        }
        return chosen_;
    }

    std::shared_ptr<PortalProbe> probe_;
    Choose choose_;
    std::mutex mutex_;
    std::shared_ptr<ScreenCaptureService> chosen_;
};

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
std::shared_ptr<ScreenCaptureService> portalScreenCapture(const DesktopBuild& build,
                                                          const std::shared_ptr<MutterDisplays>& mutter) {
    static SystemClock clock;
    const auto line = build.logLines("Capture");
    return std::make_shared<PortalScreenCapture>(
        std::make_shared<PortalScreenCast>(build.owner.ifOpen<PortalRequests>(kRequests), kPortalCallTimeout,
                                           kPortalDialogTimeout),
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

}  // namespace

std::shared_ptr<LaterDesktopFact> startProbe(DesktopProbe& probe) {
    if (!probe.onWayland() ||
        !probe.wantsAny({DesktopService::capture, DesktopService::keys, DesktopService::desktopShortcuts}))
        return nullptr;
    const auto connection = probe.owner.sessionBus();
    if (!connection) return nullptr;
    std::shared_ptr<LaterDesktopFact> later;
    if (const auto bus = sessionMessageBus(); bus && bus->ownerOf(kPortalService)) {
        probe.owner.shared<PortalRequests>(
            kRequests, [&connection](std::string*) { return std::make_shared<PortalRequests>(connection); });
        auto asked = probe.owner.shared<PortalProbe>(
            kProbe, [](std::string*) { return std::make_shared<PortalProbe>(); });
        asked->ask(*connection, kPortalCallTimeout);
        probe.facts.portalPending = true;
        later = std::make_shared<PortalAnswer>(std::move(asked));
    }
    // A caller may name the app id (a test's start from a menu entry); else the cgroup's.
    const std::string cgroup = ownCgroup();
    if (probe.facts.appId.empty()) probe.facts.appId = appIdOfCgroup(cgroup);
    probe.facts.systemdUnit = systemdUnitOfCgroup(cgroup);
    return later;
}

std::optional<std::string> buildKeys(DesktopBuild& build) {
    const auto requests = build.owner.ifOpen<PortalRequests>(kRequests);
    auto shortcuts =
        requests ? PortalGlobalShortcuts::open(requests, kPortalCallTimeout, kPortalDialogTimeout) : nullptr;
    if (!shortcuts) return "the desktop's GlobalShortcuts portal cannot be listened to";
    setSystemGlobalShortcuts(std::move(shortcuts));
    build.end = [] { setSystemGlobalShortcuts(nullptr); };  // its session closes with the last holder
    return std::nullopt;
}

std::optional<std::string> buildCapture(DesktopBuild& build) {
    // GNOME's monitors where its display configuration is open already for the other services.
    const auto mutter = build.owner.ifOpen<MutterDisplays>("gnome display configuration");
    const auto probe = build.owner.ifOpen<PortalProbe>(kProbe);
    if (!probe) {
        setProcessScreenCapture(withOwnVirtualDisplays(build, portalScreenCapture(build, mutter)));
        return std::nullopt;
    }
    // Until the frontend answered: GNOME's screen casts stand behind the portal where they answer.
    std::shared_ptr<ScreenCaptureService> casts;
    if (mutter && build.facts.busServices.count(kMutterScreenCastService) > 0)
        casts = gnome::sharedScreenCasts(build);
    auto probed = std::make_shared<PortalProbedCapture>(
        probe,
        [portal = portalScreenCapture(build, mutter),
         casts](bool portalShares) -> std::shared_ptr<ScreenCaptureService> {
            if (portalShares) return portal;
            if (casts) return casts;
            return unavailableScreenCapture(kWaylandCaptureUnavailable);
        });
    setProcessScreenCapture(withOwnVirtualDisplays(build, std::move(probed)));
    return std::nullopt;
}

}  // namespace lumora::platform::portal
