// Our GNOME Shell extension in a real GNOME Shell of each test's own (lumora/gnome_shell_test_session.h):
// where it stands as the Shell says it (enabled, only installed and then enabled through the Shell,
// missing), whom it answers, and another program's window (the tests' small Qt client) dragged by its
// title bar through the Shell's remote input and placed through the extension, read back from the Shell.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/gnome_shell_test_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/platform/gnome/gnome_shell_windows.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::platform {
namespace {

using testing::GnomeShellTestSession;
using Extension = GnomeShellTestSession::Extension;

std::filesystem::path builtExtension() {
    const char* folder = std::getenv("LUMORA_SHELL_EXTENSION");
    return folder ? folder : "";
}

class GnomeShellExtension : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GnomeShellTestSession::available()) GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
    }
};

TEST_F(GnomeShellExtension, TheShellSaysWhereOurExtensionStandsAndEnablesItWhenAsked) {
    struct Case {
        Extension extension;
        ShellExtensionState before;
    };
    for (const auto& [extension, before] : {Case{Extension::missing, ShellExtensionState::missing},
                                            Case{Extension::installed, ShellExtensionState::notEnabled}}) {
        GnomeShellTestSession session(builtExtension(), extension);
        ASSERT_TRUE(session.ready()) << session.shellLog();
        session.connection()->requestName(kShellWindowsService);
        const auto status = shellExtensionStatus(*session.connection());
        EXPECT_EQ(status.state, before);
        EXPECT_EQ(status.shellVersion.substr(0, 3), "43.");
        std::string why;
        if (extension == Extension::missing) {
            EXPECT_FALSE(enableShellExtension(*session.connection(), &why));
            continue;
        }
        ASSERT_TRUE(enableShellExtension(*session.connection(), &why)) << why;
        EXPECT_TRUE(GnomeShellTestSession::waitFor([&] {
            return shellExtensionStatus(*session.connection()).state == ShellExtensionState::answers;
        })) << "the enabled extension does not answer";
        // The Shell keeps it enabled in its settings, the keyfile of the session's own.
        EXPECT_NE(session.eval("global.settings.get_strv('enabled-extensions').join(',')")
                      .value_or("")
                      .find("lumora-center@kavo.com"),
                  std::string::npos);
    }
}

// The processes of the test's session that name its folder (the buses' configuration, the runtime folder
// in the environment of the others).
std::vector<pid_t> processesOf(const std::filesystem::path& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const char* part : {"cmdline", "environ"}) {
            std::ifstream file(entry.path() / part);
            const std::string text(std::istreambuf_iterator<char>(file), {});
            if (text.find(folder.string()) != std::string::npos) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
        }
    }
    return found;
}

constexpr const char* kLeftBehindReport = "LUMORA_SESSION_LEFT_BEHIND";

// The test process that ends as Qt ends a client whose compositor went: _exit, without a destructor or
// any clean-up, its session (the Shell, the two buses, PipeWire and WirePlumber) running. Run only by
// the test below, in a process of its own.
TEST_F(GnomeShellExtension, DISABLED_EndsWithoutItsCleanUp) {
    const char* report = std::getenv(kLeftBehindReport);
    if (!report) GTEST_SKIP() << "run by WhatASessionStartedEndsWithATestProcessThatEndsWithoutItsCleanUp";
    auto* session = new GnomeShellTestSession(builtExtension(), Extension::missing);
    if (!session->ready() || !session->startPipeWire()) _exit(2);
    std::ofstream(report) << session->runtimeFolder().string();
    _exit(1);
}

