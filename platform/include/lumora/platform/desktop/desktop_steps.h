#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/screen_capture.h"

namespace sdbus {
class IConnection;
}  // namespace sdbus

namespace lumora::platform {

// The three steps by which an opening's desktop services come to be, and what each backend's folder
// gives them (DesktopServices::open runs them):
//  1. Facts: each backend's probe, in its own folder, adds what its desktop offers to one DesktopFacts;
//     it looks at the session cheaply first (session type, XDG_CURRENT_DESKTOP, a bus name's owner) and
//     asks only where its desktop could be. A probe may leave a fact that comes later (the portal's
//     answer).
//  2. The choice: chooseDesktopBackends(facts), once for the opening and once per later fact, each
//     giving the whole choice; only the services whose backend changed between two choices are built
//     again.
//  3. Construction: one table per service, backend -> the builder in that backend's folder; the builders
//     take what services share (the X connection, the session bus, GNOME's display configuration, ...)
//     from the opening's one owner, which ends all of it, and what each service built, in reverse order.
//
// To add a backend: its probe (if its desktop tells anything the chooser reads) goes into desktopSteps'
// probes, its chooser rule into chooseDesktopBackends, and a row per service it builds into that
// service's table (desktop_builders.cpp).

// What one opening made, in the order it made it: the objects its services share, opened at their first
// ask and kept (a failure too, with its reason), and each service's ending. Everything ends in reverse
// order of making, so a shared object ends after every service that was built on it.
class DesktopOwner {
public:
    DesktopOwner() = default;
    DesktopOwner(const DesktopOwner&) = delete;
    DesktopOwner& operator=(const DesktopOwner&) = delete;

    // The shared object `name`: opened by `open` at the first ask only; `end` runs at the owner's end.
    // Null, with `why`, where it could not be opened.
    template <class T>
    std::shared_ptr<T> shared(const std::string& name,
                              const std::function<std::shared_ptr<T>(std::string* why)>& open,
                              std::function<void(T&)> end = {}, std::string* why = nullptr) {
        if (const auto* found = find(name)) {
            if (why) *why = found->why;
            return std::static_pointer_cast<T>(found->object);
        }
        std::string reason;
        auto object = open(&reason);
        shared_.push_back({name, object, reason});
        if (object && end)
            endings_.push_back({std::nullopt, [object, end = std::move(end)] { end(*object); }});
        if (why) *why = reason;
        return object;
    }

    // `name` where it was opened already, else null; never opens it.
    template <class T>
    std::shared_ptr<T> ifOpen(const std::string& name) const {
        const auto* found = find(name);
        return found ? std::static_pointer_cast<T>(found->object) : nullptr;
    }

    // The process's one session-bus connection, as every builder takes it; null without a session bus.
    std::shared_ptr<sdbus::IConnection> sessionBus();

    // How what `service` built ends.
    void add(DesktopService service, std::function<void()> end);
    // Ends what `service` built (before it is built again); the shared objects stay.
    void endService(DesktopService service);
    // Ends everything, in reverse order of making; once.
    void endAll();

private:
    struct Shared {
        std::string name;
        std::shared_ptr<void> object;
        std::string why;
    };
    struct Ending {
        std::optional<DesktopService> service;
        std::function<void()> end;
    };
    const Shared* find(const std::string& name) const;

    std::vector<Shared> shared_;
    std::vector<Ending> endings_;
};

// What a probe is given: the facts so far, which it adds to, and the services the program asks for.
struct DesktopProbe {
    DesktopFacts& facts;
    const std::set<DesktopService>& services;  // every one when empty
    DesktopOwner& owner;
    // Set by a probe whose desktop can be asked to move windows from the next start (our Shell
    // extension, installed but not enabled).
    std::function<bool(std::string* why)> enableWindowMoves;

    bool wants(DesktopService service) const { return services.empty() || services.count(service) > 0; }
    bool wantsAny(std::initializer_list<DesktopService> any) const;
    // A session whose buses may be asked: neither simulated nor offscreen.
    bool mayUseBus() const;
    bool onWayland() const { return mayUseBus() && facts.sessionType == DesktopSessionType::wayland; }
};

// A fact that comes after the opening (the portal's answer): a new fact, chosen again like the first.
class LaterDesktopFact {
public:
    virtual ~LaterDesktopFact() = default;
    // The services whose choice waits for it: it is taken only where the program asks for one of them.
    virtual std::set<DesktopService> waiting() const = 0;
    // `then` runs once, on any thread, with what the fact changes in the facts: now where it came,
    // else when it comes.
    virtual void whenKnown(std::function<void(std::function<void(DesktopFacts&)> change)> then) = 0;
    // Nothing more is taken.
    virtual void end() = 0;
};

// A backend's probe; returns the fact it leaves for later, if any.
using DesktopProbeFunction = std::function<std::shared_ptr<LaterDesktopFact>(DesktopProbe&)>;

// What a builder of one service is given, and what it gives back.
struct DesktopBuild {
    const DesktopOpenRequest& request;
    const DesktopFacts& facts;
    DesktopOwner& owner;
    DesktopService service;
    const DesktopServiceChoice& chosen;
    // How what it built ends, where that is more than being let go.
    std::function<void()> end;
    // The displays' settings, from the display configuration's builders.
    std::shared_ptr<DisplaySettings> displaySettings;

    // A log line writer of `category` for the services (nothing without the program's log).
    std::function<void(const std::string&)> logLines(std::string category) const;
};

// Our virtual displays are captured from the streams that keep them, never through the desktop's grant:
// a virtual-display builder shares their capture, and a capture builder lists them beside the monitors
// it reaches (withOwnDisplays).
void shareOwnVirtualDisplays(DesktopBuild& build, std::shared_ptr<ScreenCaptureService> own);
std::shared_ptr<ScreenCaptureService> withOwnVirtualDisplays(DesktopBuild& build,
                                                             std::shared_ptr<ScreenCaptureService> capture);

// Builds one service and installs it for the process; returns why it cannot where it cannot (the
// service then falls back to none with that reason, and none's builder runs).
using DesktopBuilder = std::function<std::optional<std::string>(DesktopBuild&)>;

struct DesktopBuilderEntry {
    DesktopBackend backend;
    std::string name;  // "x11::buildKeys": its folder and function
    DesktopBuilder build;
};

// One service's table: a backend with no row builds nothing and keeps its choice (the simulation's keys).
struct DesktopServiceTable {
    DesktopService service;
    std::vector<DesktopBuilderEntry> builders;

    const DesktopBuilderEntry* builderOf(DesktopBackend backend) const;
};

struct DesktopProbeEntry {
    std::string name;  // "x11::probeDesktop"
    DesktopProbeFunction probe;
};

struct DesktopSteps {
    std::vector<DesktopProbeEntry> probes;    // in the order they run
    std::vector<DesktopServiceTable> tables;  // in the order the services are built (ended in reverse)
};

// The real probes and builders (desktop_builders.cpp).
const DesktopSteps& desktopSteps();

}  // namespace lumora::platform
