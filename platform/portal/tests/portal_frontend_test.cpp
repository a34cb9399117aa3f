// The portal client against the real frontend (xdg-desktop-portal) on a bus of the test's own, with a
// backend of the test's that plays the desktop: its chooser, its kept choices, its shortcut dialog.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>

#include "lumora/platform/clock.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/portal/portal_global_shortcuts.h"
#include "lumora/platform/portal/portal_screen_cast.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/pipewire_test_source.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "lumora/portal_test_bus.h"

namespace lumora::platform {
namespace {

using testing::PortalTestBus;
using namespace std::chrono_literals;

// Drives the portal client's classes over a private bus whose backend state a test edits before a
// call and reads after it. In the screen-cast fixture, capture() builds a new client on the
// fixture's one connection and token file, so calling it twice plays two runs of the program; its
// callbacks record connections, nodes and log lines. One test swaps those fakes for a PipeWire
// reader fed by a source of its own. The shortcut fixture opens its client in SetUp, and the tests
// without a fixture build buses with other options.
constexpr auto kCallTimeout = 5s;

// What the stream reader was handed: the node and the connection to the remote.
struct HandedNode {
    std::uint32_t node = 0;
    const PipeWireRemote* remote = nullptr;
};

// Has no PipeWire behind it. The fixture makes a new object per connection, so equal addresses in
// two handed nodes mean one shared connection.
class FakeRemote final : public PipeWireRemote {};

class FakeStream final : public CaptureStream {
public:
    // An empty optional is success: the frame test below gives up when start() returns a value.
    std::optional<std::string> start() override { return std::nullopt; }
    void stop() override {}
};

class ScreenCastPortal : public ::testing::Test {
protected:
    // Runs after the members are built, and the connection is null if the bus did not come up. A
    // skip or a failed assertion here keeps the test body from running with it.
    void SetUp() override {
        if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
        ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
    }

    // Gives the client its own requests, cast and capture but the shared connection and tokens, so
    // a later client finds what an earlier one kept. The displays are copied into their callback,
    // while the others write into the fixture and must not be called after it is gone.
    std::shared_ptr<PortalScreenCapture> capture(std::vector<OnlineDisplay> displays) {
        auto requests = std::make_shared<PortalRequests>(connection);
        auto cast = std::make_shared<PortalScreenCast>(requests, kCallTimeout, kCallTimeout);
        return std::make_shared<PortalScreenCapture>(
            cast, tokens, [displays] { return displays; },
            [this](const std::shared_ptr<PipeWireRemote>& remote, std::uint32_t node, const CaptureConfiguration&,
                   CaptureHandlers, std::string*) {
                handed.push_back({node, remote.get()});
                return std::make_unique<FakeStream>();
            },
            [this](const std::string& line) { logged.push_back(line); },
            [this](int remote, std::string*) -> std::shared_ptr<PipeWireRemote> {
                // F_GETFD gives -1 for a number that is not an open descriptor, so true means an
                // open one was handed over. It must be asked before the close below, after which
                // the number means nothing.
                connections.push_back(::fcntl(remote, F_GETFD) >= 0);
                ::close(remote);
                return std::make_shared<FakeRemote>();
            });
    }

    static OnlineDisplay display(std::uint32_t id, DisplayBounds bounds) {
        OnlineDisplay entry;
        entry.displayId = id;
        entry.bounds = bounds;
        return entry;
    }