TEST_F(GnomeShellExtension, WhatASessionStartedEndsWithATestProcessThatEndsWithoutItsCleanUp) {
    const auto report = std::filesystem::temp_directory_path() / ("lumora-left-behind-" + std::to_string(::getpid()));
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kLeftBehindReport) + "=" + report.string());
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=GnomeShellExtension.DISABLED_EndsWithoutItsCleanUp";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), disabled.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(self, argv, envp.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the session did not start: " << status;
    std::ifstream file(report);
    const std::filesystem::path folder(std::string(std::istreambuf_iterator<char>(file), {}));
    std::filesystem::remove(report);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(GnomeShellTestSession::waitFor([&] { return processesOf(folder).empty(); }, std::chrono::seconds(10)))
        << processesOf(folder).size() << " of its processes are still running";
    // What the session left (nothing runs in it now), and whatever still ran.
    for (const pid_t pid : processesOf(folder)) ::kill(pid, SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Another program's window under the Shell, followed and placed through the extension.
class ShellWindows : public GnomeShellExtension {
protected:
    void SetUp() override {
        GnomeShellExtension::SetUp();
        if (IsSkipped()) return;
        session = std::make_unique<GnomeShellTestSession>(builtExtension(), Extension::enabled);
        ASSERT_TRUE(session->ready()) << session->shellLog();
        session->connection()->requestName(kShellWindowsService);
        std::string why;
        windows = GnomeShellWindows::open(session->connection(), queue, ::getpid(), {}, &why);
        ASSERT_TRUE(windows) << why;
        const std::uint64_t mask = pointerEventMaskBit(PointerEventType::leftMouseDown) |
                                   pointerEventMaskBit(PointerEventType::leftMouseDragged) |
                                   pointerEventMaskBit(PointerEventType::leftMouseUp);
        windows->addGlobalMonitor(mask, [this](const PointerEvent& event) { events.push_back(event); });
    }
    void TearDown() override {
        input.reset();
        if (windows) windows->shutDown();
        windows.reset();  // its hold on the session's connection goes before the session's bus
        session.reset();
    }
    // Runs the queue until `done` holds.
    bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return GnomeShellTestSession::waitFor(
            [&] {
                queue->runUntilIdle();
                return done();
            },
            bound);
    }
    int count(PointerEventType type) const {
        int n = 0;
        for (const auto& event : events) n += event.type == type;
        return n;
    }

    std::unique_ptr<GnomeShellTestSession> session;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<GnomeShellWindows> windows;
    std::unique_ptr<testing::MutterRemoteInput> input;
    std::vector<PointerEvent> events;
};

TEST_F(ShellWindows, OnlyTheOwnerOfOurNameIsAnsweredAndOnlyTheShellIsHeard) {
    // Another program on the same bus.
    auto stranger = sdbus::createSessionBusConnectionWithAddress(session->busAddress());
    auto extension = sdbus::createProxy(*stranger, kGnomeShellService, kShellWindowsPath);
    for (const char* method : {"Describe", "WorkAreas"}) {
        try {
            std::string answer;
            extension->callMethod(method).onInterface(kShellWindowsInterface).storeResultsTo(answer);
            ADD_FAILURE() << method << " answered a stranger: " << answer;
        } catch (const sdbus::Error& error) {
            EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied") << method;
        }
    }
    try {
        bool placed = true;
        extension->callMethod("SetFrame")
            .onInterface(kShellWindowsInterface)
            .withArguments(std::string("1"), 0, 0, 100, 100)
            .storeResultsTo(placed);
        ADD_FAILURE() << "SetFrame answered a stranger";
    } catch (const sdbus::Error& error) {
        EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied");
    }
    try {
        bool placed = true;
        extension->callMethod("PlaceWindowOf")
            .onInterface(kShellWindowsInterface)
            .withArguments(std::uint32_t(::getpid()), 0, 0, 100, 100)
            .storeResultsTo(placed);
        ADD_FAILURE() << "PlaceWindowOf answered a stranger";
    } catch (const sdbus::Error& error) {
        EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied");
    }
    // A stranger's report of a move is refused and reaches no monitor.
    auto ours = sdbus::createProxy(*stranger, session->connection()->getUniqueName(), kShellWindowsPath);
    try {
        ours->callMethod("Report")
            .onInterface(kShellWindowsInterface)
            .withArguments(std::string("start"),
                           std::string(R"({"id":"7","pid":1,"frame":[0,0,10,10],"cursor":[1,1]})"));
        ADD_FAILURE() << "a stranger's report was taken";
    } catch (const sdbus::Error& error) {
        EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied");
    }
    queue->runUntilIdle();
    EXPECT_TRUE(events.empty());
}

