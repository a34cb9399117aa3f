// A host of the three bundles that is not ours (plain C, their public headers and dlopen only; it opens
// no desktop service) in a GNOME session of the test's own (mutter headless, two 1920x1080 monitors,
// PipeWire): the bundles open the session's services themselves, so its captures hold what a client
// painted on each monitor, its virtual display is a monitor of GNOME's that is placed, captured and
// goes, and its pointer is GNOME's. With the desktop's portal sharing the monitors, the virtual display
// is captured beside them, under mutter and under GNOME Shell.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "independent_host_test.h"
#include "lumora/gnome_shell_test_session.h"
#include "lumora/mutter_cast_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/paths.h"
#include "lumora/portal_test_bus.h"

namespace lumora::capture {
namespace {

using namespace lumora::capture::testing;
using lumora::testing::GnomeShellTestSession;
using lumora::testing::MutterCastSession;
using lumora::testing::MutterTestSession;
using lumora::testing::PortalTestBus;

constexpr std::uint32_t kBlue = 0x2060A0, kOrange = 0xC04010, kGreen = 0x30B050;

// How many of a 16 x 9 grid of points over the picture hold `rgb` (the pointer may cover one).
int gridPointsOf(const Picture& picture, std::uint32_t rgb) {
    int matching = 0;
    for (int gy = 0; gy < 9; ++gy) {
        for (int gx = 0; gx < 16; ++gx) {
            matching += picture.at((2 * gx + 1) * picture.width / 32, (2 * gy + 1) * picture.height / 18) == rgb;
        }
    }
    return matching;
}

// The frame the host wrote of a 1280x720 virtual display, with what the painter drew on it.
void expectPaintedVirtualFrame(const std::filesystem::path& folder, std::int64_t virtualId,
                               const std::string& output) {
    const auto frame = readPpm(folder / ("display-" + std::to_string(virtualId) + ".ppm"));
    ASSERT_TRUE(frame) << output;
    EXPECT_EQ(frame->width, 1280);
    EXPECT_EQ(frame->height, 720);
    const int painted = gridPointsOf(*frame, kGreen);
    EXPECT_GE(painted, 140);
    std::printf("virtual display %lld: %lldx%lld, %d of 144 points painted\n", static_cast<long long>(virtualId),
                static_cast<long long>(frame->width), static_cast<long long>(frame->height), painted);
}

class IndependentHostWaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MutterCastSession::available()) GTEST_SKIP() << "mutter, pipewire or wireplumber is not installed";
        ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
        ASSERT_NE(std::getenv("LUMORA_WAYLAND_PAINTER"), nullptr);
        cast_ = std::make_unique<MutterCastSession>(std::chrono::seconds(120));
        ASSERT_TRUE(cast_->ready()) << cast_->why();
    }
    void TearDown() override {
        cast_.reset();
        shellDisplays_.reset();
        shell_.reset();
    }

    MutterTestSession& session() { return cast_->session(); }
    const std::filesystem::path& runtimeFolder() const {
        return shell_ ? shell_->runtimeFolder() : cast_->session().runtimeFolder();
    }
    std::string log(const std::string& name) { return fileText(runtimeFolder() / name); }
    // Starts a program in the session, mutter's or the Shell's.
    pid_t start(const std::vector<std::string>& argv, const std::string& logName,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return shell_ ? shell_->start(argv, logName, environment)
                      : session().start(argv, logName, environment);
    }

    // Paints each "connector=#rrggbb" with a Wayland client of the session's.
    void paint(const std::vector<std::string>& outputs, const std::string& logName) {
        std::vector<std::string> argv{std::getenv("LUMORA_WAYLAND_PAINTER")};
        argv.insert(argv.end(), outputs.begin(), outputs.end());
        start(argv, logName, {{"QT_QPA_PLATFORM", "wayland"}});
        ASSERT_TRUE(MutterTestSession::waitFor([&] {
            const std::string text = log(logName);
            std::size_t told = 0;
            for (auto at = text.find("painted"); at != std::string::npos; at = text.find("painted", at + 1)) ++told;
            return told == outputs.size();
        })) << log(logName);
    }

    // GNOME's state as the compositor answers now.
    platform::MutterState state() {
        auto calls = platform::makeDbusMutterCalls(shell_ ? shell_->connection() : session().connection());
        return calls ? lumora::testing::readMutterState(*calls) : platform::MutterState{};
    }
    std::optional<std::string> connectorOf(std::int64_t displayId) {
        const auto& displays = shell_ ? shellDisplays_ : cast_->displays();
        for (const auto& [connector, number] : displays->numbersOf(state())) {
            if (number == displayId) return connector;
        }
        return std::nullopt;
    }

    void expectVirtualDisplayBesideThePortalsMonitors();

    std::unique_ptr<MutterCastSession> cast_;
    // Or GNOME Shell's session in its place, with GNOME's display configuration opened on it.
    std::unique_ptr<GnomeShellTestSession> shell_;
    std::shared_ptr<platform::MutterDisplays> shellDisplays_;
    platform::TemporaryFolder data_;
};

