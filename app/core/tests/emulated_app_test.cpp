// The application in real mode on the emulated devices of platform/tests/emulated/machines/desk.json:
// KR32U on bus 5 (display 71), NK27QG on bus 6 (display 72), a monitor of another maker on bus 7.
// Run under emulated-machine, which loads the emulation into this process and the programs it starts;
// the troubled desk's test starts the program through emulated-machine on a desk of its own.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "emulated_machine.h"
#include "lumora/app/app_data_manager.h"
#include "lumora/app/lumora_center_app.h"
#include "lumora/app/single_instance.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_media_key_tap.h"
#include "lumora/platform/user_defaults.h"
#include "test_support.h"

namespace lumora::app {
namespace {

namespace mk = platform::media_keys;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kMonitorsLine = "Monitors: 2; KR32U (display 71); NK27QG (display 72)";

std::filesystem::path emulatedRoot() {
    const char* root = std::getenv("LUMORA_EMULATED_SYSFS");
    return root ? root : "";
}

// The current value of a VCP code of the emulated monitor on `bus`, as every process sees it (the
// emulation replaces the state file whole); -1 when the state does not hold the code.
int emulatedVcp(int bus, const std::string& code) {
    std::ifstream file(platform::emulated::busStateFile(emulatedRoot(), bus));
    const auto state = nlohmann::json::parse(file, nullptr, false);
    if (!state.is_object() || !state.contains("vcp") || !state["vcp"].is_object()) return -1;
    const auto& vcp = state["vcp"];
    if (!vcp.contains(code) || !vcp[code].is_object()) return -1;
    return vcp[code].value("current", -1);
}

// Sets a VCP code's current value of the emulated monitor on `bus` as its next exchange reads it: the
// state is changed under the emulation's lock and replaced whole.
bool setEmulatedVcp(int bus, const std::string& code, int value) {
    const auto stateFile = platform::emulated::busStateFile(emulatedRoot(), bus);
    const int lock = ::open((stateFile.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) return false;
    ::flock(lock, LOCK_EX);
    std::ifstream file(stateFile);
    auto state = nlohmann::json::parse(file, nullptr, false);
    bool done = false;
    if (state.is_object()) {
        auto& entry = state["vcp"][code];
        const int maximum = entry.is_object() ? entry.value("maximum", 3) : 3;
        entry = {{"current", value}, {"maximum", maximum}};
        const std::string temporary = stateFile.string() + ".test";
        std::ofstream(temporary, std::ios::trunc) << state.dump(2);
        done = std::rename(temporary.c_str(), stateFile.c_str()) == 0;
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return done;
}

// A program started with `arguments` and `settings` added to this environment, its standard output
// and error on `output`.
pid_t spawnProgram(const std::map<std::string, std::string>& settings, std::vector<std::string> arguments,
                   int& output) {
    arguments.insert(arguments.begin(), LUMORA_CENTER_PROGRAM);
    return testing::spawnWithOutput(std::move(arguments), settings, output);
}

// Reads `output` into `read` until it holds `awaited` `times` times or the program closed it. Counts as
// it reads: the program's log runs to megabytes, and a reader that falls behind holds the program up.
bool readUntil(int output, std::string& read, const std::string& awaited, int times = 1) {
    int found = 0;
    std::size_t searched = 0;
    const auto count = [&] {
        for (auto at = read.find(awaited, searched); at != std::string::npos;
             at = read.find(awaited, searched)) {
            ++found;
            searched = at + awaited.size();
        }
        if (read.size() >= awaited.size()) searched = std::max(searched, read.size() - awaited.size() + 1);
    };
    count();
    char buffer[65536];
    while (found < times) {
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        read.append(buffer, static_cast<std::size_t>(got));
        count();
    }
    return true;
}

// Runs the program to its end: its exit status and everything it wrote.
std::pair<int, std::string> runToEnd(const std::map<std::string, std::string>& settings,
                                     const std::vector<std::string>& arguments) {
    int output = -1;
    const pid_t child = spawnProgram(settings, arguments, output);
    if (child < 0) return {-1, "not started"};
    std::string read;
    readUntil(output, read, "\x01never\x01");
    ::close(output);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read};
}

// Runs the program with `settings` added to this process's environment (the emulation among it) until
// its output holds `awaited`. Its own --exit-after-ms only bounds a run that never shows the text.
testing::ProgramRun runProgramUntil(const std::map<std::string, std::string>& settings, const std::string& awaited) {
    return testing::runUntilPrinted({LUMORA_CENTER_PROGRAM, "--exit-after-ms", "120000"}, settings, awaited);
}

class EmulatedApp : public ::testing::Test {
protected:
    void SetUp() override {
        if (emulatedRoot().empty()) GTEST_SKIP() << "not running under emulated-machine";
    }
};

TEST_F(EmulatedApp, TheProgramStartsInRealModeAndTheFinderReportsBothMonitors) {
    platform::TemporaryFolder data;
    // The program inherits the emulation (LD_PRELOAD and the emulated tree) from this process. It runs
    // until it has listed the monitors, however long a busy machine makes that.
    const auto run = runProgramUntil({{"QT_QPA_PLATFORM", "offscreen"},
                                      {"LUMORA_DATA_DIR", data.path().string()},
                                      {"XDG_CONFIG_HOME", (data.path() / "config").string()}},
                                     "Listed: ");
    const std::string& output = run.output;
    EXPECT_TRUE(run.saw) << output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << output;

    EXPECT_THAT(output, Not(HasSubstr("simulated"))) << "the emulated monitors answer";
    EXPECT_THAT(output, HasSubstr("Listed: 2 monitors"));
    std::vector<std::string> log;
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Logs")) {
        for (auto& line : testing::readLog(entry.path(), sdk::KavoCryptKeys{}))
            log.push_back(std::move(line));
    }
    EXPECT_THAT(log, Contains(HasSubstr(kMonitorsLine))) << output;
}

// The program's object graph over the system's display registry (the DRM connectors) and the real
// plug-in folder: the finder reports the two monitors of the maker, and a brightness key over display
// 71 writes VCP 0x10 of bus 5 through /dev/i2c-5.
TEST_F(EmulatedApp, ABrightnessKeyWritesTheMonitorUnderThePointerThroughItsBus) {
    auto queue = std::make_shared<platform::ManualQueue>();
    auto brightnessQueue = std::make_shared<platform::ManualQueue>();
    const auto previousQueue = platform::mainQueuePtr();
    platform::setMainQueue(queue);
    auto service = std::make_shared<platform::SimulatedMediaKeyTapService>();
    LocalNotificationCenter centre;
    MediaKeyEventTapManager tap{
        service, [] { return platform::displayRegistry()->onlineDisplays(); },
        [&centre](const std::string& name, const MediaKeyEventTapManager::UserInfo& info) {
            centre.post(name, info);
        }};
    platform::MemoryUserDefaults defaults;
    auto logger = std::make_shared<testing::RecordingLogger>();
    platform::TemporaryFolder data;

    auto app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                                 LUMORA_FRAMEWORKS_DIR);
    testing::runUntilTheFindersReported(*queue, *app);