    // Comes first among the members because the connection's initializer asks it; destruction runs
    // in reverse, so the fixture lets go of the connection before the bus ends.
    PortalTestBus bus{PortalTestBus::Options{true, true, false, true}};
    std::shared_ptr<sdbus::IConnection> connection = bus.ready() ? bus.clientConnection() : nullptr;
    TemporaryFolder data;
    SystemClock clock;
    // Takes no log callback, so logged holds the capture's lines alone, which the test that reads
    // logged[0] depends on.
    std::shared_ptr<PortalRestoreTokenFile> tokens = std::make_shared<PortalRestoreTokenFile>(
        PortalRestoreTokenFile::fileIn(data.path()), clock, nullptr);
    std::vector<HandedNode> handed;
    std::vector<bool> connections;  // per connection made: whether its descriptor was one of its own
    std::vector<std::string> logged;
};

TEST_F(ScreenCastPortal, FirstUseAsksOnceKeepsTheTokenAndTheNextRunStartsWithoutAsking) {
    bus.backend().change([](auto& state) {
        // Listed in the opposite order to the displays, so matching has to go by place: display 7
        // at (0, 0) takes node 50 and display 9 at (1920, 0) takes node 51.
        state.streams = {{51, 1920, 0, 2560, 1440}, {50, 0, 0, 1920, 1080}};
    });
    const std::vector<OnlineDisplay> displays{display(7, {0, 0, 1920, 1080}), display(9, {1920, 0, 2560, 1440})};
    {
        auto first = capture(displays);
        const auto content = first->fetchContent();
        ASSERT_FALSE(content.error) << *content.error << "\n" << bus.log("portal.log");
        ASSERT_EQ(content.displays.size(), 2u);
        EXPECT_EQ(content.displays[0].displayId, 7u);
        EXPECT_EQ(content.displays[1].width, 2560);
        EXPECT_EQ(bus.backend().state().choosersShown, 1);
        // A second fetch of the same run reuses its session.
        EXPECT_FALSE(first->fetchContent().error);
        EXPECT_EQ(bus.backend().state().choosersShown, 1);
        // Each display's stream is its own node, both over the session's one connection to its remote.
        std::string error;
        ASSERT_TRUE(first->makeStream(content.displays[1], {}, {}, &error)) << error;
        ASSERT_TRUE(first->makeStream(content.displays[0], {}, {}, &error)) << error;
        ASSERT_EQ(handed.size(), 2u);
        EXPECT_EQ(handed[0].node, 51u);
        EXPECT_EQ(handed[1].node, 50u);
        EXPECT_EQ(connections, std::vector<bool>{true});
        // Needed before the comparison below, which two null remotes would pass as well.
        EXPECT_NE(handed[0].remote, nullptr);
        EXPECT_EQ(handed[0].remote, handed[1].remote);
        EXPECT_FALSE(first->makeStream({3, 10, 10}, {}, {}, &error));
        EXPECT_NE(error.find("not shared"), std::string::npos) << error;
    }
    const std::string kept = tokens->load();
    ASSERT_FALSE(kept.empty());

    // The next run: the kept choice is restored, without the chooser, and the new token replaces it.
    auto second = capture(displays);
    const auto content = second->fetchContent();
    ASSERT_FALSE(content.error) << *content.error;
    EXPECT_EQ(content.displays.size(), 2u);
    // The backend counts over the whole test, so 1 is still the first run's chooser and the second
    // run added none.
    EXPECT_EQ(bus.backend().state().choosersShown, 1);
    EXPECT_EQ(bus.backend().state().restored, 1);
    // The token of this start is the one kept (this frontend gives the same one again, others a new one).
    EXPECT_FALSE(tokens->load().empty());
}

TEST_F(ScreenCastPortal, AChoiceTheDesktopNoLongerRestoresIsAskedForAgain) {
    ASSERT_FALSE(capture({display(7, {0, 0, 1920, 1080})})->fetchContent().error);
    // Set only now, so that the first use has kept a token for the desktop to refuse.
    bus.backend().change([](auto& state) { state.refuseRestore = true; });
    auto next = capture({display(7, {0, 0, 1920, 1080})});
    const auto content = next->fetchContent();
    ASSERT_FALSE(content.error) << *content.error;
    EXPECT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(bus.backend().state().choosersShown, 2);
    EXPECT_FALSE(tokens->load().empty());
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("asking again"), std::string::npos) << logged[0];

