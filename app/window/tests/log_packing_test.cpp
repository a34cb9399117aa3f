/*
 * Checks the packing of the data folder into a zip archive at three levels: the archive's name,
 * zipFolder with its error domains and codes, and the settings page that starts a LogPacker and
 * raises alerts. Real archives are made through PosixProcessRunner and read back with unzip, while
 * ScriptedProcessRunner supplies chosen exit codes and output. In the page tests the work and its
 * report travel over two hand-driven queues, so the work queue is drained first and the window's
 * second.
 */
#include "lumora/app/log_packing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "lumora/app/settings_page_model.h"
#include "lumora/platform/linux/posix_process_runner.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/scripted_process_runner.h"
#include "window_support.h"

namespace fs = std::filesystem;
using namespace lumora::app;
using lumora::platform::PosixProcessRunner;
using lumora::platform::ProcessRequest;
using lumora::platform::ScriptedProcessRunner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// timegm reads the fields as UTC whatever the local zone is. A tm counts years from 1900 and
// months from 0, so March 2024 is stored as year 124 and month 2.
std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// A data folder as the application leaves it, under a path with spaces.
class LogPacking : public ::testing::Test {
protected:
    void SetUp() override {
        // With the process in UTC, the expected archive names hold whether the time is formatted
        // as local time or as UTC. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        fs::create_directories(data / "Logs");
        fs::create_directories(data / "Plugins");
        fs::create_directories(data / "Settings");
        // The unnamed stream closes at the end of its statement, so the text is in the file before
        // anything is packed.
        std::ofstream(data / "Logs" / "LCX-Log-2024-03-05.txt") << "encrypted line\n";
        std::ofstream(temp.path() / "secret.txt") << "outside the data folder\n";
        // The link leads out of the data folder: an archive that followed it would carry the text
        // of secret.txt.
        fs::create_symlink(temp.path() / "secret.txt", data / "Settings" / "link.txt");
        fs::create_directories(desktop);
    }

    // The exit status is dropped, so callers judge a command by its output alone.
    std::string run(const std::vector<std::string>& arguments) {
        return runner.run(ProcessRequest{arguments, std::nullopt}).output;
    }

    // Must stay declared before data and desktop, whose initialisers call temp.path(); members are
    // initialised in the order of declaration.
    lumora::platform::TemporaryFolder temp{"window-logs"};
    fs::path data = temp.path() / "Library Folder" / "Kavo" / "LumoraCenter";
    fs::path desktop = temp.path() / "My Desktop";
    PosixProcessRunner runner;
};

TEST_F(LogPacking, ArchiveNameUsesTheTwentyFourHourClock) {
    EXPECT_EQ(logArchiveBaseName(utc(2024, 3, 5, 14, 7, 9)), "LCX_Log_2024-03-05_14-07-09");
    EXPECT_EQ(logArchiveBaseName(utc(2024, 12, 31, 9, 0, 0)), "LCX_Log_2024-12-31_09-00-00");
}

TEST_F(LogPacking, PacksTheWholeDataFolderWithLinksKeptAsLinks) {
    zipFolder(runner, data, desktop, "LCX_Log_test");
    const fs::path archive = desktop / "LCX_Log_test.zip";
    ASSERT_TRUE(fs::is_regular_file(archive));
    const std::string listing = run({"/usr/bin/unzip", "-l", archive.string()});
    EXPECT_THAT(listing, HasSubstr("LumoraCenter/Logs/"));
    EXPECT_THAT(listing, HasSubstr("LumoraCenter/Logs/LCX-Log-2024-03-05.txt"));
    EXPECT_THAT(listing, HasSubstr("LumoraCenter/Plugins/"));
    // zipinfo marks a stored link with "l"; its content is the target's path, not the secret.
    const std::string info =
        run({"/usr/bin/unzip", "-Z", archive.string(), "LumoraCenter/Settings/link.txt"});
    EXPECT_EQ(info.substr(0, 1), "l") << info;
    const std::string content =
        run({"/usr/bin/unzip", "-p", archive.string(), "LumoraCenter/Settings/link.txt"});
    EXPECT_THAT(content, ::testing::Not(HasSubstr("outside the data folder")));

    // A second press in the same second updates the same archive.
    std::ofstream(data / "Logs" / "later.txt") << "x\n";
    zipFolder(runner, data, desktop, "LCX_Log_test");
    EXPECT_THAT(run({"/usr/bin/unzip", "-l", archive.string()}), HasSubstr("LumoraCenter/Logs/later.txt"));
}

