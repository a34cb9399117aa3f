/*
 * Checks how the application's data folder is set up. Constructing an AppDataManager makes its
 * base path absolute and opens the SDK log under "Logs"; createFolders then makes the folders, so
 * a failure there can already be logged. The remaining tests cover the path and URL texts and the
 * default location.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "lumora/app/app_data_manager.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"
#include "test_support.h"

namespace fs = std::filesystem;
using lumora::app::AppDataManager;
using lumora::app::testing::readLog;
using lumora::app::testing::RecordingLogger;
using lumora::app::testing::testKeys;
using ::testing::HasSubstr;

namespace {

// The base folder does not exist at first, so each test sees a first start unless it makes the
// folder itself.
class DataFolder : public ::testing::Test {
protected:
    lumora::platform::TemporaryFolder temp{"appcore-data"};
    fs::path base = temp.path() / "Kavo" / "LumoraCenter";
    lumora::platform::ManualClock clock;
    lumora::platform::MemorySystemLog systemLog;
    // Built from the clock and the system log, which are therefore declared before it.
    lumora::sdk::FileLogger sdkLogger{testKeys(), clock, systemLog};
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

TEST_F(DataFolder, FirstStartOpensTheLogAndCreatesEveryFolder) {
    AppDataManager manager(logger, base, sdkLogger);
    // The log is open before the folders are made: the SDK logger made "Logs" itself.
    ASSERT_FALSE(sdkLogger.filePath().empty());
    EXPECT_EQ(fs::path(sdkLogger.filePath()).parent_path(), base / "Logs");
    EXPECT_TRUE(fs::exists(sdkLogger.filePath()));

    EXPECT_TRUE(manager.createFolders());
    for (const char* name : {"Logs", "Plugins", "Settings", "UserConfig"}) {
        EXPECT_TRUE(fs::is_directory(base / name)) << name;
    }
    EXPECT_EQ(manager.pluginsUrl(), base / "Plugins");
    EXPECT_EQ(manager.settingUrl(), base / "Settings");

    // A second start finds everything and logs nothing.
    AppDataManager second(logger, base, sdkLogger);
    // Folders that already exist count as success, so createFolders can run at each start.
    EXPECT_TRUE(second.createFolders());
    EXPECT_TRUE(readLog(sdkLogger.filePath(), testKeys()).empty());
}

TEST_F(DataFolder, APlainFileWhereAFolderBelongsIsLoggedAndTheOtherFoldersAreMade) {
    fs::create_directories(base);
    // A plain file takes the name, so the folder "Plugins" cannot be made.
    lumora::app::testing::touchFile(base / "Plugins");
    AppDataManager manager(logger, base, sdkLogger);

    EXPECT_FALSE(manager.createFolders()) << "the result still reports the failure";
    for (const char* name : {"Logs", "Settings", "UserConfig"}) {
        EXPECT_TRUE(fs::is_directory(base / name)) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(base / "Plugins")) << "the file is left as it is";
    const auto lines = readLog(sdkLogger.filePath(), testKeys());
    // One failure gives one line; the folders that were made are not logged.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr(";Can't create file://" + base.string() + "/Plugins/\n"));
}

TEST_F(DataFolder, DataFolderTextIsAbsoluteWithoutTrailingSeparator) {
    AppDataManager manager(logger, base.string() + "/", sdkLogger);
    EXPECT_EQ(manager.dataFolder(), base.string());
    EXPECT_EQ(manager.appBaseUrl(), base);

    const fs::path previous = fs::current_path();
    fs::current_path(temp.path());
    AppDataManager relative(logger, "Kavo/./LumoraCenter", sdkLogger);
    // Restored before the check, so the text must have been made absolute while the manager was
    // constructed.
    fs::current_path(previous);
    // The working directory is reported with symbolic links resolved, so the temporary path is
    // resolved too. The "./" in the middle is dropped.
    EXPECT_EQ(relative.dataFolder(), fs::canonical(temp.path()).string() + "/Kavo/LumoraCenter");
}

// A space becomes %20 and a percent sign %25. The result ends in one slash whether or not the path
// had one.
TEST(DataFolderUrl, FolderTextIsAFileUrlWithTrailingSlash) {
    EXPECT_EQ(AppDataManager::folderUrlText("/home/a b/Kavo"), "file:///home/a%20b/Kavo/");
    EXPECT_EQ(AppDataManager::folderUrlText("/x/%/"), "file:///x/%25/");
}

// Works on the default folder instead of a temporary one, so the folders are really made where
// Paths::dataFolder() points.
TEST(DataFolderDefault, UsesThisMachinesDataFolder) {
    auto logger = std::make_shared<RecordingLogger>();
    AppDataManager manager(logger);
    EXPECT_EQ(manager.appBaseUrl(), fs::absolute(lumora::platform::Paths::dataFolder()).lexically_normal());
    EXPECT_TRUE(manager.createFolders());
}

}  // namespace