    // A kept token the frontend cannot read at all (a damaged write, an older format) likewise.
    ASSERT_TRUE(tokens->store("not-a-token"));
    // With restoring allowed again, the unreadable token is the only reason left for a third
    // chooser.
    bus.backend().change([](auto& state) { state.refuseRestore = false; });
    EXPECT_FALSE(capture({display(7, {0, 0, 1920, 1080})})->fetchContent().error);
    EXPECT_EQ(bus.backend().state().choosersShown, 3);
}

TEST_F(ScreenCastPortal, SharingTheDesktopEndedIsStartedAgainByTheNextFetch) {
    auto capture = this->capture({display(7, {0, 0, 1920, 1080})});
    ASSERT_FALSE(capture->fetchContent().error);
    const std::string first = bus.backend().state().screenCastSession;
    bus.backend().endScreenCast(first);
    // The Closed signal reaches the client through the frontend; until then the session is reused.
    ASSERT_TRUE(PortalTestBus::waitFor([&] {
        // The poll is itself the fetch under test: it must succeed both while the old session is
        // reused and when it starts the new one that changes the id.
        EXPECT_FALSE(capture->fetchContent().error);
        return bus.backend().state().screenCastSession != first;
    })) << bus.log("portal.log");
    EXPECT_EQ(bus.backend().state().restored, 1) << "started again from the kept choice, without asking";
}

TEST_F(ScreenCastPortal, ADismissedChooserIsSaidAndNothingIsKept) {
    bus.backend().change([](auto& state) { state.dismissChooser = true; });
    const auto content = capture({display(7, {0, 0, 1920, 1080})})->fetchContent();
    ASSERT_TRUE(content.error);
    EXPECT_EQ(*content.error, portalCaptureDeclinedText());
    EXPECT_TRUE(content.displays.empty());
    // load() returns an empty text when no token is kept, so the failed start wrote none.
    EXPECT_EQ(tokens->load(), "");
}

TEST_F(ScreenCastPortal, StreamsAtNoPlaceOfOursAreSaid) {
    // Same size as the display but at y 1080 instead of 0, so the place alone rules it out, and a
    // fetch that matches no display is an error.
    bus.backend().change([](auto& state) { state.streams = {{50, 0, 1080, 1920, 1080}}; });
    const auto content = capture({display(7, {0, 0, 1920, 1080})})->fetchContent();
    ASSERT_TRUE(content.error);
    EXPECT_NE(content.error->find("none of them at the place"), std::string::npos) << *content.error;
}

// The whole way a frame goes: the kept choice restored without asking, the portal's remote, the stream
// reader on the node the desktop names, and the frames of a source node of the test's. Also says how
// long a run with a kept choice takes to its first frame.
TEST_F(ScreenCastPortal, AKeptChoiceGivesTheDesktopsFramesWithoutAsking) {
    pw_init(nullptr, nullptr);  // for the test's own source
    // BGRx takes 4 bytes a pixel, so a row of 64 pixels is 256 bytes. The source lives outside
    // firstFrame so that both runs read the same node.
    testing::TestVideoSource source(SPA_VIDEO_FORMAT_BGRx, 64, 36, 64 * 4);
    const std::uint32_t node = source.nodeId();
    ASSERT_NE(node, PW_ID_ANY);
    bus.backend().change([node](auto& state) { state.streams = {{node, 0, 0, 64, 36}}; });
    const std::vector<OnlineDisplay> displays{display(7, {0, 0, 64, 36})};
    const auto readerOf = [](const std::shared_ptr<PipeWireRemote>& remote, std::uint32_t id,
                             const CaptureConfiguration&, CaptureHandlers handlers, std::string* error) {
        PipeWireSource from;
        from.remote = remote;
        from.nodeId = id;
        return makePipeWireStream(std::move(from), std::move(handlers), error);
    };
    // One whole run of the client, true once a frame came. It uses EXPECT and early returns
    // because ASSERT macros return without a value, which a lambda returning bool does not allow.
    const auto firstFrame = [&] {
        auto requests = std::make_shared<PortalRequests>(connection);
        PortalScreenCapture capture(std::make_shared<PortalScreenCast>(requests, kCallTimeout, kCallTimeout), tokens,
                                    [displays] { return displays; }, readerOf, nullptr);
        const auto content = capture.fetchContent();
        EXPECT_FALSE(content.error) << content.error.value_or("");
        if (content.displays.empty()) return false;
        // Atomic because the frame handler need not run on the polling thread. It is declared
        // before the stream, so it is still there while the stream is destroyed.
        std::atomic<std::int64_t> width{0};
        CaptureHandlers handlers;
        handlers.frame = [&width](const CaptureFrame& frame) {
            if (frame.pixels) width = frame.width;
        };
        std::string error;
        auto stream = capture.makeStream(content.displays[0], {}, std::move(handlers), &error);
        EXPECT_TRUE(stream) << error;
        if (!stream || stream->start()) return false;
        const bool arrived = PortalTestBus::waitFor([&] {
            // Pushed again at each poll, since a frame sent before the reader is linked may reach
            // nobody.
            source.push({0x10, 0x20, 0x30, 0x00});
            return width.load() == 64;
        });
        stream->stop();
        return arrived;
    };
    ASSERT_TRUE(firstFrame());
    EXPECT_EQ(bus.backend().state().choosersShown, 1);

    // steady_clock is unaffected by changes of the wall clock. The span covers the session, the
    // restore and the stream up to the first frame; it is reported, with no limit asserted.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(firstFrame());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(bus.backend().state().choosersShown, 1);
    EXPECT_EQ(bus.backend().state().restored, 1);
    RecordProperty("first_frame_with_kept_choice_ms", static_cast<int>(took.count()));
    std::printf("first frame with a kept choice: %lld ms\n", static_cast<long long>(took.count()));
}

// Frames show the pointer: the desktop is asked to draw it into them where its portal offers that, and
// for no mode where it does not (the frontend would refuse the request).
TEST(ScreenCastCursor, ThePointerIsAskedDrawnIntoFramesWhereTheDesktopOffersIt) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    struct Case {
        std::uint32_t offered;
        std::optional<std::uint32_t> asked;
    };
    for (const auto& [offered, asked] :
         {Case{1 | 2, 2u}, Case{1 | 2 | 4, 2u}, Case{1, std::nullopt}, Case{1 | 4, std::nullopt}}) {
        // The offered modes are fixed when the bus is built, so each case needs its own.
        PortalTestBus bus(PortalTestBus::Options{true, true, false, true, offered});
        ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
        PortalScreenCast cast(std::make_shared<PortalRequests>(bus.clientConnection()), kCallTimeout,
                              kCallTimeout);
        const auto start = cast.start({});
        // Started in all four cases: where mode 2 is not offered, as with 1 | 4, only the pointer
        // is given up and the cast still runs.
        EXPECT_EQ(start.outcome, PortalScreenCastStart::Outcome::started) << offered << ": " << start.reason;
        EXPECT_EQ(bus.backend().state().cursorMode, asked) << "offered " << offered;
        if (!start.session.empty()) cast.closeSession(start.session);
    }
}