    std::vector<std::string> displays;
    for (const auto& device : app->devicesList()->deviceList.get()) {
        displays.push_back(device->deviceInformation().at("DisplayId"));
    }
    EXPECT_THAT(displays, ::testing::UnorderedElementsAre("71", "72"));
    EXPECT_THAT(logger->messages(), Contains(HasSubstr(kMonitorsLine)));

    app->registerHostCallbacks();
    tap.startEventTap();
    std::optional<platform::DisplayBounds> bounds;
    for (const auto& display : platform::displayRegistry()->onlineDisplays()) {
        if (display.displayId == 71) bounds = display.bounds;
    }
    ASSERT_TRUE(bounds) << "the DRM registry lists connector 71";
    service->setMouseLocation(platform::ScreenPoint{bounds->x + 10, bounds->y + 10});
    const int before = emulatedVcp(5, "10");
    const int other = emulatedVcp(6, "10");
    ASSERT_GE(before, 0);
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessUp, false)) << "swallowed over an external screen";
    brightnessQueue->runUntilIdle();
    EXPECT_EQ(emulatedVcp(5, "10"), (before / 10 + 1) * 10);
    EXPECT_EQ(emulatedVcp(6, "10"), other) << "only the monitor under the pointer";

    app.reset();
    queue->runUntilIdle();
    platform::setMainQueue(previousQueue);
}

// The VCP codes listed in the "vcp(...)" group of a capability string, without their value groups.
std::set<std::string> listedCodes(const std::string& capabilities) {
    std::set<std::string> codes;
    const auto start = capabilities.find("vcp(");
    if (start == std::string::npos) return codes;
    int depth = 0;
    std::string token;
    for (std::size_t at = start + 4; at < capabilities.size(); ++at) {
        const char c = capabilities[at];
        if (depth == 0 && (c == ' ' || c == '(' || c == ')') && !token.empty()) {
            codes.insert(token);
            token.clear();
        }
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) break;
        if (depth == 0 && c != ' ' && c != ')' && c != '(') token += static_cast<char>(std::toupper(c));
    }
    return codes;
}