TEST_F(IndependentHostWaylandTest, CapturesEachMonitorMakesAVirtualOneAndMovesGnomesPointer) {
    paint({"Meta-0=#2060a0", "Meta-1=#c04010"}, "painter.log");
    const std::uint32_t left = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-0");
    const std::uint32_t right = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-1");
    const auto folder = data_.path();
    const auto step = [&folder](const char* name) { return (folder / name).string(); };
    {
        // The user left the pointer somewhere on the left monitor before the host started.
        lumora::testing::MutterRemoteInput user(session().connection(), "Meta-0");
        ASSERT_TRUE(user.ready()) << user.error();
        user.moveTo(442, 592);
    }
    const pid_t host = session().start(
        {std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS"), "pointer", "veyra", "main", "k7", "list",
         "capture", folder.string(), "centers", "mouse", "300", "200", "mouse", "2000", "500", "list", "virtual", "1",
         "1280", "720",
         "virtuals", "placelast", "0", "1080", "hold", step("made"), "framelast", folder.string(), "30b050",
         "hold", step("captured"), "remove", "1", "hold", step("removed"), "watch", std::to_string(left),
         step("rotated")},
        "host.log", {{"LUMORA_SIM_SCREENS", ""}, {"LUMORA_DATA_DIR", (folder / "data").string()}});
    const auto holding = [&](const std::string& file) {
        return MutterTestSession::waitFor([&] { return log("host.log").find("holding " + file) != std::string::npos; },
                                          std::chrono::seconds(60));
    };
    const auto release = [](const std::string& file) { std::ofstream(file) << "go\n"; };

    ASSERT_TRUE(holding(step("made"))) << log("host.log");
    std::string output = log("host.log");
    EXPECT_EQ(firstAnswer(output, "capture"), "completed") << output;
    EXPECT_EQ(firstAnswer(output, "main"), "1920.0,1080.0") << output;
    EXPECT_EQ(firstAnswer(output, "k7"), "-1") << output;
    EXPECT_EQ(displayIds(firstAnswer(output, "displays")), (std::vector<std::uint32_t>{left, right})) << output;
    for (const auto& [id, rgb] : {std::pair{left, kBlue}, std::pair{right, kOrange}}) {
        const auto frame = readPpm(folder / ("display-" + std::to_string(id) + ".ppm"));
        ASSERT_TRUE(frame) << id << "\n" << output;
        EXPECT_EQ(frame->width, 1920);
        EXPECT_EQ(frame->height, 1080);
        EXPECT_GE(gridPointsOf(*frame, rgb), 140) << id;
    }
    // The first read is GNOME's pointer where the user left it.
    EXPECT_EQ(firstAnswer(output, "pointer"), "442.0,592.0 display " + std::to_string(left)) << output;
    // Each monitor's number is at or above 2^31; through the C call's int32_t the pointer reaches its centre.
    EXPECT_GE(left, 0x80000000u);
    EXPECT_GE(right, 0x80000000u);
    EXPECT_EQ(firstAnswer(output, "center " + std::to_string(left)), "960.0,540.0 display " + std::to_string(left))
        << output;
    EXPECT_EQ(firstAnswer(output, "center " + std::to_string(right)), "2880.0,540.0 display " + std::to_string(right))
        << output;
    // GNOME's pointer, moved and read back on each monitor.
    const auto moves = answers(output, "mouse");
    ASSERT_EQ(moves.size(), 2u) << output;
    EXPECT_EQ(moves[0], "300.0,200.0 display " + std::to_string(left)) << output;
    EXPECT_EQ(moves[1], "2000.0,500.0 display " + std::to_string(right)) << output;
    // The screens' listing numbers the monitors as capture and the pointer do, on every call.
    const auto lists = answers(output, "list");
    ASSERT_EQ(lists.size(), 2u) << output;
    for (const auto& list : lists) EXPECT_EQ(listedIds(list), (std::vector<std::uint32_t>{left, right})) << output;
    // The virtual display is a monitor of GNOME's of the asked size.
    const std::int64_t virtualId = std::atoll(firstAnswer(output, "virtual").c_str());
    ASSERT_GT(virtualId, 0) << output;
    const auto connector = connectorOf(virtualId);
    ASSERT_TRUE(connector) << "display " << virtualId << " is not among GNOME's monitors\n" << output;
    const auto made = state();  // kept: the monitor and its mode are read from it
    const auto* mode = made.monitor(*connector)->currentMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->width, 1280);
    EXPECT_EQ(mode->height, 720);
    // Placed below the main display.
    const auto* logical = made.logicalMonitorOf(*connector);
    ASSERT_NE(logical, nullptr);
    EXPECT_EQ(logical->x, 0);
    EXPECT_EQ(logical->y, 1080);
    paint({*connector + "=#30b050"}, "painter-virtual.log");
    release(step("made"));

    // Captured there, once the compositor has drawn the painter's window on it (bounded by the host).
    ASSERT_TRUE(holding(step("captured"))) << log("host.log");
    output = log("host.log");
    ASSERT_NO_FATAL_FAILURE(expectPaintedVirtualFrame(folder, virtualId, output));
    release(step("captured"));

    // Gone once removed, while the host still runs.
    ASSERT_TRUE(holding(step("removed"))) << log("host.log");
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return !connectorOf(virtualId); })) << *connector << " stayed";
    release(step("removed"));

    // A captured monitor turned a quarter streams on at its new size.
    ASSERT_TRUE(holding(step("rotated"))) << log("host.log");
    cast_->displays()->setOrientation(left, 90, platform::OrientationRequest::followingMonitor);
    EXPECT_TRUE(MutterTestSession::waitFor([&] {
        const auto state = cast_->displays()->readState();
        const auto* turned = state ? state->logicalMonitorOf("Meta-0") : nullptr;
        return turned && turned->transform == 1;
    })) << "GNOME did not turn Meta-0";
    release(step("rotated"));
    int status = -1;
    ASSERT_TRUE(MutterTestSession::waitFor([&] { return ::waitpid(host, &status, WNOHANG) == host; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log("host.log");
    const auto sizes = answers(log("host.log"), "size");
    ASSERT_EQ(sizes.size(), 2u) << log("host.log");
    EXPECT_EQ(sizes[0], "1920x1080");
    EXPECT_EQ(sizes[1].rfind("1080x1920 after ", 0), 0u) << sizes[1];
}

// A screen cast of one monitor of GNOME's, as the desktop's portal backend makes it for a program: its
// PipeWire node, which the portal hands out.
class MonitorCast {
public:
    MonitorCast(sdbus::IConnection& connection, const std::string& connector) {
        auto screenCast =
            sdbus::createProxy(connection, "org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast");
        sdbus::ObjectPath sessionPath;
        screenCast->callMethod("CreateSession")
            .onInterface("org.gnome.Mutter.ScreenCast")
            .withArguments(std::map<std::string, sdbus::Variant>{})
            .storeResultsTo(sessionPath);
        session_ = sdbus::createProxy(connection, "org.gnome.Mutter.ScreenCast", sessionPath);
        session_->finishRegistration();
        sdbus::ObjectPath streamPath;
        session_->callMethod("RecordMonitor")
            .onInterface("org.gnome.Mutter.ScreenCast.Session")
            .withArguments(connector,
                           std::map<std::string, sdbus::Variant>{{"cursor-mode", sdbus::Variant(1u)}})
            .storeResultsTo(streamPath);
        stream_ = sdbus::createProxy(connection, "org.gnome.Mutter.ScreenCast", streamPath);
        stream_->uponSignal("PipeWireStreamAdded")
            .onInterface("org.gnome.Mutter.ScreenCast.Stream")
            .call([this](std::uint32_t node) { node_ = node; });
        stream_->finishRegistration();
        session_->callMethod("Start").onInterface("org.gnome.Mutter.ScreenCast.Session");
        MutterTestSession::waitFor([this] { return node_.load() != 0; }, std::chrono::seconds(10));
    }
    ~MonitorCast() {
        try {
            session_->callMethod("Stop").onInterface("org.gnome.Mutter.ScreenCast.Session");
        } catch (const sdbus::Error&) {
        }
    }
    std::uint32_t node() const { return node_; }

private:
    std::unique_ptr<sdbus::IProxy> session_;
    std::unique_ptr<sdbus::IProxy> stream_;
    std::atomic<std::uint32_t> node_{0};
};

// The desktop's screen-cast portal in the GNOME session: the real frontend with a backend of the test's
// that shares GNOME's casts of both monitors, each stream over the portal's one PipeWire remote.
class SharedMonitors {
public:
    // `session`: mutter's or the Shell's.
    template <typename Session>
    SharedMonitors(Session& session, const std::filesystem::path& folder)
        : left_(*session.connection(), "Meta-0"), right_(*session.connection(), "Meta-1") {
        std::filesystem::create_directories(folder / "portals");
        std::ofstream(folder / "portals" / "lumoratest.portal")
            << "[portal]\nDBusName=" << lumora::testing::TestPortalBackend::kName
            << "\nInterfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=lumoratest\n";
        if (left_.node() == 0 || right_.node() == 0) return;
        backend_ = std::make_unique<lumora::testing::TestPortalBackend>(session.busAddress(), true, false);
        backend_->change([&](auto& state) {
            state.streams = {{left_.node(), 0, 0, 1920, 1080}, {right_.node(), 1920, 0, 1920, 1080}};
        });
        const std::vector<std::pair<std::string, std::string>> portalEnvironment{
            {"XDG_DESKTOP_PORTAL_DIR", (folder / "portals").string()},
            {"XDG_CURRENT_DESKTOP", "lumoratest"},
            {"GIO_USE_VFS", "local"}};
        session.start({"/usr/libexec/xdg-permission-store", "--replace"}, "permission-store.log",
                      portalEnvironment);
        session.start({"/usr/libexec/xdg-desktop-portal", "--replace"}, "portal.log", portalEnvironment);
        auto watcher = session.connection();
        auto daemon = sdbus::createProxy(*watcher, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        ready_ = MutterTestSession::waitFor([&] {
            bool owned = false;
            daemon->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string("org.freedesktop.portal.Desktop"))
                .storeResultsTo(owned);
            return owned;
        });
    }
    // Whether GNOME cast both monitors and the frontend answers.
    bool ready() const { return ready_; }
    lumora::testing::TestPortalBackend& backend() { return *backend_; }

private:
    MonitorCast left_;
    MonitorCast right_;
    std::unique_ptr<lumora::testing::TestPortalBackend> backend_;
    bool ready_ = false;
};

// The host takes both monitors through the desktop's portal.
TEST_F(IndependentHostWaylandTest, CapturesBothMonitorsThroughTheScreenCastPortal) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    paint({"Meta-0=#2060a0", "Meta-1=#c04010"}, "painter.log");
    const auto folder = data_.path();
    SharedMonitors portal(cast_->session(), folder);
    ASSERT_TRUE(portal.ready()) << log("portal.log");
    auto& backend = portal.backend();

    const std::uint32_t left = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-0");
    const std::uint32_t right = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-1");
    const int status = session().run(
        {std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS"), "capture", folder.string()},
        "host.log", {{"LUMORA_SIM_SCREENS", ""}, {"LUMORA_DATA_DIR", (folder / "data").string()}},
        std::chrono::seconds(60));
    const std::string output = log("host.log");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(firstAnswer(output, "capture"), "completed") << output << log("portal.log");
    EXPECT_EQ(backend.state().choosersShown, 1);
    EXPECT_EQ(displayIds(firstAnswer(output, "displays")), (std::vector<std::uint32_t>{left, right}))
        << output;
    for (const auto& [id, rgb] : {std::pair{left, kBlue}, std::pair{right, kOrange}}) {
        const auto frame = readPpm(folder / ("display-" + std::to_string(id) + ".ppm"));
        ASSERT_TRUE(frame) << id << "\n" << output;
        EXPECT_EQ(frame->width, 1920);
        EXPECT_GE(gridPointsOf(*frame, rgb), 140) << id;
    }

    // The host stand-in over the same portal, with the choice the first run kept: a frame of each.
    const int standIn =
        session().run({std::getenv("VEYRA_HOST"), "capture", "--frames", "3"}, "veyra-host.log",
                      {{"LUMORA_SIM_SCREENS", ""}, {"LUMORA_DATA_DIR", (folder / "data").string()}},
                      std::chrono::seconds(60));
    const std::string counted = log("veyra-host.log");
    EXPECT_EQ(standIn, 0) << counted;
    for (const auto id : {left, right}) {
        EXPECT_NE(counted.find("display #" + std::to_string(id) + ": 1 frames of 1920x1080"),
                  std::string::npos)
            << counted;
    }
}

// With the portal sharing both monitors, a virtual display the host makes is a monitor of GNOME's that
// capture lists beside them under the number the display list gives it, captured from the stream
// that keeps it (the portal's chooser is shown once, for the monitors), and gone from the list once
// removed.
void IndependentHostWaylandTest::expectVirtualDisplayBesideThePortalsMonitors() {
    paint({"Meta-0=#2060a0", "Meta-1=#c04010"}, "painter.log");
    const auto folder = data_.path();
    std::unique_ptr<SharedMonitors> shared = shell_
                                                 ? std::make_unique<SharedMonitors>(*shell_, folder)
                                                 : std::make_unique<SharedMonitors>(cast_->session(), folder);
    auto& portal = *shared;
    ASSERT_TRUE(portal.ready()) << log("portal.log");
    const auto step = [&folder](const char* name) { return (folder / name).string(); };
    const pid_t host =
        start({std::getenv("INDEPENDENT_HOST"),
               std::getenv("VEYRA_PLUGINS"),
               "capture",
               folder.string(),
               "virtual",
               "1",
               "1280",
               "720",
               "list",
               "update",
               "hold",
               step("made"),
               "framelast",
               folder.string(),
               "30b050",
               "remove",
               "1",
               "update",
               "hold",
               step("removed")},
              "host.log", {{"LUMORA_SIM_SCREENS", ""}, {"LUMORA_DATA_DIR", (folder / "data").string()}});
    const auto holding = [&](const std::string& file) {
        return MutterTestSession::waitFor(
            [&] { return log("host.log").find("holding " + file) != std::string::npos; },
            std::chrono::seconds(60));
    };
    const auto release = [](const std::string& file) { std::ofstream(file) << "go\n"; };
    const std::uint32_t left = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-0");
    const std::uint32_t right = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-1");

    ASSERT_TRUE(holding(step("made"))) << log("host.log") << log("portal.log");
    std::string output = log("host.log");
    EXPECT_EQ(firstAnswer(output, "capture"), "completed") << output;
    const std::int64_t virtualId = std::atoll(firstAnswer(output, "virtual").c_str());
    ASSERT_GT(virtualId, 0) << output;
    const auto connector = connectorOf(virtualId);
    ASSERT_TRUE(connector) << "display " << virtualId << " is not among GNOME's monitors\n" << output;
    // Listed by capture beside the portal's two, numbered as the display list numbers it.
    const auto lists = answers(output, "displays");
    ASSERT_EQ(lists.size(), 2u) << output;
    EXPECT_EQ(displayIds(lists[0]), (std::vector<std::uint32_t>{left, right})) << output;
    EXPECT_EQ(displayIds(lists[1]), (std::vector<std::uint32_t>{left, right, std::uint32_t(virtualId)}))
        << output;
    const auto listed = listedIds(firstAnswer(output, "list"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), std::uint32_t(virtualId)), listed.end()) << output;
    paint({*connector + "=#30b050"}, "painter-virtual.log");
    release(step("made"));

    // Captured with what the client painted there, and gone from the list once removed.
    ASSERT_TRUE(holding(step("removed"))) << log("host.log");
    output = log("host.log");
    ASSERT_NO_FATAL_FAILURE(expectPaintedVirtualFrame(folder, virtualId, output));
    const auto after = answers(output, "displays");
    ASSERT_EQ(after.size(), 4u) << output;  // the second update's, after framelast's own
    EXPECT_EQ(displayIds(after[3]), (std::vector<std::uint32_t>{left, right})) << output;
    EXPECT_EQ(portal.backend().state().choosersShown, 1);
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return !connectorOf(virtualId); }))
        << *connector << " stayed";
    release(step("removed"));
    int status = -1;
    ASSERT_TRUE(MutterTestSession::waitFor([&] { return ::waitpid(host, &status, WNOHANG) == host; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log("host.log");
    std::printf("capture's lists: %s | %s | %s; portal dialogs: %d\n", lists[0].c_str(), lists[1].c_str(),
                after[3].c_str(), portal.backend().state().choosersShown);
}

TEST_F(IndependentHostWaylandTest, AVirtualDisplayIsCapturedBesideThePortalsMonitorsWithoutASecondGrant) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    expectVirtualDisplayBesideThePortalsMonitors();
}

// The same under GNOME Shell (headless, two 1920x1080 monitors, PipeWire), the desktop as its users
// have it, with the portal sharing both monitors.
class IndependentHostShellTest : public IndependentHostWaylandTest {
protected:
    void SetUp() override {
        if (!GnomeShellTestSession::available())
            GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
        if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
        ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
        ASSERT_NE(std::getenv("LUMORA_WAYLAND_PAINTER"), nullptr);
        ::unsetenv("PIPEWIRE_RUNTIME_DIR");  // the Shell finds the daemon in its own runtime folder
        shell_ = std::make_unique<GnomeShellTestSession>(std::filesystem::path(),
                                                         GnomeShellTestSession::Extension::missing);
        ASSERT_TRUE(shell_->ready()) << shell_->shellLog();
        ASSERT_TRUE(shell_->startPipeWire()) << shell_->readLog("pipewire.log");
        shellDisplays_ = platform::MutterDisplays::open(platform::makeDbusMutterCalls(shell_->connection()),
                                                        {}, [](const std::string&) {});
        ASSERT_TRUE(shellDisplays_) << "the Shell's display configuration gave no monitors";
    }
};

TEST_F(IndependentHostShellTest, AVirtualDisplayIsCapturedBesideThePortalsMonitorsWithoutASecondGrant) {
    expectVirtualDisplayBesideThePortalsMonitors();
}

}  // namespace
}  // namespace lumora::capture
