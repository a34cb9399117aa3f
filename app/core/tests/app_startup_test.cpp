/*
 * Tests start-up at three levels: the object graph inside the test process, the preferences and
 * command-line parser alone, and the built program as a child process. The in-process tests swap
 * the process-wide main queue and display registry for simulated ones and run queued work by hand,
 * so a test decides when it happens. The program tests give each child a data folder, read its
 * output through a pipe and wait for marker texts such as "Ready:" before they signal it or start
 * another. Exit statuses and output texts are therefore part of what is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "lumora/app/app_data_manager.h"
#include "lumora/app/lumora_center_app.h"
#include "lumora/contract/file_logger.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_media_key_tap.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/sim/simulated_screens.h"
#include "lumora/platform/user_defaults.h"
#include "test_support.h"

namespace lumora::app {
namespace {

namespace mk = platform::media_keys;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

// Taken from the source tree by a build-time path, so the working directory of the test does not
// matter.
std::filesystem::path shippedMonitors() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "resources/LumoraCenter/SimulatedMonitors";
}

// The whole graph on the simulated screens, with the real plug-in folder of the build.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The main queue and display registry belong to the whole process. The previous ones are
        // kept so that TearDown can put them back for the tests that follow.
        previousQueue_ = platform::mainQueuePtr();
        platform::setMainQueue(queue);
        screens = platform::loadSimulatedScreens(shippedMonitors());
        ASSERT_THAT(screens, SizeIs(2));
        previousRegistry_ = platform::displayRegistry();
        platform::setDisplayRegistry(std::make_shared<platform::SimulatedDisplayRegistry>(screens));
    }
    void TearDown() override {
        // The app goes first, while the queue and registry it was started on are still in place.
        app.reset();
        platform::setDisplayRegistry(previousRegistry_);
        platform::setMainQueue(previousQueue_);
    }

    void start(std::filesystem::path frameworks = LUMORA_FRAMEWORKS_DIR) {
        app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                                std::move(frameworks));
        // Finder results arrive through the manual queue, so nothing is listed until it is run.
        // Once this returns, a test can read the device list directly.
        testing::runUntilTheFindersReported(*queue, *app);
        tap.startEventTap();
    }

    // Besides finding the monitor, this moves the simulated pointer 10 points inside that screen's
    // corner, because a brightness key acts on the screen under the pointer. An unknown id gives
    // null and leaves the pointer where it was.
    std::shared_ptr<platform::SimulatedMonitor> monitorOfDisplay(const std::string& displayId) {
        for (const auto& screen : screens) {
            if (std::to_string(screen.displayId) == displayId) {
                service->setMouseLocation(platform::ScreenPoint{screen.bounds.x + 10, screen.bounds.y + 10});
                return std::static_pointer_cast<platform::SimulatedMonitor>(screen.channel);
            }
        }
        return nullptr;
    }

    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    // Separate from the main queue: a key press puts its monitor work here, and the monitor's
    // value changes when the test runs this queue.
    std::shared_ptr<platform::ManualQueue> brightnessQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::SimulatedMediaKeyTapService> service =
        std::make_shared<platform::SimulatedMediaKeyTapService>();
    LocalNotificationCenter centre;
    // The registry is looked up at each call rather than captured, since this member is built
    // before SetUp installs the simulated one. Key events are passed on to `centre`, the same
    // centre the app is given, which is how a press reaches the app.
    MediaKeyEventTapManager tap{
        service, [] { return platform::displayRegistry()->onlineDisplays(); },
        [this](const std::string& name, const MediaKeyEventTapManager::UserInfo& info) {
            centre.post(name, info);
        }};
    platform::MemoryUserDefaults defaults;
    std::shared_ptr<testing::RecordingLogger> logger = std::make_shared<testing::RecordingLogger>();
    platform::TemporaryFolder data;
    std::vector<platform::SimulatedScreen> screens;
    std::unique_ptr<LumoraCenterApp> app;

private:
    std::shared_ptr<platform::DispatchQueue> previousQueue_;
    std::shared_ptr<platform::DisplayRegistry> previousRegistry_;
};

TEST_F(StartupFixture, LoadsTheFinderAndABrightnessKeyRaisesTheMonitorUnderThePointer) {
    start();
    ASSERT_THAT(app->pluginManager()->deviceFinderPlugins(), SizeIs(1));
    EXPECT_EQ(app->pluginManager()->deviceFinderPlugins()[0]->pluginMetadata().pluginName, "DisplayFinder");
    const auto& devices = app->devicesList()->deviceList.get();
    ASSERT_THAT(devices, SizeIs(2));
    EXPECT_EQ(app->dataFolder(), data.path().string());

    // Without this step no observer takes the key press; the next test shows that case.
    app->registerHostCallbacks();
    const auto monitor = monitorOfDisplay(devices[0]->deviceInformation().at("DisplayId"));
    ASSERT_TRUE(monitor);
    const auto before = monitor->vcp(0x10)->current;
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessUp, false)) << "swallowed over an external screen";
    brightnessQueue->runUntilIdle();
    // A press goes up to the next multiple of ten, so both 70 and 75 become 80. Integer division
    // drops the remainder: 75 / 10 + 1 is 8, times 10 is 80.
    EXPECT_EQ(monitor->vcp(0x10)->current, (before / 10 + 1) * 10);
    EXPECT_FALSE(tap.isAdjustingBrightness);
}

TEST_F(StartupFixture, BeforeTheStartTaskAPressIsDroppedWithoutBlockingLaterOnes) {
    start();
    const auto monitor =
        monitorOfDisplay(app->devicesList()->deviceList.get()[0]->deviceInformation().at("DisplayId"));
    // Read before the dropped press, so the final comparison also proves that the first press
    // changed nothing.
    const auto before = monitor->vcp(0x10)->current;
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessDown, false));
    EXPECT_EQ(brightnessQueue->pendingCount(), 0u);
    // A flag left set here would suggest an adjustment still under way, though nothing was queued
    // to finish it.
    EXPECT_FALSE(tap.isAdjustingBrightness) << "no observer took it";

    app->registerHostCallbacks();
    service->injectMediaKey(mk::kBrightnessDown, false);
    brightnessQueue->runUntilIdle();
    // Down from a multiple of ten is one plain step, 70 to 60. A value in between is first cut to
    // the ten below and then lowered, so 75 also ends at 60.
    EXPECT_EQ(monitor->vcp(0x10)->current, before % 10 == 0 ? before - 10 : before / 10 * 10 - 10);
}

// The program builds its graph without the plug-ins and loads them once its window shows; a second ask
// loads nothing again.
TEST_F(StartupFixture, PluginsLeftForAfterTheWindowLoadOnceWhenAsked) {
    // The last argument leaves the plug-ins unloaded. Running the queue dry afterwards shows that
    // start-up did not merely postpone the loading to a queued task.
    app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                            LUMORA_FRAMEWORKS_DIR, true);
    queue->runUntilIdle();
    EXPECT_TRUE(app->pluginManager()->deviceFinderPlugins().empty());
    EXPECT_TRUE(app->pluginManager()->functionPlugins().empty());
    app->loadPlugins();
    // The count is remembered, not written out, because it depends on which function plug-ins the
    // build put in the folder.
    const auto functions = app->pluginManager()->functionPlugins().size();
    ASSERT_THAT(app->pluginManager()->deviceFinderPlugins(), SizeIs(1));
    app->loadPlugins();
    EXPECT_THAT(app->pluginManager()->deviceFinderPlugins(), SizeIs(1));
    EXPECT_EQ(app->pluginManager()->functionPlugins().size(), functions);
}

TEST_F(StartupFixture, WithoutPluginFilesStartUpCompletesEmpty) {
    platform::TemporaryFolder empty;
    // With no finder to report, start() must still get through its wait, and the app must not be
    // left showing its busy view.
    start(empty.path());
    EXPECT_TRUE(app->pluginManager()->deviceFinderPlugins().empty());
    EXPECT_TRUE(app->pluginManager()->functionPlugins().empty());
    EXPECT_TRUE(app->devicesList()->deviceList.get().empty());
    EXPECT_TRUE(app->userPreferences().isMediaKeyBrightnessControlEnabled()) << "on by default";
    EXPECT_FALSE(app->applicationSetting().isShowingBusyView.get());
}

TEST(UserPreferencesTest, BrightnessKeysSettingIsKeptInTheDefaultsFile) {
    platform::TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    {
        // The inner scope ends this object before the file is read again, so the second one can
        // get the value from the file alone.
        platform::JsonFileUserDefaults defaults(file);
        UserPreferences preferences(defaults);
        EXPECT_TRUE(preferences.isMediaKeyBrightnessControlEnabled());
        preferences.setIsMediaKeyBrightnessControlEnabled(false);
    }
    platform::JsonFileUserDefaults reread(file);
    EXPECT_FALSE(UserPreferences(reread).isMediaKeyBrightnessControlEnabled());
    // Pins the key's spelling on disk. Were it renamed on both the reading and writing side, the
    // round trip above would still pass, but settings already saved would no longer be found.
    std::ifstream stream(file);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("\"isMediaKeyBrightnessControlEnabled\""));
}

TEST(StartupOptionsTest, CommandLine) {
    // The last two fields have defaults, so rows that don't concern them can stop at `error`. The
    // rows also fix that a number must be whole and not negative ("12x" and "-1" fail), and that a
    // following flag is not taken as a file name.
    const struct {
        std::vector<std::string> arguments;
        bool simulate;
        std::string file;
        std::optional<int> exitAfter;
        std::string error;  // a part of the message; empty: no error
        std::string screenshot = "";
        std::string feature = "";
    } cases[] = {
        {{}, false, "", std::nullopt, ""},
        {{"--simulate"}, true, "", std::nullopt, ""},
        {{"--simulate", "a.json"}, true, "a.json", std::nullopt, ""},
        {{"--simulate", "--exit-after-ms", "250"}, true, "", 250, ""},
        {{"--exit-after-ms", "12x"}, false, "", std::nullopt, "--exit-after-ms needs a number"},
        {{"--exit-after-ms", "-1"}, false, "", std::nullopt, "--exit-after-ms needs a number"},
        {{"--exit-after-ms"}, false, "", std::nullopt, "--exit-after-ms needs a number of milliseconds"},
        {{"--bogus"}, false, "", std::nullopt, "unknown argument \"--bogus\""},
        {{"--simulate", "--screenshot", "w.png", "--feature", "Picture"},
         true,
         "",
         std::nullopt,
         "",
         "w.png",
         "Picture"},
        {{"--screenshot"}, false, "", std::nullopt, "--screenshot needs the file"},
        {{"--screenshot", "--simulate"}, false, "", std::nullopt, "--screenshot needs the file"},
        {{"--feature"}, false, "", std::nullopt, "--feature needs the name of a sidebar feature"},
    };
    for (const auto& c : cases) {
        const auto options = StartupOptions::parse(c.arguments);
        const auto text = ::testing::PrintToString(c.arguments);
        // For a rejected command line just the message is compared; the other columns of such a
        // row are not looked at.
        if (!c.error.empty()) {
            EXPECT_THAT(options.error, HasSubstr(c.error)) << text;
            continue;
        }
        EXPECT_EQ(options.error, "") << text;
        EXPECT_EQ(options.simulate, c.simulate) << text;
        EXPECT_EQ(options.simulationFile, c.file) << text;
        EXPECT_EQ(options.exitAfterMs, c.exitAfter) << text;
        EXPECT_EQ(options.screenshotFile, c.screenshot) << text;
        EXPECT_EQ(options.featureName, c.feature) << text;
    }
    EXPECT_TRUE(StartupOptions::parse({"--help"}).help);
    EXPECT_TRUE(StartupOptions::parse({"--version"}).version);
    for (const char* flag :
         {"--simulate", "--exit-after-ms", "--screenshot FILE", "--feature NAME", "--help", "--version"}) {
        EXPECT_THAT(StartupOptions::usage(), HasSubstr(flag));
    }
}

// The program itself, started as a person would, offscreen on the simulated monitors.
struct Run {
    // The exit code, or 128 plus the signal number if a signal ended the program: an unhandled
    // SIGTERM (15) gives 143. It stays -1 when the program could not be started.
    int status = -1;
    std::string output;
};

// Starts the program; its standard output can be read from `output`.
// Variables set for the program only ("NAME=value"); with `errorsToo` its standard error joins the
// output, in the order the program wrote them.
struct ProgramEnvironment {
    std::vector<std::string> variables;
    bool errorsToo = false;
};

// Returns the child's process id, or -1 if the pipe or the fork fails. On success the caller owns
// both the child and `output`: it has to close the descriptor and call waitpid.
pid_t startProgram(const std::filesystem::path& dataFolder, const std::vector<std::string>& arguments,
                   int& output, const ProgramEnvironment& environment = {}) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t child = ::fork();
    // The child sends its output into the pipe and becomes the program. If execv fails it leaves
    // with 127 through _exit, which skips the exit handlers inherited from the test process.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (environment.errorsToo) ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LUMORA_DATA_DIR", dataFolder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dataFolder / "config").c_str(), 1);  // the user defaults too
        // Set after the fixed variables, so a test can override one of them. putenv keeps the
        // pointer instead of copying, which holds here because the strings live until execv.
        for (const auto& variable : environment.variables) ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(LUMORA_CENTER_PROGRAM)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(LUMORA_CENTER_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end is closed by now. Were it open, reading would not reach
    // the end of the output even after the program has gone.
    output = out[0];
    return child;
}

// With `endAt` the run is ended by SIGTERM, as a logout would, once the output holds that text (a busy
// machine takes its time to get there); with "" it runs to its own end.
Run runProgram(const std::filesystem::path& dataFolder, const std::vector<std::string>& arguments,
               const std::string& endAt, const ProgramEnvironment& environment = {}) {
    int out = -1;
    const pid_t child = startProgram(dataFolder, arguments, out, environment);
    if (child < 0) return {};
    Run run;
    char buffer[512];
    ssize_t got;
    bool signalled = false;
    // Reads to the end of the output before waiting for the child. Waiting first could hang, as a
    // program blocked on a full pipe does not exit.
    while ((got = ::read(out, buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
        // Searches everything read so far, since the marker may be split between two reads. The
        // loop goes on after the signal, so text behind the marker and from the shutdown is kept
        // too.
        if (!endAt.empty() && !signalled && run.output.find(endAt) != std::string::npos) {
            ::kill(child, SIGTERM);
            signalled = true;
        }
    }
    ::close(out);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid packs both kinds of ending into one number; this unpacks it into the form described
    // at Run::status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Joins the records of the files in the Logs folder that decrypt with default-built keys; other
// lines are left out without notice. The folder is listed in no fixed order, so callers look for
// parts of the text, not for their sequence. A missing folder throws.
std::string decryptedLog(const std::filesystem::path& dataFolder) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder / "Logs")) {
        std::ifstream stream(entry.path());
        std::string line;
        while (std::getline(stream, line)) {
            if (const auto plain = sdk::FileLogger::decryptRecord(sdk::KavoCryptKeys{}, line))
                text += *plain + "\n";
        }
    }
    return text;
}

TEST(ProgramTest, SimulatedStartFindsBothMonitors) {
    platform::TemporaryFolder data;
    // Status 0 after the SIGTERM means the program handled the signal and left by itself;
    // otherwise it would be 143.
    const auto run = runProgram(data.path(), {"--simulate"}, "Listed: ");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("simulated screens"));
    EXPECT_THAT(run.output, HasSubstr("Listed: 2 monitors"));
    const auto log = decryptedLog(data.path());
    EXPECT_THAT(log, HasSubstr("MainApp;Monitors: 2;"));
    EXPECT_THAT(log, HasSubstr("NK27QG"));
    EXPECT_THAT(log, HasSubstr("KR32U"));
}

// The window needs neither the network, the log's encryption nor the glasses' video player: libcurl
// comes with the first transfer and libcrypto with the first log record, both after the window shows,
// and Qt Multimedia only with the tutorial, which this run never opens. Its pictures are PNG files,
// which Qt reads itself: no image-format plug-in needs to open for them.
TEST(ProgramTest, TheWindowShowsBeforeLibcurlAndLibcryptoAndQtMultimediaWaitsForTheTutorial) {
    platform::TemporaryFolder data;
    // LD_DEBUG=files makes the dynamic loader report each library it loads on standard error.
    // Joined with standard output, the trace shows what was loaded before the "Ready:" line.
    const auto run = runProgram(data.path(), {"--simulate"}, "Listed: ", {{"LD_DEBUG=files"}, true});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t ready = run.output.find("Ready:");
    ASSERT_NE(ready, std::string::npos) << run.output;
    const std::string beforeWindow = run.output.substr(0, ready);
    // Without a trace the "not loaded" checks below would pass for nothing, so its presence is
    // checked first.
    EXPECT_THAT(beforeWindow, HasSubstr("calling init: ")) << "no loader trace";
    EXPECT_THAT(beforeWindow, Not(HasSubstr("libcurl.so")));
    EXPECT_THAT(beforeWindow, Not(HasSubstr("libLumoraHttpCurl.so")));
    EXPECT_THAT(beforeWindow, Not(HasSubstr("libcrypto.so")));
    EXPECT_THAT(beforeWindow, Not(HasSubstr("/imageformats/")));
    // Looks at the whole run, not just the part before the window, because this library should not
    // be loaded at all here.
    EXPECT_THAT(run.output, Not(HasSubstr("libQt6Multimedia.so")));
    EXPECT_THAT(run.output, HasSubstr("Listed: 2 monitors"));
}

TEST(ProgramTest, QuitsCleanlyOnSigterm) {
    platform::TemporaryFolder data;
    const auto run = runProgram(data.path(), {"--simulate"}, "Ready:");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Ready:"));
}

// Reads the program's output until it holds `text` or `timeout` passes; true when it does.
bool readProgramOutputUntil(int output, std::string& read, const std::string& text,
                            std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // `read` carries over between calls, so text that came in with an earlier wait counts at once.
    // The time left is worked out anew each round, which keeps a slow trickle of output from
    // stretching the limit. The end of the output or a failed poll gives false as well.
    while (read.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wanted{output, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[512];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got <= 0) return false;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// A second start on the same data folder once went on with its own window, tray item and glasses host:
// now it asks the running one, over the session bus, to show its window and ends with 0.
TEST(ProgramTest, ASecondStartOnTheSameDataFolderShowsTheFirstsWindowAndExits) {
    platform::TemporaryFolder data;
    int firstOutput = -1;
    // Started without waiting for its end, as it must keep running beside the second start.
    const pid_t first = startProgram(data.path(), {"--simulate"}, firstOutput);
    ASSERT_GT(first, 0);
    std::string firstRead;
    // The second start has to come after the first is up; otherwise there might be nothing yet to
    // answer it.
    ASSERT_TRUE(readProgramOutputUntil(firstOutput, firstRead, "Ready:", std::chrono::seconds(30)))
        << firstRead;

    // Were it to start a window of its own, it would end after 3 s, still with 0.
    const auto second = runProgram(data.path(), {"--simulate", "--exit-after-ms", "3000"}, "");
    // Status 0 fits both outcomes, so the two texts decide: "already running" must appear and
    // "Ready:" must not.
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_THAT(second.output, HasSubstr("already running"));
    EXPECT_THAT(second.output, Not(HasSubstr("Ready:")));
    // The second program has ended by now, but the first one's line may still be on its way
    // through the pipe, hence a wait instead of a single look.
    EXPECT_TRUE(readProgramOutputUntil(firstOutput, firstRead, "Another start asked for the window: shown",
                                       std::chrono::seconds(10)))
        << firstRead;

    // A run with a data folder of its own is not held back.
    platform::TemporaryFolder other;
    // The first program is still running at this point, so it is the different folder that lets
    // this one open its window.
    const auto beside = runProgram(other.path(), {"--simulate", "--exit-after-ms", "200"}, "");
    EXPECT_EQ(beside.status, 0);
    EXPECT_THAT(beside.output, HasSubstr("Ready:"));

    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    ::close(firstOutput);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// "--kvm-switch", for a desktop shortcut where no global hotkey can be had: the running application on
// the data folder is asked over the session bus, switches the one monitor with KVM and says so; without
// one the start says so and fails.
TEST(ProgramTest, AKVMSwitchStartAsksTheRunningApplicationOrSaysNoneRuns) {
    platform::TemporaryFolder data;
    // Standard error is joined to the output, so the message is found on whichever stream it is
    // written.
    const auto alone = runProgram(data.path(), {"--kvm-switch"}, "", {{}, true});
    EXPECT_EQ(alone.status, 1) << alone.output;
    EXPECT_THAT(alone.output, HasSubstr("Lumora Center is not running, so no monitor was switched"));

    int firstOutput = -1;
    const pid_t first = startProgram(data.path(), {"--simulate"}, firstOutput);
    ASSERT_GT(first, 0);
    std::string firstRead;
    ASSERT_TRUE(readProgramOutputUntil(firstOutput, firstRead, "Ready:", std::chrono::seconds(30)))
        << firstRead;
    // Here standard error is not joined, so the result of the switch has to come on standard
    // output.
    const auto asked = runProgram(data.path(), {"--kvm-switch"}, "");
    EXPECT_EQ(asked.status, 0) << asked.output;
    EXPECT_THAT(asked.output, HasSubstr("NK27QG switched to source"));
    EXPECT_TRUE(readProgramOutputUntil(firstOutput, firstRead, "Another start asked for a KVM switch",
                                       std::chrono::seconds(10)))
        << firstRead;
    EXPECT_THAT(firstRead, Not(HasSubstr("Another start asked for the window"))) << "no window was asked for";

    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    ::close(firstOutput);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProgramTest, AnUnusableDefinitionOrArgumentFailsWithAMessage) {
    platform::TemporaryFolder data;
    // Two kinds of failure have their own status: 1 for a simulation file that cannot be used, 2
    // for a command line that is rejected.
    EXPECT_EQ(runProgram(data.path(), {"--simulate", (data.path() / "missing.json").string()}, "").status, 1);
    EXPECT_EQ(runProgram(data.path(), {"--exit-after-ms", "soon"}, "").status, 2);
}

TEST(ProgramTest, HelpVersionAndAFlagWithoutItsValue) {
    platform::TemporaryFolder data;
    const auto help = runProgram(data.path(), {"--help"}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, HasSubstr("--screenshot FILE"));
    EXPECT_THAT(help.output, HasSubstr("--feature NAME"));
    const auto version = runProgram(data.path(), {"--version"}, "");
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.output, HasSubstr("Lumora Center "));
    // Each flag comes last, so there is no value behind it to take.
    for (const char* flag : {"--screenshot", "--feature", "--exit-after-ms"}) {
        EXPECT_EQ(runProgram(data.path(), {"--simulate", flag}, "").status, 2) << flag;
    }
}

// Review pictures go to LUMORA_TEST_ARTIFACTS, which the test build gives every test.
std::filesystem::path artifactsFolder() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    // An unset variable and an empty one both fall back to the system's temporary folder.
    std::filesystem::path path = folder && *folder ? folder : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(path);
    return path;
}

TEST(ProgramTest, AScreenshotOnceThePageIsReadyAndNoneForAFeatureNotListed) {
    platform::TemporaryFolder data;
    const auto file = artifactsFolder() / "program-simulated.png";
    // This folder can outlive a run, and a picture left from an earlier one would let the size
    // check pass without a new screenshot.
    std::filesystem::remove(file);
    const auto run = runProgram(data.path(), {"--simulate", "--screenshot", file.string()}, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Screenshot written to"));
    // A missing or unreadable file gives a null image of size 0 x 0, so this one check covers that
    // the file exists, that it is a picture and that it has the expected size.
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), QSize(1280, 788));

    const auto none = data.path() / "none.png";
    const auto missing = runProgram(
        data.path(), {"--simulate", "--feature", "No Such Feature", "--screenshot", none.string()}, "");
    // An unlisted feature ends the program with 2, like a rejected argument, and no picture of
    // some other page is written instead.
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace lumora::app
