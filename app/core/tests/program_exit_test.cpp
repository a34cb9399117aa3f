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
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumora/platform/paths.h"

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

// Runs the program with its standard output into `output` and its errors discarded; the exit status, or
// 128 + the signal that ended it. With `endWhen` the run is ended by SIGTERM once it holds.
int runQuietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& output, const std::function<bool()>& endWhen) {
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
    if (spawned != 0) return -1;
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
    const std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                               "LUMORA_SDK_RESOURCES=" + resources.string(),
                                               "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
                                               "XDG_CONFIG_HOME=" + (folder.path() / "config").string()};
    std::vector<int> failures;
    int requestsMet = 0;
    const int runs = exitRuns(100) / 2 * 2;
    for (int run = 0; run < runs; ++run) {
        int status = 0;
        if (run % 2 == 0) {
            status = runQuietly({"--simulate", definitions(), "--exit-after-ms", "0"}, environment);
        } else {
            const int before = server.connections();
            const auto after = milliseconds(20 * (run / 2 % 12));
            std::optional<steady_clock::time_point> reached;
            // The time bounds only a hang.
            status = runQuietly({"--simulate", definitions(), "--exit-after-ms", "120000"}, environment,
                                "/dev/null", [&] {
                                    if (!reached && server.connections() > before)
                                        reached = steady_clock::now();
                                    return reached && steady_clock::now() >= *reached + after;
                                });
            if (reached) ++requestsMet;
        }
        if (status != 0) failures.push_back(status);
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
    const std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                               "LUMORA_SDK_RESOURCES=" + resources.string(),
                                               "LUMORA_DATA_DIR=" + (folder.path() / "data").string(),
                                               "XDG_CONFIG_HOME=" + (folder.path() / "config").string()};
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
        std::vector<int> failures;
        int pictures = 0;
        for (int round = 0; round < rounds; ++round) {
            const int status = runQuietly(moment.arguments, environment, output.string(), moment.endAt);
            if (status != 0) failures.push_back(status);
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
