// The host application's life against the application's: real processes on a private session bus,
// veyra-application-stand-in in the application's place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "lumora/platform/child_process.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "model/veyra_ipc.h"

using namespace lumora;
using namespace std::chrono_literals;

namespace {

class VeyraHostLifetimeTest : public ::testing::Test {
protected:
    struct StandIn {
        std::shared_ptr<platform::ChildProcess> process;
        std::filesystem::path status;
        std::filesystem::path output;
    };

    void SetUp() override {
        const char* hostPath = std::getenv("LUMORA_VEYRA_HOST");
        const char* standInPath = std::getenv("LUMORA_VEYRA_STAND_IN");
        bus = platform::sessionMessageBus();
        if (!hostPath || !standInPath || !bus) {
            GTEST_SKIP() << "needs a session bus, LUMORA_VEYRA_HOST and LUMORA_VEYRA_STAND_IN";
        }
        host = hostPath;
        standInProgram = standInPath;
        // A host whose application died is handed to this process, so that its end can be seen.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void TearDown() override {
        for (auto& standIn : standIns) {
            if (standIn.process) {
                ::kill(standIn.process->pid(), SIGKILL);
            }
        }
        for (const int pid : hosts) {
            ended(pid, 5s);
        }
    }

    // Starts the stand-in; with `launch` it starts a host as attaching the glasses does, then goes
    // `cycles` times to Extend Mode and back.
    StandIn& start(const std::string& label, bool launch, int cycles = 0) {
        StandIn standIn{nullptr, folder.path() / (label + ".status"), folder.path() / (label + ".jsonl")};
        std::vector<std::string> arguments{standInProgram, "--status", standIn.status.string(), "--output",
                                           standIn.output.string()};
        if (launch) {
            arguments.insert(arguments.end(), {"--launch", host});
        }
        if (cycles > 0) {
            arguments.insert(arguments.end(), {"--cycles", std::to_string(cycles)});
        }
        std::string error;
        standIn.process = spawner.spawn(
            {arguments,
             {{"LUMORA_SIM_SCREENS",
               (std::filesystem::path(host).parent_path() / "simulated-screens.json").string()}},
             {}},
            queue, nullptr, error);
        EXPECT_TRUE(standIn.process) << error;
        standIns.push_back(std::move(standIn));
        return standIns.back();
    }

    // The value of the status line "KEY VALUE", once the stand-in has written it.
    static std::string statusValue(const StandIn& standIn, const std::string& key,
                                   std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(standIn.status);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind(key + " ", 0) == 0) {
                    return line.substr(key.size() + 1);
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return {};
    }

    // True once the host has printed the settings push's last message (30 s at most).
    static bool pushArrived(const StandIn& standIn) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(standIn.output);
            for (std::string line; std::getline(in, line);) {
                if (line.find("\"SetBrightness\"") != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Waits until the process has ended (and reaps it when it became this process's); false at the
    // time-out.
    static bool ended(int pid, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
            if (reaped == pid || (reaped < 0 && ::kill(pid, 0) != 0 && errno == ESRCH)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // The children of a process that have ended and were never reaped.
    static std::vector<int> zombieChildren(int parent) {
        std::vector<int> zombies;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) {
                continue;
            }
            std::istringstream fields(text.substr(text.rfind(')') + 1));
            char state = 0;
            int ppid = 0;
            fields >> state >> ppid;
            if (ppid == parent && state == 'Z') {
                zombies.push_back(std::atoi(entry.path().filename().c_str()));
            }
        }
        return zombies;
    }

    std::string host;
    std::string standInProgram;
    platform::TemporaryFolder folder;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::MessageBus> bus;
    platform::PosixProcessSpawner spawner;
    std::vector<StandIn> standIns;
    std::vector<int> hosts;
};

}  // namespace

TEST_F(VeyraHostLifetimeTest, AKilledApplicationTakesItsHostAlongAndTheNextStartPushesToItsOwnHost) {
    StandIn& first = start("first", true);
    const int firstHost = std::atoi(statusValue(first, "host").c_str());
    ASSERT_GT(firstHost, 0) << "the first host never started";
    hosts.push_back(firstHost);
    ASSERT_TRUE(pushArrived(first));

    ::kill(first.process->pid(), SIGKILL);
    first.process.reset();
    EXPECT_TRUE(ended(firstHost, 30s)) << "the host outlived the application";

    StandIn& second = start("second", true);
    const int secondHost = std::atoi(statusValue(second, "host").c_str());
    ASSERT_GT(secondHost, 0) << "the second host never started";
    hosts.push_back(secondHost);
    EXPECT_NE(secondHost, firstHost);
    EXPECT_TRUE(pushArrived(second)) << "the next start's push did not reach its own host";
}

TEST_F(VeyraHostLifetimeTest, TheHostEndsWhenTheApplicationItServesLeavesTheBus) {
    StandIn& application = start("application", false);
    const std::string applicationName = statusValue(application, "bus");
    ASSERT_FALSE(applicationName.empty());

    // Started by this process, which lives on: only the application's bus name tells the host to go.
    std::optional<platform::ExitStatus> exited;
    std::string error;
    auto hostProcess = spawner.spawn(
        {{host, "-monitor", "2", "--simulate"}, {{veyra::kApplicationBusNameVariable, applicationName}}, {}},
        queue, [&](const platform::ExitStatus& status) { exited = status; }, error);
    ASSERT_TRUE(hostProcess) << error;
    veyra::VeyraIPC channel(bus, queue);
    ASSERT_TRUE(channel.waitForHost(hostProcess->pid(), 30s)) << "the relay never claimed its name";

    ::kill(application.process->pid(), SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        queue->runUntilIdle();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(exited) << "the host outlived the application";
    EXPECT_EQ(exited->exitCode, 0);
}

TEST_F(VeyraHostLifetimeTest, TwentyExtendCyclesLeaveTheApplicationNoZombieChild) {
    StandIn& application = start("cycles", true, 20);
    ASSERT_EQ(statusValue(application, "cycled", 600s), "20");
    // The last host ends just before the stand-in says so, and the stand-in reaps it a moment later: what
    // counts is that none is left unreaped.
    std::vector<int> zombies = zombieChildren(application.process->pid());
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         !zombies.empty() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
        zombies = zombieChildren(application.process->pid());
    }
    EXPECT_EQ(zombies, std::vector<int>{}) << "quit hosts left unreaped";
}
