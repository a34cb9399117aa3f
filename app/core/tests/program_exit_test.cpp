// The program's end: every thread it started is done before main returns, whatever a slow update server
// does meanwhile; and a data folder whose Plugins cannot be listed still gives the simulated monitors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lumora/platform/paths.h"
#include "lumora/x_test_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Accepts connections and closes each one after a delay of its own (0-200 ms, in turn), without a
// word of TLS: the update check's request is in flight for a while and then fails, at any moment of
// the program's end.
class SlowServer {
public:
    SlowServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    int connections() const { return accepted_; }

private:
    void serve() {
        std::vector<std::pair<int, steady_clock::time_point>> open;
        while (!stop_) {
            pollfd wanted{listener_, POLLIN, 0};
            if (::poll(&wanted, 1, 5) > 0) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    open.emplace_back(connection, steady_clock::now() + milliseconds(40 * (accepted_ % 6)));
                    ++accepted_;
                }
            }
            const auto now = steady_clock::now();
            std::erase_if(open, [now](const auto& entry) {
                if (entry.second > now) return false;
                ::close(entry.first);
                return true;
            });
        }
        for (const auto& entry : open) ::close(entry.first);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The SDK's resources with the update host of the test.
fs::path resourcesWithUpdateHost(const fs::path& folder, const std::string& host) {
    const fs::path resources = folder / "SDKResources";
    fs::copy(fs::path(LUMORA_FRAMEWORKS_DIR) / "LumoraCenter-SDK.framework" / "Resources", resources,
             fs::copy_options::recursive);
    std::ifstream in(resources / "product.json");
    auto product = nlohmann::json::parse(in);
    in.close();
    product["updateDownloadHost"] = host;
    std::ofstream(resources / "product.json") << product.dump(2);
    return resources;
}