TEST_F(LogPacking, FailuresCarryTheirDomainAndCode) {
    // A call that returns normally counts as a failure. An exception of another type is not caught
    // here and leaves the test.
    auto expectError = [](const std::function<void()>& call, const std::string& domain, int code) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const LogPackingError& error) {
            EXPECT_EQ(error.domain(), domain);
            EXPECT_EQ(error.code(), code);
        }
    };
    ScriptedProcessRunner scripted;
    expectError([&] { zipFolder(scripted, temp.path() / "missing", desktop, "x"); }, "FileErrorDomain", 1);
    // No request was recorded, so a missing folder is refused before the tool is started.
    EXPECT_TRUE(scripted.requests().empty());
    // Nothing is scripted for the tool yet, which comes out as a failed launch with code 0.
    expectError([&] { zipFolder(scripted, data, desktop, "x"); }, LogPackingError::kLaunchErrorDomain, 0);
    scripted.whenProgram(kZipTool, ScriptedProcessRunner::exited(15, "zip error: Nothing to do!"));
    // The tool's exit status 15 is reported as code 2 of the process domain, not as 15. With
    // status 0 the call succeeds even when the tool prints a warning, and that text is the return
    // value.
    expectError([&] { zipFolder(scripted, data, desktop, "x"); }, "ProcessErrorDomain", 2);
    scripted.whenProgram(kZipTool, ScriptedProcessRunner::exited(0, "zip warning: name not matched"));
    EXPECT_EQ(zipFolder(scripted, data, desktop, "x"), "zip warning: name not matched");

    // The paths travel as separate arguments, spaces and all.
    const ProcessRequest last = scripted.requests().back();
    EXPECT_THAT(last.arguments,
                ElementsAre(kZipTool, "-rq9", "-y", (desktop / "x.zip").string(), "LumoraCenter"));
    // The tool runs in the parent of the data folder and is given just the folder's last name, so
    // entries begin with "LumoraCenter/" and not with the full path.
    EXPECT_EQ(last.workingDirectory, data.parent_path());
}

TEST_F(LogPacking, ThePageReportsTheOutcomeWithoutBlocking) {
    lumora::app::testing::WindowFixture window;
    std::vector<std::string> alerts;
    auto work = std::make_shared<lumora::platform::ManualQueue>();
    // The fixed clock makes the archive's name known beforehand, so the test can look for the
    // exact file.
    auto packer = std::make_shared<LogPacker>(
        LogPacker::Parts{work, window.queue, &runner, [] { return utc(2024, 3, 5, 14, 7, 9); }});
    // Both pages share the packer, the desktop and the alert list and differ in their data folder,
    // so the list shows the two outcomes in order.
    auto makePage = [&](fs::path folder) {
        SettingsPageParts parts;
        parts.userPreferences = window.preferences;
        parts.defaults = &window.defaults;
        parts.mainQueue = window.queue;
        parts.dataFolder = std::move(folder);
        parts.desktopFolder = [&] { return desktop; };
        parts.logPacker = packer;
        parts.showAlert = [&](const PackingAlert& alert) { alerts.push_back(alert.message); };
        parts.appVersion = "1.0.0.0";
        return SettingsPageModel::create(parts, nullptr);
    };

    auto page = makePage(data);
    page->packLogs();
    EXPECT_TRUE(page->isPacking());
    page->packLogs();  // ignored while the first runs
    // Two presses gave one task: the second queued nothing.
    EXPECT_EQ(work->runUntilIdle(), 1u);
    window.queue->runUntilIdle();
    EXPECT_FALSE(page->isPacking());
    EXPECT_TRUE(fs::exists(desktop / "LCX_Log_2024-03-05_14-07-09.zip"));

    // The first archive is removed so that the empty desktop at the end shows that the failed
    // packing left nothing behind, not even a partial file.
    fs::remove(desktop / "LCX_Log_2024-03-05_14-07-09.zip");
    auto missing = makePage(temp.path() / "no such folder");
    missing->packLogs();
    work->runUntilIdle();
    window.queue->runUntilIdle();
    EXPECT_THAT(alerts, ElementsAre("Log packing successful", "Log packing failed"));
    EXPECT_TRUE(fs::is_empty(desktop));
}