// The first page of KR32U (display 71, bus 5) in real mode, with every plug-in: its load asks the
// monitor only for codes its capability string lists, besides the series identity and the firmware
// version asked before the string is known, and each of them once. The brightness that the start's
// check read to tell that the monitor answers is handed to the page, not read again.
TEST_F(EmulatedApp, TheFirstPageAsksOnlyForListedCodesAndEachOnce) {
    // The counts go on across the tests of this process: this run's are what it adds.
    const auto getsByCode = [] {
        std::ifstream stateFile(platform::emulated::busStateFile(emulatedRoot(), 5));
        const auto state = nlohmann::json::parse(stateFile, nullptr, false);
        return state.is_object() ? state.value("vcpGetsByCode", nlohmann::json::object())
                                 : nlohmann::json::object();
    };
    const auto before = getsByCode();
    platform::TemporaryFolder data;
    const std::string command = "QT_QPA_PLATFORM=offscreen LUMORA_DATA_DIR='" + data.path().string() +
                                "' XDG_CONFIG_HOME='" + data.path().string() + "/config' '" +
                                LUMORA_CENTER_PROGRAM + "' --feature Preset --screenshot '" +
                                (data.path() / "page.png").string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ASSERT_EQ(::pclose(pipe), 0) << output;
    ASSERT_THAT(output, HasSubstr("Screenshot written to")) << output;

    std::ifstream definitionFile(LUMORA_KR32U_DEFINITION);
    const auto definition = nlohmann::json::parse(definitionFile, nullptr, false);
    ASSERT_TRUE(definition.is_object());
    auto allowed = listedCodes(definition.value("capabilities", std::string{}));
    ASSERT_THAT(allowed, Contains("10"));
    ASSERT_THAT(allowed, Not(Contains("E0")));
    allowed.insert({"EF", "FF"});

    std::map<std::string, int> asked;
    const auto after = getsByCode();
    for (const auto& [code, count] : after.items()) {
        const int added = count.get<int>() - before.value(code, 0);
        if (added > 0) asked[code] = added;
    }
    ASSERT_FALSE(asked.empty()) << "the page read nothing";
    for (const auto& [code, count] : asked) {
        EXPECT_THAT(allowed, Contains(code)) << "asked for " << code << ", which the monitor does not list";
        EXPECT_EQ(count, 1) << "asked for " << code << " " << count << " times";
    }
}

// "lumora-center --kvm-switch" against the program running in real mode: it switches the one monitor
// with KVM (NK27QG, bus 6) though KR32U is the one shown first, prints what came of it and exits 0 only
// for a switch made; a burst of requests switches once per queued switch and does not hold the quit.
TEST_F(EmulatedApp, KVMSwitchStartsSwitchTheMonitorWithKVMAndSayWhatCameOfIt) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus of the test's own";
    platform::TemporaryFolder data;
    const std::map<std::string, std::string> settings{{"QT_QPA_PLATFORM", "offscreen"},
                                                      {"LUMORA_DATA_DIR", data.path().string()},
                                                      {"XDG_CONFIG_HOME", (data.path() / "config").string()}};
    int appOutput = -1;
    const pid_t app = spawnProgram(settings, {"--exit-after-ms", "240000"}, appOutput);
    ASSERT_GT(app, 0);
    std::string appRead;
    ASSERT_TRUE(readUntil(appOutput, appRead, "Ready:")) << appRead;

    struct Case {
        int before;
        int exitCode;
        const char* words;
        int after;
    };
    const std::vector<Case> cases{
        {2, 0, "NK27QG switched to source B", 3},
        {3, 0, "NK27QG switched to source A", 2},
        {1, 1, "NK27QG switches by itself: Nimble KVM is on", 1},
    };
    const int krBefore = emulatedVcp(5, "F3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(setEmulatedVcp(6, "F3", c.before));
        const auto [status, output] = runToEnd(settings, {"--kvm-switch"});
        EXPECT_EQ(status, c.exitCode) << output;
        EXPECT_THAT(output, HasSubstr(c.words));
        EXPECT_EQ(emulatedVcp(6, "F3"), c.after);
        EXPECT_EQ(emulatedVcp(5, "F3"), krBefore) << "KR32U, shown first, has no KVM and is left alone";
    }

    // 200 requests at once from one asker, and the quit once the program has heard them all: fewer
    // switches than requests, and what is still queued does not hold the quit.
    ASSERT_TRUE(setEmulatedVcp(6, "F3", 2));
    const auto setsOfBus6 = [] {
        std::ifstream stateFile(platform::emulated::busStateFile(emulatedRoot(), 6));
        return nlohmann::json::parse(stateFile, nullptr, false).value("vcpSets", 0);
    };
    const int setsBefore = setsOfBus6();
    const auto bus = platform::sessionMessageBus();
    ASSERT_TRUE(bus);
    constexpr int kBurst = 200;
    const std::string folder = std::filesystem::weakly_canonical(data.path()).string();
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_TRUE(
            bus->post(SingleInstance::kKVMSwitchNotification, {{SingleInstance::kDataFolderKey, folder}}));
    }
    ASSERT_TRUE(readUntil(appOutput, appRead, "Another start asked for a KVM switch",
                          static_cast<int>(cases.size()) + kBurst))
        << appRead.substr(appRead.size() > 6000 ? appRead.size() - 6000 : 0);
    const auto termAt = std::chrono::steady_clock::now();
    ::kill(app, SIGTERM);
    readUntil(appOutput, appRead, "\x01never\x01");
    int status = 0;
    ::waitpid(app, &status, 0);
    const auto quit =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - termAt);
    ::close(appOutput);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << appRead;
    // Two seconds on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(quit, std::chrono::seconds(10));
    const int switches = setsOfBus6() - setsBefore;
    std::printf("%d requests at once: %d switches of VCP 0xF3, quit %lld ms after SIGTERM\n", kBurst,
                switches, static_cast<long long>(quit.count()));
    EXPECT_LT(switches, kBurst) << "requests made while a switch was queued joined it";
}

