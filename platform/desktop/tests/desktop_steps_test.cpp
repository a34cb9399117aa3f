// The three steps with fake probes and builders: which builder of which folder each desktop's facts
// lead to for every service, each shared connection opened once, everything ended in reverse order, and
// a later fact building again exactly the services whose backend it changed.
#include "lumora/platform/desktop/desktop_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::platform {
namespace {

// The facts each fake probe adds, as a desktop's probe would find them.
struct FakeDesktop {
    bool windowManager = true;          // x11::probeDesktop
    std::set<std::string> busServices;  // gnome::probeDesktop, kde::probeDesktop
    ShellExtensionState shellExtension = ShellExtensionState::unknown;
    bool gnomeShortcutSchema = false;
    // Says just that a portal is there. Which interfaces it offers comes later, through
    // FakePortalAnswer::answer().
    bool portal = false;  // portal::startProbe: its frontend owns its name
    // gnome::probeDesktop's, where the extension is installed but not enabled: what the Shell says later.
    std::shared_ptr<LaterDesktopFact> extensionLater;
};

FakeDesktop x11Desktop(bool windowManager) {
    FakeDesktop desktop;
    desktop.windowManager = windowManager;
    return desktop;
}

FakeDesktop gnomeDesktop(bool portal, bool extension) {
    FakeDesktop desktop;
    // With both names present, capture and virtualDisplays have a gnome backend to use where the
    // portal does not take them.
    desktop.busServices = {kMutterDisplayConfigService, kMutterScreenCastService};
    // Without the extension the state is missing, not notEnabled, so the fake probe returns no
    // later fact. The test that needs one sets the state itself.
    desktop.shellExtension = extension ? ShellExtensionState::answers : ShellExtensionState::missing;
    // Set in both variants, so whether desktopShortcuts goes to gnome depends on the portal alone.
    desktop.gnomeShortcutSchema = true;
    desktop.portal = portal;
    return desktop;
}

FakeDesktop kdeDesktop() {
    FakeDesktop desktop;
    desktop.busServices = {kKdeGlobalShortcutsService, kKWinBusService};
    return desktop;
}

// The fake portal's answer, given by the test.
class FakePortalAnswer final : public LaterDesktopFact {
public:
    std::set<DesktopService> waiting() const override {
        // Capture is not in this set although the answer can change it: it is given to the portal
        // at once and built again if the answer offers no screen cast.
        return {DesktopService::keys, DesktopService::desktopShortcuts};
    }
    void whenKnown(std::function<void(std::function<void(DesktopFacts&)>)> then) override {
        // Kept until the test calls answer(). The services must have been opened by then, since
        // calling an empty std::function throws.
        then_ = std::move(then);
    }
    void end() override { ended = true; }

    void answer(std::set<std::string> interfaces) {
        // What is handed over is a change to the facts, not the facts themselves. The names are
        // captured by copy because the change may be applied after answer() has returned.
        then_([interfaces](DesktopFacts& facts) {
            facts.portalPending = false;
            facts.busServices.insert(interfaces.begin(), interfaces.end());
        });
    }
    bool ended = false;

private:
    std::function<void(std::function<void(DesktopFacts&)>)> then_;
};

// The fake Shell's word on our extension, given by the test.
class FakeExtensionState final : public LaterDesktopFact {
public:
    std::set<DesktopService> waiting() const override {
        // The two services that the extension provides; both depend on the same state.
        return {DesktopService::pointer, DesktopService::windowControl};
    }
    void whenKnown(std::function<void(std::function<void(DesktopFacts&)>)> then) override {
        then_ = std::move(then);
    }
    void end() override { ended = true; }