// Starts the program with its standard output into `output` and its errors discarded; its process id,
// or 0 when it could not be started.
pid_t startQuietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::string& output) {
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{LUMORA_CENTER_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, LUMORA_CENTER_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

// Runs the program as startQuietly() starts it; the exit status, or 128 + the signal that ended it. With
// `endWhen` the run is ended by SIGTERM once it holds.
int runQuietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& output, const std::function<bool()>& endWhen) {
    const pid_t child = startQuietly(arguments, environment, output);
    if (child == 0) return -1;
    int status = 0;
    if (endWhen) {
        // Until it holds or the program has ended on its own.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (endWhen()) {
                ::kill(child, SIGTERM);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The run above, ended once `output` holds `endAt` (or left to end itself when it is empty).
int runQuietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& output = "/dev/null", const std::string& endAt = "") {
    if (endAt.empty()) return runQuietly(arguments, environment, output, std::function<bool()>());
    return runQuietly(arguments, environment, output, [&output, &endAt] {
        std::ifstream in(output);
        const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return printed.find(endAt) != std::string::npos;
    });
}

std::string definitions() {
    return (fs::path(LUMORA_SOURCE_DIR) / "resources" / "LumoraCenter" / "SimulatedMonitors").string();
}

// How many exits a loop makes: LUMORA_EXITS when set (the sanitizer pass, whose runs are slower, makes
// fewer; a search for a rare fault by hand makes more), else `standard`.
int exitRuns(int standard) {
    const char* text = std::getenv("LUMORA_EXITS");
    const int runs = text ? std::atoi(text) : 0;
    return runs > 0 ? runs : standard;
}

// What a run left running at its end, as the program tells it (LUMORA_REPORT_RUNNING_WORK): empty when
// no task of our queues and no thread of our services outlived it; else its line, which names them.
std::string workLeftAtTheEnd(const std::string& output) {
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view kLine = "Running at the end: ";
    const auto at = printed.find(kLine);
    if (at == std::string::npos) return "no count of the work still running";
    const std::string line = printed.substr(at, printed.find('\n', at) - at);
    return line == std::string(kLine) + "0" ? std::string() : line;
}

// A run's result as the loops collect it: "" for an exit 0 with nothing left running.
std::string endOfRun(int status, const std::string& output) {
    if (status != 0) return "exit status " + std::to_string(status);
    return workLeftAtTheEnd(output);
}

// A copy of the application's resources whose glasses' host waits `delay` before it runs the real one
// under the same process id, as a host on a loaded machine starts late.
fs::path resourcesWithLateHost(const fs::path& folder, const std::string& delay) {
    const fs::path real = fs::path(LUMORA_CENTER_PROGRAM).parent_path().parent_path() / "Resources";
    const fs::path copy = folder / "Resources";
    fs::create_directories(copy / "VeyraHost");
    for (const auto& entry : fs::directory_iterator(real)) {
        if (entry.path().filename() != "VeyraHost")
            fs::create_symlink(entry.path(), copy / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(real / "VeyraHost")) {
        if (entry.path().filename() != "veyra-host") {
            fs::create_symlink(entry.path(), copy / "VeyraHost" / entry.path().filename());
        }
    }
    const fs::path host = copy / "VeyraHost" / "veyra-host";
    std::ofstream(host) << "#!/bin/sh\nsleep " << delay << "\nexec "
                        << (real / "VeyraHost" / "veyra-host").string() << " \"$@\"\n";
    fs::permissions(host, fs::perms::owner_all);
    return copy;
}

// A desk of the shipped monitors where the second answers slowly: each of its reads fails (and is
// tried again after the protocol's pause) for the first thousand times.
fs::path deskWithASlowMonitor(const fs::path& folder) {
    const fs::path desk = folder / "slow-desk";
    fs::create_directories(desk);
    fs::copy_file(fs::path(definitions()) / "NK27QG.json", desk / "NK27QG.json");
    std::ifstream in(fs::path(definitions()) / "KR32U.json");
    auto slow = nlohmann::json::parse(in);
    slow["faults"]["failNextReads"] = 1000;
    std::ofstream(desk / "KR32U.json") << slow.dump(2);
    return desk;
}

// The output of a run so far.
std::string printedTo(const fs::path& output) {
    std::ifstream in(output);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The update check's thread once used the main queue while the static destructors ran (about one exit
// in fifty). Half the runs quit at once, before the check; the other half are ended once the server holds
// their request, at a moment that walks across the server's own 0-200 ms, so the exit meets the check
// during its request and after it failed, however slowly a busy machine gets there.
TEST(ProgramExit, HundredExitsDuringAnUpdateCheckAllEndCleanly) {
    lumora::platform::TemporaryFolder folder;
    SlowServer server;
    const auto resources =
        resourcesWithUpdateHost(folder.path(), "127.0.0.1:" + std::to_string(server.port()));
    const std::vector<std::string> environment{
        "QT_QPA_PLATFORM=offscreen", "LUMORA_SDK_RESOURCES=" + resources.string(),
        "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (folder.path() / "config").string(), "LUMORA_REPORT_RUNNING_WORK=1"};
    const std::string output = (folder.path() / "output.txt").string();
    std::vector<std::string> failures;
    int requestsMet = 0;
    const int runs = exitRuns(100) / 2 * 2;
    for (int run = 0; run < runs; ++run) {
        int status = 0;
        if (run % 2 == 0) {
            status = runQuietly({"--simulate", definitions(), "--exit-after-ms", "0"}, environment, output);
        } else {
            const int before = server.connections();
            const auto after = milliseconds(20 * (run / 2 % 12));
            std::optional<steady_clock::time_point> reached;
            // The time bounds only a hang.
            status = runQuietly({"--simulate", definitions(), "--exit-after-ms", "120000"}, environment,
                                output, [&] {
                                    if (!reached && server.connections() > before)
                                        reached = steady_clock::now();
                                    return reached && steady_clock::now() >= *reached + after;
                                });
            if (reached) ++requestsMet;
        }
        if (const auto failure = endOfRun(status, output); !failure.empty()) failures.push_back(failure);
    }
    EXPECT_THAT(failures, ::testing::IsEmpty());
    EXPECT_EQ(requestsMet, runs / 2) << "runs that ended before their update check reached the server";
}

// Exits at each moment of the start-up, with the update check against the slow server: before the
// window, once it shows, while the pages make their first reads (the glasses' too), and right after a
// page that reads its monitors (MultiScreen). Each ends with 0, whatever was still running: the main
// queue's work left behind goes before the application object, and every update channel ends before
// main returns.
TEST(ProgramExit, ExitsAtEveryMomentOfStartUpEndCleanly) {
    lumora::platform::TemporaryFolder folder;
    SlowServer server;
    const auto resources =
        resourcesWithUpdateHost(folder.path(), "127.0.0.1:" + std::to_string(server.port()));
    const std::vector<std::string> environment{
        "QT_QPA_PLATFORM=offscreen", "LUMORA_SDK_RESOURCES=" + resources.string(),
        "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (folder.path() / "config").string(), "LUMORA_REPORT_RUNNING_WORK=1"};
    const std::string more = definitions() + "/more/";
    const std::string picture = (folder.path() / "page.png").string();
    struct Moment {
        const char* what;
        std::vector<std::string> arguments;
        const char* endAt;  // "": the run ends itself, once its page is pictured
    };
    const Moment moments[] = {
        {"before the window", {"--simulate", definitions(), "--exit-after-ms", "0"}, ""},
        {"once the window shows", {"--simulate", definitions()}, "Ready:"},
        {"during the pages' first reads", {"--simulate", definitions()}, "Listed:"},
        {"right after the MultiScreen page",
         {"--simulate", more + "NK27QG-multiscreen.json", "--feature", "MultiScreen", "--screenshot", picture},
         ""},
        {"during the glasses pages' first reads", {"--simulate", more + "K7.json"}, "Listed:"},
    };
    const int rounds = std::max(1, exitRuns(25) / static_cast<int>(std::size(moments)));
    const fs::path output = folder.path() / "output.txt";
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        std::vector<std::string> failures;
        int pictures = 0;
        for (int round = 0; round < rounds; ++round) {
            const int status = runQuietly(moment.arguments, environment, output.string(), moment.endAt);
            if (const auto failure = endOfRun(status, output.string()); !failure.empty())
                failures.push_back(failure);
            std::ifstream in(output);
            const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (printed.find("Screenshot written to") != std::string::npos) ++pictures;
        }
        EXPECT_THAT(failures, ::testing::IsEmpty());
        const bool pictured = std::find(moment.arguments.begin(), moment.arguments.end(), "--screenshot") !=
                              moment.arguments.end();
        if (pictured) {
            EXPECT_EQ(pictures, rounds) << "runs that ended before their page was pictured";
        }
    }
}

// Quits on the glasses' desk, where the plug-in starts the glasses' host and waits, on its own queue, for
// it to listen before it pushes the settings: at random moments of the first 400 ms after the listing,
// with the host as built and with a host that starts 3 s late (the wait then runs through every quit);
// and once each glasses page is pictured, the Gesture Tutorial's video too. Each run ends with 0 and
// nothing of ours still running.
TEST(ProgramExit, QuitsOnTheGlassesDeskEndCleanly) {
    lumora::platform::TemporaryFolder folder;
    const std::string k7 = definitions() + "/more/K7.json";
    const fs::path output = folder.path() / "output.txt";
    const std::vector<std::string> common{
        "QT_QPA_PLATFORM=offscreen", "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (folder.path() / "config").string(), "LUMORA_REPORT_RUNNING_WORK=1"};
    std::vector<std::string> late = common;
    late.push_back("LUMORA_MAIN_BUNDLE=" + resourcesWithLateHost(folder.path(), "3").string());
    std::random_device seeds;
    const unsigned seed = seeds();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Eight of each in the main suite, five in the sanitizer pass (LUMORA_EXITS=20).
    const int rounds = std::max(2, exitRuns(32) / 4);
    for (const std::vector<std::string>* environment : std::array{&common, &std::as_const(late)}) {
        SCOPED_TRACE(environment == &late ? "a host that starts 3 s late" : "the host as built");
        std::vector<std::string> failures;
        for (int round = 0; round < rounds; ++round) {
            const auto after = milliseconds(std::uniform_int_distribution<int>(0, 400)(random));
            std::optional<steady_clock::time_point> listed;
            const int status = runQuietly({"--simulate", k7}, *environment, output.string(), [&] {
                if (!listed) {
                    std::ifstream in(output);
                    const std::string printed((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
                    if (printed.find("Listed:") != std::string::npos) listed = steady_clock::now();
                }
                return listed && steady_clock::now() >= *listed + after;
            });
            if (const auto failure = endOfRun(status, output.string()); !failure.empty()) {
                failures.push_back(failure + " (quit " + std::to_string(after.count()) +
                                   " ms after the listing)");
            }
        }
        EXPECT_THAT(failures, ::testing::IsEmpty());
    }
    const std::string picture = (folder.path() / "page.png").string();
    for (const char* page : {"Virtual Screen Setting", "Distance Settings", "Display Settings",
                             "Gesture Tutorial", "System Settings"}) {
        SCOPED_TRACE(page);
        const int status = runQuietly({"--simulate", k7, "--feature", page, "--screenshot", picture}, common,
                                      output.string());
        EXPECT_EQ(endOfRun(status, output.string()), "");
        std::ifstream in(output);
        const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(printed, ::testing::HasSubstr("Screenshot written to"));
    }
}

// The X connection taken by the server (xkill, as a logout does) while the Gesture Tutorial plays its
// video: the program ends as a quit ends it, with 1 (Qt's end for a lost display) or 0, never by a
// signal, and nothing of ours is still running then.
TEST(ProgramExit, ALostDisplayOnTheTutorialEndsLikeAQuit) {
    lumora::testing::XTestServer server;
    ASSERT_FALSE(server.display().empty());
    lumora::platform::TemporaryFolder folder;
    const fs::path output = folder.path() / "output.txt";
    const std::vector<std::string> environment{"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb",
                                               "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
                                               "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
                                               "LUMORA_REPORT_RUNNING_WORK=1"};
    std::vector<std::string> failures;
    for (int run = 0; run < 2; ++run) {
        std::optional<steady_clock::time_point> listed;
        bool killed = false;
        const auto started = steady_clock::now();
        const int status =
            runQuietly({"--simulate", definitions() + "/more/K7.json", "--feature", "Gesture Tutorial"},
                       environment, output.string(), [&] {
                           if (!listed) {
                               std::ifstream in(output);
                               const std::string printed((std::istreambuf_iterator<char>(in)),
                                                         std::istreambuf_iterator<char>());
                               if (printed.find("Listed:") != std::string::npos) listed = steady_clock::now();
                           }
                           // The tutorial's page and its video come within a moment of the listing.
                           if (listed && !killed && steady_clock::now() >= *listed + milliseconds(1500)) {
                               std::string window;
                               server.run({"xdotool", "search", "--name", "Kavo Lumora Center"}, &window);
                               if (const auto end = window.find('\n'); end != std::string::npos)
                                   window.resize(end);
                               killed = !window.empty() && server.run({"xkill", "-id", window}) == 0;
                           }
                           return steady_clock::now() >= started + std::chrono::seconds(60);  // a hang
                       });
        if (!killed) failures.push_back("the window was never killed");
        if (status != 0 && status != 1) failures.push_back("exit status " + std::to_string(status));
        if (const auto left = workLeftAtTheEnd(output.string()); status == 0 && !left.empty())
            failures.push_back(left);
    }
    EXPECT_THAT(failures, ::testing::IsEmpty());
}

// A quit while a page reads a monitor that answers slowly: the exchanges give up at their next pause, so
// the process ends at once, not after the monitor's tries; and the data folder goes with the window, so
// a start made right after the quit opens a window of its own rather than asking the one that quits.
TEST(ProgramExit, AQuitDuringSlowReadsEndsAtOnceAndTheNextStartStarts) {
    lumora::platform::TemporaryFolder folder;
    const std::string desk = deskWithASlowMonitor(folder.path()).string();
    const std::vector<std::string> environment{
        "QT_QPA_PLATFORM=offscreen", "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (folder.path() / "config").string(), "LUMORA_REPORT_RUNNING_WORK=1"};
    const fs::path first = folder.path() / "first.txt";
    const fs::path second = folder.path() / "second.txt";
    std::vector<std::string> failures;
    std::vector<long long> endings;
    for (int round = 0; round < 3; ++round) {
        std::optional<steady_clock::time_point> quit;
        const int status = runQuietly({"--simulate", desk}, environment, first.string(), [&] {
            if (printedTo(first).find("Listed:") == std::string::npos) return false;
            quit = steady_clock::now();
            return true;
        });
        const auto ended = steady_clock::now();
        if (quit) endings.push_back(std::chrono::duration_cast<milliseconds>(ended - *quit).count());
        if (const auto failure = endOfRun(status, first.string()); !failure.empty())
            failures.push_back(failure);
    }
    // Finishing the slow monitor's tries would keep the process up to a second (30 of 50 ms for each
    // value read); abandoned at their next pause, it ends within tens of milliseconds. The sanitizer
    // pass (LUMORA_EXITS set) ends each process with a leak scan, which takes its own time.
    const long long bound = std::getenv("LUMORA_EXITS") ? 3000 : 500;
    for (const auto ms : endings) EXPECT_LT(ms, bound) << "ms from the quit to the process's end";
    EXPECT_THAT(failures, ::testing::IsEmpty());

    // The next start 0.1 s after a quit, while the first may still be ending.
    const pid_t firstRun = startQuietly({"--simulate", desk}, environment, first.string());
    ASSERT_NE(firstRun, 0);
    for (int turn = 0; turn < 60'000 && printedTo(first).find("Listed:") == std::string::npos; ++turn) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    ::kill(firstRun, SIGTERM);
    std::this_thread::sleep_for(milliseconds(100));
    const int next = runQuietly({"--simulate", definitions()}, environment, second.string(), "Ready:");
    int status = 0;
    ::waitpid(firstRun, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run's end: " << status;
    EXPECT_EQ(next, 0);
    EXPECT_THAT(printedTo(second), ::testing::HasSubstr("Ready:"))
        << "the next start opened no window of its own";
    EXPECT_THAT(printedTo(second), ::testing::Not(::testing::HasSubstr("already running")));
}

// A second start brings a minimized window back: un-minimized (WM_STATE normal) and active, as the
// window manager (openbox) says once the running application has asked for it.
TEST(ProgramExit, ASecondStartBringsAMinimizedWindowBack) {
    lumora::testing::XTestServer server;
    ASSERT_FALSE(server.display().empty());
    ASSERT_TRUE(server.startWindowManager());
    lumora::platform::TemporaryFolder folder;
    const fs::path output = folder.path() / "first.txt";
    const std::vector<std::string> environment{"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb",
                                               "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
                                               "XDG_CONFIG_HOME=" + (folder.path() / "config").string()};
    std::optional<int> second;
    std::string window;
    const auto started = steady_clock::now();
    const int first = runQuietly({"--simulate", definitions()}, environment, output.string(), [&] {
        if (steady_clock::now() >= started + std::chrono::seconds(90)) return true;  // a hang
        if (second) return true;
        if (printedTo(output).find("Ready:") == std::string::npos) return false;
        if (window.empty()) {
            server.run({"xdotool", "search", "--name", "Kavo Lumora Center"}, &window);
            if (const auto end = window.find('\n'); end != std::string::npos) window.resize(end);
            if (window.empty()) return false;
            server.xdotool({"windowminimize", "--sync", window});
            return false;
        }
        const auto id = static_cast<std::uint32_t>(std::stoul(window));
        if (server.wmState(id) != 3u) return false;  // not yet iconic
        second =
            runQuietly({"--simulate", definitions()}, environment, (folder.path() / "second.txt").string());
        const bool back = lumora::testing::XTestServer::waitFor(
            [&] { return server.wmState(id) == 1u && server.activeWindow() == id; },
            std::chrono::seconds(20));
        EXPECT_TRUE(back) << "WM_STATE " << server.wmState(id).value_or(0) << ", active "
                          << server.activeWindow().value_or(0) << " of " << id;
        return true;
    });
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(second) << "the window was never minimized: " << window;
    EXPECT_EQ(*second, 0);
    EXPECT_THAT(printedTo(folder.path() / "second.txt"), ::testing::HasSubstr("its window is shown"));
}

TEST(ProgramExit, AnUnusableDataFolderStillGivesTheSimulatedMonitors) {
    lumora::platform::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    fs::create_directories(data);
    std::ofstream(data / "Plugins") << "";  // a plain file where the folder belongs
    const fs::path output = folder.path() / "output.txt";
    // Until the monitors are listed, however long a busy machine takes; the time only bounds a hang.
    EXPECT_EQ(runQuietly({"--simulate", definitions(), "--exit-after-ms", "120000"},
                         {"QT_QPA_PLATFORM=offscreen", "LUMORA_DATA_DIR=" + data.string(),
                          "XDG_CONFIG_HOME=" + (folder.path() / "config").string()},
                         output.string(), "Listed: "),
              0);
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(printed, ::testing::HasSubstr("Listed: 2 monitors"));
}