TEST_F(ShellWindows, AUsersDragIsToldAsPressDragsAndReleaseAndTheWindowIsPlacedWhereAsked) {
    ASSERT_TRUE(session->startPipeWire());
    input = std::make_unique<testing::MutterRemoteInput>(session->connection(), "Meta-0");
    ASSERT_TRUE(input->ready()) << input->error();
    input->primeButtons(3800, 1000, [this](double x, double y) { return session->pointerReaches(x, y); });
    const pid_t client = session->start(
        {std::getenv("LUMORA_SHELL_TEST_WINDOW"), "snap-target", "640", "400"}, "client.log",
        {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_GT(client, 0);
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] { return session->windowFrame("snap-target").has_value(); }))
        << session->readLog("client.log") << session->eval("global.get_window_actors().map(a => a.get_meta_window().get_title())").value_or("?");
    const auto frame = *session->windowFrame("snap-target");
    // On Qt's title bar, then 60 by 40 in steps.
    double x = frame.x + frame.width / 2, y = frame.y + 12;
    // The press goes to the window under the pointer once the Shell has the pointer there over it.
    ASSERT_TRUE(session->pointerOnWindow(x, y, "snap-target", [&](double px, double py) { input->moveTo(px, py); }));
    input->button(true);
    // The Shell's move starts once the client asks for it on the press; the pointer moves on from there.
    ASSERT_TRUE(drainUntil([&] { return count(PointerEventType::leftMouseDown) == 1; })) << "no press was told";
    for (int step = 0; step < 6; ++step) input->moveTo(x += 10, y += 7);
    ASSERT_TRUE(drainUntil([&] { return count(PointerEventType::leftMouseDragged) > 0; }))
        << "no drag was told (" << events.size() << " events; the window was " << frame.width << "x" << frame.height
        << "+" << frame.x << "+" << frame.y << ", is " << session->windowFrame("snap-target").value_or(frame).x << ","
        << session->windowFrame("snap-target").value_or(frame).y << ")";
    input->button(false);
    ASSERT_TRUE(drainUntil([&] { return count(PointerEventType::leftMouseUp) == 1; }));
    EXPECT_EQ(count(PointerEventType::leftMouseDown), 1);
    EXPECT_EQ(events.front().type, PointerEventType::leftMouseDown);
    EXPECT_EQ(events.back().type, PointerEventType::leftMouseUp);
    EXPECT_NEAR(events.back().x, x, 1);
    EXPECT_NEAR(events.back().y, y, 1);

    // The window in front is the client's, where the Shell has it.
    const auto front = windows->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, client);
    const auto window = windows->frontWindow(client);
    ASSERT_TRUE(window);
    const auto moved = *session->windowFrame("snap-target");
    EXPECT_EQ(windows->position(*window), (WindowPoint{moved.x, moved.y}));
    EXPECT_EQ(windows->size(*window), (WindowSize{moved.width, moved.height}));
    EXPECT_NE(moved, frame) << "the Shell did not move the window with the pointer";

    // Placed on the second monitor's bottom half, in one request that the Shell answers once the window
    // has it; read back from the Shell at once, and told.
    const GnomeShellTestSession::Frame region{1920, 540, 1920, 540};
    ASSERT_TRUE(windows->setFrame(*window, {region.x, region.y}, {region.width, region.height}));
    const auto placed = session->windowFrame("snap-target");
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed == region) << "the Shell has it at " << placed->width << "x" << placed->height << "+"
                                  << placed->x << "+" << placed->y;
    EXPECT_TRUE(drainUntil([&] { return windows->size(*window) == WindowSize{1920, 540}; }));
    // Work areas: the top bar on the primary monitor only.
    const auto screens = windows->withWorkAreas(
        {{"Meta-0", 0, 0, 1920, 1080, 0, 0, 1920, 1080}, {"Meta-1", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080}});
    EXPECT_GT(screens[0].workY, 0);
    EXPECT_EQ(screens[0].workY + screens[0].workHeight, 1080);
    EXPECT_EQ(screens[1].workY, 0);
    EXPECT_EQ(screens[1].workHeight, 1080);
    // Nonsense is not sent.
    EXPECT_FALSE(windows->setFrame(*window, {0, 0}, {0, 100}));
    EXPECT_FALSE(windows->setFrame(*window, {std::nan(""), 0}, {100, 100}));
    session->end(client);
}

}  // namespace
}  // namespace lumora::platform