// A first start in a home that holds nothing yet (no ~/.config, no desktop folder): the archive goes to
// the desktop folder the session names, made when missing, where the success alert says it is.
TEST_F(LogPacking, InACleanHomeTheArchiveLandsOnTheDesktopTheAlertNames) {
    // The session's variables as they were, given back however the test ends.
    struct Restored {
        // An empty optional means that the variable was not set, which is not the same as set to
        // an empty text; the destructor unsets the former and writes back the latter.
        std::vector<std::pair<const char*, std::optional<std::string>>> saved;
        ~Restored() {
            for (const auto& [name, value] : saved) {
                if (value) {
                    ::setenv(name, value->c_str(), 1);
                } else {
                    ::unsetenv(name);
                }
            }
        }
    } restored;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"}) {
        // The value is copied into a string before the environment is changed, since the pointer
        // from getenv may not survive a later setenv.
        const char* value = std::getenv(name);
        restored.saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DESKTOP_DIR");
    struct Case {
        const char* what;
        std::string userDirs;  // ~/.config/user-dirs.dirs, empty: none
        const char* desktop;   // within the home
    };
    const Case cases[] = {
        {"no user-dirs.dirs", "", "Desktop"},
        {"user-dirs.dirs names it", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "Bureau"},
    };
    lumora::app::testing::WindowFixture window;
    int home = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases get "home 0" and "home 1", so the second cannot pass on a folder or an archive
        // left by the first.
        const fs::path clean = temp.path() / ("home " + std::to_string(home++));
        fs::create_directories(clean);
        ::setenv("HOME", clean.c_str(), 1);
        if (!c.userDirs.empty()) {
            fs::create_directories(clean / ".config");
            // $HOME inside the file has to resolve to this case's home, so "$HOME/Bureau" is
            // looked for as "home 1/Bureau".
            std::ofstream(clean / ".config" / "user-dirs.dirs") << c.userDirs;
        }
        std::vector<PackingAlert> alerts;
        auto work = std::make_shared<lumora::platform::ManualQueue>();
        auto packer = std::make_shared<LogPacker>(
            LogPacker::Parts{work, window.queue, &runner, [] { return utc(2024, 3, 5, 14, 7, 9); }});
        SettingsPageParts parts;
        parts.userPreferences = window.preferences;
        parts.defaults = &window.defaults;
        parts.mainQueue = window.queue;
        parts.dataFolder = data;
        parts.logPacker = packer;  // the desktop folder as the program finds it
        parts.showAlert = [&](const PackingAlert& alert) { alerts.push_back(alert); };
        parts.appVersion = "1.0.0.0";
        auto page = SettingsPageModel::create(parts, nullptr);
        page->packLogs();
        work->runUntilIdle();
        window.queue->runUntilIdle();
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].informativeText, "The log file is ready on your desktop");
        EXPECT_TRUE(fs::is_regular_file(clean / c.desktop / "LCX_Log_2024-03-05_14-07-09.zip"));
    }
}

}  // namespace