TEST(ScreenCastWithoutPortal, NoPortalAnsweringIsSaid) {
    // A working bus with nothing answering as the portal, so this needs no xdg-desktop-portal
    // installed and has no skip.
    PortalTestBus bus(PortalTestBus::Options{false, false, false, false});
    ASSERT_TRUE(bus.ready());
    auto requests = std::make_shared<PortalRequests>(bus.clientConnection());
    std::string why;
    EXPECT_FALSE(requests->interfaceVersion(kPortalScreenCastInterface, &why, kCallTimeout));
    EXPECT_FALSE(why.empty());
    PortalScreenCast cast(requests, kCallTimeout, kCallTimeout);
    const auto start = cast.start({});
    EXPECT_EQ(start.outcome, PortalScreenCastStart::Outcome::unavailable);
    EXPECT_NE(start.reason.find("no screen-cast portal answered"), std::string::npos) << start.reason;
}

class GlobalShortcutsPortal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
        ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
        shortcuts = PortalGlobalShortcuts::open(std::make_shared<PortalRequests>(bus.clientConnection()),
                                                kCallTimeout, kCallTimeout);
        ASSERT_TRUE(shortcuts);
    }

    PortalTestBus bus{PortalTestBus::Options{true, false, true, false}};
    std::shared_ptr<PortalGlobalShortcuts> shortcuts;
    const GlobalShortcutRequest kvm{"kvm-switch", "Switch the monitor's KVM source",
                                    {key_flags::option | key_flags::command, "Left"}};
};

TEST_F(GlobalShortcutsPortal, BindsWithThePreferredTriggerAndHearsItsActivation) {
    std::string why;
    EXPECT_TRUE(std::make_shared<PortalRequests>(bus.clientConnection())
                    ->interfaceVersion(kPortalGlobalShortcutsInterface, &why, kCallTimeout))
        << why;
    // The granted text differs from the ALT+LOGO+Left asked for, which shows that the binding
    // reports what the desktop gave.
    bus.backend().change([](auto& state) { state.grantedTrigger = "Alt+Super+Left"; });
    const auto answer = shortcuts->bind({kvm});
    ASSERT_TRUE(answer.ok()) << answer.failure << "\n" << bus.log("portal.log");
    ASSERT_EQ(answer.bound.size(), 1u);
    EXPECT_EQ(answer.bound[0], (GlobalShortcutBinding{"kvm-switch", "Alt+Super+Left"}));
    EXPECT_EQ(bus.backend().state().preferredTriggers, std::vector<std::string>{"ALT+LOGO+Left"});

    auto queue = std::make_shared<RunLoopQueue>();
    std::vector<std::string> activated;
    // Must be set before the activation below. The handler is run by the queue, inside run() on
    // this thread, so activated needs no lock, and quit() is what lets run() return.
    shortcuts->setActivationHandler(queue, [&](const std::string& id) {
        activated.push_back(id);
        queue->quit();
    });
    bus.backend().activate("kvm-switch");
    queue->postAfter(5s, [&queue] { queue->quit(); });  // a bound on a signal that never comes
    queue->run();
    EXPECT_EQ(activated, std::vector<std::string>{"kvm-switch"});

    // A new combination binds in a new session; the old session's activations are not ours any more.
    const std::string first = bus.backend().state().shortcutSession;
    // Only the combination changes; id and description stay, yet the session must be a new one.
    ASSERT_TRUE(shortcuts->bind({{kvm.id, kvm.description, {key_flags::shift, "Left"}}}).ok());
    EXPECT_NE(bus.backend().state().shortcutSession, first);
    EXPECT_EQ(bus.backend().state().preferredTriggers.back(), "SHIFT+Left");
}

TEST_F(GlobalShortcutsPortal, ARefusalIsSaid) {
    bus.backend().change([](auto& state) { state.refuseShortcuts = true; });
    const auto answer = shortcuts->bind({kvm});
    EXPECT_FALSE(answer.ok());
    // The failure names the portal call that was refused, and no binding comes with it.
    EXPECT_EQ(answer.failure, "the desktop refused the shortcut (BindShortcuts)");
    EXPECT_TRUE(answer.bound.empty());
}

}  // namespace
}  // namespace lumora::platform