    void changed(ShellExtensionState state, std::string error) {
        // State and error are set together, so the reason shown cannot pair a new state with an
        // old error.
        then_([state, error](DesktopFacts& facts) {
            facts.shellExtension = state;
            facts.shellExtensionError = error;
        });
    }
    bool ended = false;

private:
    std::function<void(std::function<void(DesktopFacts&)>)> then_;
};

// What the fakes did, in order.
struct Record {
    // A service built twice shows its last builder here, while calls keeps both runs. Tests that
    // look for rebuilding therefore read calls.
    std::map<DesktopService, std::string> built;  // the builder that ran last for each service
    std::vector<std::string> calls;               // every builder run
    std::map<std::string, int> opened;            // each shared connection's openings
    // Connections and services share one list, so that ended can be compared with it in reverse.
    std::vector<std::string> made;                // connections and services, as they were made
    std::vector<std::string> ended;               // their endings
};

// The real tables, each builder replaced by one that records its name and takes the shared connections
// its folder's builder takes from the owner.
DesktopSteps fakeSteps(const FakeDesktop& desktop, Record& record, std::shared_ptr<FakePortalAnswer> answer) {
    // The probes and the builders open connections through this one function. The owner keeps them
    // by name, so the maker below should run once for a name however many ask; opened counts its
    // runs to prove it.
    const auto open = [&record](DesktopOwner& owner, const std::string& name) {
        owner.shared<int>(
            name,
            [&record, name](std::string*) {
                ++record.opened[name];
                record.made.push_back(name);
                return std::make_shared<int>(0);
            },
            [&record, name](int&) { record.ended.push_back(name); });
    };
    DesktopSteps steps;
    steps.probes = {
        {"x11::probeDesktop",
         [&desktop, open](DesktopProbe& probe) -> std::shared_ptr<LaterDesktopFact> {
             // A simulated or offscreen start must not touch the X server, even in an X11 session.
             // The "simulated" case relies on this when it expects no connections.
             if (probe.facts.sessionType != DesktopSessionType::x11 || probe.facts.simulate ||
                 probe.facts.offscreen)
                 return nullptr;
             // The probe opens the connection before any builder runs, so it comes first in made
             // and has to come last in ended.
             open(probe.owner, "x11 connection");
             probe.facts.windowManager = desktop.windowManager;
             return nullptr;
         }},
        {"gnome::probeDesktop+kde::probeDesktop",
         [&desktop](DesktopProbe& probe) -> std::shared_ptr<LaterDesktopFact> {
             if (!probe.mayUseBus()) return nullptr;
             probe.facts.busServices.insert(desktop.busServices.begin(), desktop.busServices.end());
             probe.facts.shellExtension = desktop.shellExtension;
             probe.facts.gnomeShortcutSchema = desktop.gnomeShortcutSchema;
             // An extension that is installed but not enabled is the one state that may change
             // later, so the other states return no later fact.
             if (desktop.shellExtension != ShellExtensionState::notEnabled) return nullptr;
             // The offer to enable the extension, which the test below expects to see in the
             // capabilities until the Shell has spoken.
             probe.enableWindowMoves = [](std::string*) { return true; };
             return desktop.extensionLater;
         }},
        {"portal::startProbe",
         [&desktop, answer](DesktopProbe& probe) -> std::shared_ptr<LaterDesktopFact> {
             if (!probe.onWayland()) return nullptr;
             // Set even where there is no portal, so the cases without one cannot fail for want of
             // an app id.
             probe.facts.appId = kProgramAppId;
             if (!desktop.portal) return nullptr;
             // The services are then chosen as if the portal had not answered, which stays so
             // until the test calls answer().
             probe.facts.portalPending = true;
             return answer;
         }},
    };
    // Copies of the real tables: services, backends and builder names are the program's own, and
    // just the build functions are replaced. A builder renamed there shows up as a failure here.
    for (auto table : desktopSteps().tables) {
        for (auto& entry : table.builders) {
            // Name and backend are copied because the entry is moved away with its table. The
            // record is held by reference and must outlive the services, whose endings still write
            // to it.
            entry.build = [&record, open, name = entry.name, backend = entry.backend](DesktopBuild& build) {
                if (backend == DesktopBackend::x11) open(build.owner, "x11 connection");
                if (backend == DesktopBackend::gnome || backend == DesktopBackend::gnomeShell ||
                    backend == DesktopBackend::kde || backend == DesktopBackend::portal)
                    open(build.owner, "session bus");
                // Opened after the bus, so it has to be ended before it. Builders of gnomeShell
                // share the bus but not this connection.
                if (backend == DesktopBackend::gnome) open(build.owner, "gnome display configuration");
                record.built[build.service] = name;
                record.calls.push_back(name);
                record.made.push_back(name);
                // Called when the service is ended, which puts the ending into the same list as
                // those of the connections.
                build.end = [&record, name] { record.ended.push_back(name); };
                // An empty optional means that the service was built; a string would be the reason
                // why it could not be.
                return std::optional<std::string>();
            };
        }
        steps.tables.push_back(std::move(table));
    }
    return steps;
}

DesktopOpenRequest requestFor(DesktopSessionType session, std::string currentDesktop,
                              std::string qtPlatform) {
    DesktopOpenRequest request;
    request.facts.sessionType = session;
    request.facts.currentDesktop = std::move(currentDesktop);
    request.facts.qtPlatform = std::move(qtPlatform);
    // The request is filled by hand, so this fact has to be derived from the platform's name here.
    request.facts.offscreen = request.facts.qtPlatform == "offscreen";
    // Tasks wait in this queue until a test runs it, which lets the test look at the state before
    // and after a later fact.
    request.queue = std::make_shared<ManualQueue>();
    return request;
}

// Every service's builder in kDesktopServices' order: keys, mediaKeys, pointer, windowControl,
// screenLayout, displayConfiguration, capture, hostDesktop, virtualDisplays, colorProfiles,
// desktopShortcuts; "-" where nothing is built.
std::string builtOf(const Record& record) {
    std::string text;
    for (const auto service : kDesktopServices) {
        const auto found = record.built.find(service);
        // The "-" means that no builder ran, which is not the same as the backend none: on KDE
        // capture is none, yet sim::buildCaptureStandIn is run for it.
        text += (text.empty() ? "" : " ") + (found == record.built.end() ? std::string("-") : found->second);
    }
    return text;
}

class DesktopStepsTest : public ::testing::Test {
protected:
    // The capabilities belong to the whole process. They are put back after each test so that the
    // next one does not start with those of an earlier desktop.
    ~DesktopStepsTest() override { setDesktopCapabilities(DesktopCapabilities{}); }
};

TEST_F(DesktopStepsTest, EachDesktopsFactsBuildEachServiceWithItsFoldersBuilderOverConnectionsOpenedOnce) {
    // connections lists what must have been opened, by the names the fakes use; built is in the
    // order described above builtOf().
    struct Case {
        const char* name;
        DesktopOpenRequest request;
        FakeDesktop desktop;
        std::string built;
        std::set<std::string> connections;
    };
    // An X11 session on purpose: with simulate set, neither the X11 connection nor the bus may be
    // opened, whatever the fake desktop offers.
    auto simulated = requestFor(DesktopSessionType::x11, "", "xcb");
    simulated.facts.simulate = true;
    // In the portal case nobody calls answer(), so keys and desktopShortcuts stay "-" while
    // capture already has portal::buildCapture. Without the portal, capture goes to
    // gnome::buildCapture and the shortcuts to gnome::buildDesktopShortcuts.
    const Case cases[] = {
        {"X11 with a window manager",
         requestFor(DesktopSessionType::x11, "", "xcb"),
         x11Desktop(true),
         "x11::buildKeys x11::buildMediaKeys x11::buildPointer x11::buildWindowControl "
         "x11::buildScreenLayout "
         "x11::buildDisplayConfiguration x11::buildCapture x11::buildHostDesktop "
         "sim::buildVirtualDisplaysStandIn colord::buildColorProfiles -",
         {"x11 connection"}},
        {"X11 without a window manager",
         requestFor(DesktopSessionType::x11, "", "xcb"),
         x11Desktop(false),
         "x11::buildKeys x11::buildMediaKeys x11::buildPointer - x11::buildScreenLayout "
         "x11::buildDisplayConfiguration x11::buildCapture x11::buildHostDesktop "
         "sim::buildVirtualDisplaysStandIn colord::buildColorProfiles -",
         {"x11 connection"}},
        {"GNOME on Wayland with the portal and the extension",
         requestFor(DesktopSessionType::wayland, "GNOME", "wayland"),
         gnomeDesktop(true, true),
         "- - gnome::buildShellPointer gnome::buildShellWindowControl gnome::buildScreenLayout "
         "gnome::buildDisplayConfiguration portal::buildCapture gnome::buildHostDesktop "
         "gnome::buildVirtualDisplays "
         "colord::buildColorProfiles -",
         {"session bus", "gnome display configuration"}},
        {"GNOME on Wayland without the portal and the extension",
         requestFor(DesktopSessionType::wayland, "GNOME", "wayland"),
         gnomeDesktop(false, false),
         "- - - - gnome::buildScreenLayout gnome::buildDisplayConfiguration gnome::buildCapture "
         "gnome::buildHostDesktop gnome::buildVirtualDisplays colord::buildColorProfiles "
         "gnome::buildDesktopShortcuts",
         {"session bus", "gnome display configuration"}},
        {"KDE on Wayland",
         requestFor(DesktopSessionType::wayland, "KDE", "wayland"),
         kdeDesktop(),
         "kde::buildKeys - kde::buildPointer kde::buildWindowControl drm::buildCompositorScreens "
         "kde::buildDisplayConfiguration sim::buildCaptureStandIn kde::buildHostDesktop "
         "kde::buildVirtualDisplays colord::buildColorProfiles -",
         {"session bus"}},
        {"offscreen",
         requestFor(DesktopSessionType::wayland, "GNOME", "offscreen"),
         gnomeDesktop(true, true),
         "- - - - drm::buildScreenLayoutStandIn sim::buildDisplaySettings sim::buildCapture - - - -",
         {}},
        {"simulated",
         simulated,
         gnomeDesktop(true, true),
         "- - - - - sim::buildDisplaySettings sim::buildCapture - - - -",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the steps and the services so that it is destroyed after them; the
        // endings are written to it.
        Record record;
        const auto steps = fakeSteps(c.desktop, record, std::make_shared<FakePortalAnswer>());
        auto services = DesktopServices::open(c.request, steps);
        EXPECT_EQ(builtOf(record), c.built);
        std::set<std::string> opened;
        for (const auto& [name, count] : record.opened) {
            // A count of 2 would mean that two users of a connection each got their own instead of
            // sharing one.
            EXPECT_EQ(count, 1) << name;
            opened.insert(name);
        }
        // Compared as a whole set, so a connection opened without need fails just like a missing
        // one.
        EXPECT_EQ(opened, c.connections);
        // Ended in reverse order of making: every service before the connections it was built on.
        services->shutDown();
        EXPECT_EQ(record.ended, std::vector<std::string>(record.made.rbegin(), record.made.rend()));
    }
}

TEST_F(DesktopStepsTest, ABuilderThatCannotFallsBackToNonesBuilderWithItsReason) {
    Record record;
    const auto desktop = kdeDesktop();
    auto steps = fakeSteps(desktop, record, nullptr);
    for (auto& table : steps.tables) {
        for (auto& entry : table.builders) {
            // Just this one builder is made to fail; the others keep recording, so the fallback
            // can be seen in the record.
            if (table.service == DesktopService::capture && entry.backend == DesktopBackend::simulation)
                entry.build = [](DesktopBuild&) {
                    return std::optional<std::string>("no simulated screens");
                };
        }
    }
    auto request = requestFor(DesktopSessionType::wayland, "KDE", "wayland");
    // Without the override KDE has no backend for capture here, and the failing builder would not
    // be reached.
    request.facts.override = "capture=simulation";
    auto services = DesktopServices::open(request, steps);
    // The choice is corrected after the failure: simulation was chosen, but none is reported, with
    // the builder's own text as the reason.
    EXPECT_EQ(services->choice()[DesktopService::capture].backend, DesktopBackend::none);
    EXPECT_EQ(services->choice()[DesktopService::capture].reason, "no simulated screens");
    // The failing builder records nothing, so this name comes from the builder for none that ran
    // after it.
    EXPECT_EQ(record.built[DesktopService::capture], "sim::buildCaptureStandIn");
    // The pages read the reason from the capabilities, so it has to arrive there as well as in the
    // choice.
    EXPECT_EQ(services->capabilities().whyNoCapture, "no simulated screens");
}

TEST_F(DesktopStepsTest, ALaterPortalAnswerBuildsAgainExactlyTheServicesWhoseBackendItChanged) {
    struct Case {
        const char* name;
        std::set<std::string> interfaces;
        std::vector<std::string> rebuilt;
        // The backends expected after the answer; those whose value is the same as before must not
        // appear in rebuilt.
        DesktopBackend keys, desktopShortcuts, capture;
    };
    // Before the answer keys and desktopShortcuts are none and capture is portal. With both
    // interfaces just keys changes, so one builder runs. With neither, capture and
    // desktopShortcuts move to gnome and keys stays none, so two run.
    const Case cases[] = {
        {"it binds the hotkeys and shares the monitors",
         {kPortalGlobalShortcutsService, kPortalScreenCastService},
         {"portal::buildKeys"},
         DesktopBackend::portal,
         DesktopBackend::none,
         DesktopBackend::portal},
        {"it offers neither",
         {},
         {"gnome::buildCapture", "gnome::buildDesktopShortcuts"},
         DesktopBackend::none,
         DesktopBackend::gnome,
         DesktopBackend::gnome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        const auto desktop = gnomeDesktop(true, true);
        auto answer = std::make_shared<FakePortalAnswer>();
        const auto steps = fakeSteps(desktop, record, answer);
        auto request = requestFor(DesktopSessionType::wayland, "GNOME", "wayland");
        auto queue = std::static_pointer_cast<ManualQueue>(request.queue);
        auto services = DesktopServices::open(request, steps);
        EXPECT_EQ(services->choice()[DesktopService::keys].reason, kPortalNotAnsweredYet);
        // Builders run at the opening are cut off by this count, which leaves the ones run because
        // of the answer.
        const auto before = record.calls.size();

        answer->answer(c.interfaces);
        // Exactly one task: the whole answer is taken in at once, not service by service.
        EXPECT_EQ(queue->runUntilIdle(), 1u);
        EXPECT_EQ(
            std::vector<std::string>(record.calls.begin() + static_cast<long>(before), record.calls.end()),
            c.rebuilt);
        EXPECT_EQ(services->choice()[DesktopService::keys].backend, c.keys);
        // Checked apart from the backend, because a service that stays none still needs a new
        // reason once the portal has answered.
        EXPECT_NE(services->choice()[DesktopService::keys].reason, kPortalNotAnsweredYet);
        EXPECT_EQ(services->choice()[DesktopService::desktopShortcuts].backend, c.desktopShortcuts);
        EXPECT_NE(services->choice()[DesktopService::desktopShortcuts].reason, kPortalNotAnsweredYet);
        EXPECT_EQ(services->choice()[DesktopService::capture].backend, c.capture);
        // The services built again have to use the connection from the opening instead of making a
        // second one.
        EXPECT_EQ(record.opened["gnome display configuration"], 1);
        services->shutDown();
        // The later fact is ended at the shutdown even though it has already given its answer.
        EXPECT_TRUE(answer->ended);
    }
}

// The Shell's later word on our extension, installed but not enabled at the opening: enabled, the window
// control and the pointer (which share the extension's connection) are built, and nothing else; failed,
// nothing is built and the pages read the Shell's reason. The pages hear of it once, and the offer to
// enable it goes either way.
TEST_F(DesktopStepsTest, ALaterExtensionStateBuildsAgainExactlyTheServicesThatDependOnIt) {
    struct Case {
        const char* name;
        ShellExtensionState state;
        std::string error;
        std::vector<std::string> rebuilt;
        DesktopBackend windows;
        std::string why;  // whyNoWindowMoves's end
    };
    // Enabled, both services of the extension go from none to gnomeShell and are built. Failed,
    // they stay none, so no builder runs and just the reason changes.
    const Case cases[] = {
        {"enabled, it answers",
         ShellExtensionState::answers,
         "",
         {"gnome::buildShellPointer", "gnome::buildShellWindowControl"},
         DesktopBackend::gnomeShell,
         ""},
        {"the Shell could not run it",
         ShellExtensionState::failed,
         "SyntaxError: missing ;",
         {},
         DesktopBackend::none,
         "is enabled but GNOME Shell could not run it: SyntaxError: missing ;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        auto desktop = gnomeDesktop(false, false);
        // Overrides the missing state from gnomeDesktop(), since the fake probe hands over
        // extensionLater for notEnabled alone.
        desktop.shellExtension = ShellExtensionState::notEnabled;
        auto later = std::make_shared<FakeExtensionState>();
        desktop.extensionLater = later;
        const auto steps = fakeSteps(desktop, record, nullptr);
        auto request = requestFor(DesktopSessionType::wayland, "GNOME", "wayland");
        auto queue = std::static_pointer_cast<ManualQueue>(request.queue);
        auto services = DesktopServices::open(request, steps);
        EXPECT_EQ(services->choice()[DesktopService::windowControl].backend, DesktopBackend::none);
        EXPECT_FALSE(desktopCapabilities().movesOtherWindows);
        // At the opening windows cannot be moved, but the pages can offer to enable the extension.
        EXPECT_TRUE(desktopCapabilities().enableWindowMoves);
        int heard = 0;
        // Registered after the opening, so heard counts just what the later state causes.
        const auto hold = whenDesktopCapabilitiesChange([&heard] { ++heard; });
        const auto before = record.calls.size();

        later->changed(c.state, c.error);
        EXPECT_EQ(queue->runUntilIdle(), 1u);
        EXPECT_EQ(
            std::vector<std::string>(record.calls.begin() + static_cast<long>(before), record.calls.end()),
            c.rebuilt);
        EXPECT_EQ(services->choice()[DesktopService::windowControl].backend, c.windows);
        // The same expected backend as for windowControl: one without the other would mean that
        // the two had read different states.
        EXPECT_EQ(services->choice()[DesktopService::pointer].backend, c.windows);
        // One call even where two services were built again, so the pages do not see a state with
        // just one of them changed.
        EXPECT_EQ(heard, 1);
        const auto now = desktopCapabilities();
        // An empty why marks the case in which windows can be moved.
        EXPECT_EQ(now.movesOtherWindows, c.why.empty());
        EXPECT_FALSE(now.enableWindowMoves);
        // Each string ends with an empty one, so this checks the text in the failed case alone.
        EXPECT_TRUE(now.whyNoWindowMoves.ends_with(c.why)) << now.whyNoWindowMoves;
        services->shutDown();
        EXPECT_TRUE(later->ended);
        // Holds across the later building too: services added after the opening are the first to
        // be ended.
        EXPECT_EQ(record.ended, std::vector<std::string>(record.made.rbegin(), record.made.rend()));
    }
}

// X11's services that the override asks for in a Wayland session where no X server answers: each falls
// back with the connection's reason, and none is built over a connection that is not there.
TEST_F(DesktopStepsTest, X11ServicesAskedWhereNoXServerAnswersFallBackWithItsReason) {
    DesktopSteps steps;
    // The real steps are used here, cut down to the X11 probe, so the test does not depend on a
    // bus or a portal of the machine it runs on.
    for (const auto& probe : desktopSteps().probes) {
        if (probe.name == "x11::probeDesktop") steps.probes.push_back(probe);
    }
    // The probe is found by its name. If that changes, the test stops here, before the environment
    // is touched, instead of running without a probe.
    ASSERT_EQ(steps.probes.size(), 1u);
    const char* display = std::getenv("DISPLAY");
    // Copied because setenv may make the pointer from getenv invalid; after this, display is used
    // just to tell set from unset.
    const std::string before = display ? display : "";
    ::setenv("DISPLAY", ":4711", 1);  // no server: nothing listens there
    steps.tables = desktopSteps().tables;
    auto request = requestFor(DesktopSessionType::wayland, "", "wayland");
    // A Wayland session would not choose x11 by itself; the override makes the X11 builders run
    // without a connection.
    request.facts.override = "keys=x11,mediaKeys=x11,pointer=x11,windowControl=x11";
    // Limits the opening to the four services asked for, so no other real builder runs.
    request.services = {DesktopService::keys, DesktopService::mediaKeys, DesktopService::pointer,
                        DesktopService::windowControl};
    auto services = DesktopServices::open(request, steps);
    for (const auto service : request.services) {
        EXPECT_EQ(services->choice()[service].backend, DesktopBackend::none) << desktopServiceName(service);
        // The text is the connection's, not one about Wayland or the override, and it must be the
        // same for all four services.
        EXPECT_EQ(services->choice()[service].reason, "no X server answers on DISPLAY")
            << desktopServiceName(service);
    }
    services->shutDown();
    // Put back for the tests that follow. An unset variable is removed again, since an empty
    // DISPLAY is not the same as none.
    if (display) {
        ::setenv("DISPLAY", before.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace lumora::platform