// "lumora-center --kvm-switch" on the troubled desk (platform/tests/emulated/machines/troubled-desk.json),
// the program started on it through emulated-machine on the counting clock: the NK27QG of display 71
// never answers VCP 0xF3, another NK27QG (display 72) is beside it. Each request is told which of the two
// did not answer, as its row names it, and costs no more than one exchange's retries of 0xF3.
TEST_F(EmulatedApp, OnTheTroubledDeskASwitchSaysWhichMonitorDidNotAnswerAndAsksItOnce) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus of the test's own";
    constexpr int kRetriesOfOneExchange = 10;
    platform::TemporaryFolder data;
    const std::filesystem::path root = data.path() / "troubled";
    const std::map<std::string, std::string> settings{{"QT_QPA_PLATFORM", "offscreen"},
                                                      {"LUMORA_DATA_DIR", (data.path() / "home").string()},
                                                      {"XDG_CONFIG_HOME", (data.path() / "config").string()},
                                                      {"LUMORA_COUNTING_CLOCK", "1"}};
    const auto onTheDesk = [&root](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {LUMORA_EMULATED_MACHINE, "run", "--keep", root.string(),
                                             LUMORA_TROUBLED_DESK, LUMORA_CENTER_PROGRAM});
        return arguments;
    };
    const auto f3Gets = [&root] {
        std::ifstream file(platform::emulated::busStateFile(root, 5));
        const auto state = nlohmann::json::parse(file, nullptr, false);
        return state.is_object() ? state.value(nlohmann::json::json_pointer("/vcpGetsByCode/F3"), 0) : -1;
    };
    int appOutput = -1;
    const pid_t app = testing::spawnWithOutput(onTheDesk({"--exit-after-ms", "240000"}), settings, appOutput);
    ASSERT_GT(app, 0);
    std::string appRead;
    ASSERT_TRUE(readUntil(appOutput, appRead, "Listed: 3 monitors")) << appRead;
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        const int before = f3Gets();
        int output = -1;
        const pid_t asker = testing::spawnWithOutput(onTheDesk({"--kvm-switch"}), settings, output);
        ASSERT_GT(asker, 0);
        std::string said;
        readUntil(output, said, "\x01never\x01");
        ::close(output);
        int status = 0;
        ::waitpid(asker, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_THAT(said, HasSubstr("NK27QG (\xE2\x80\xA6"
                                    "2345) did not answer"));
        EXPECT_GT(f3Gets(), before);
        EXPECT_LE(f3Gets() - before, kRetriesOfOneExchange) << "one layer retries";
    }
    ::kill(app, SIGTERM);
    readUntil(appOutput, appRead, "\x01never\x01");
    ::close(appOutput);
    int status = 0;
    ::waitpid(app, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << appRead;
}

}  // namespace
}  // namespace lumora::app
