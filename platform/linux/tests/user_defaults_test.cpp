#include "lumora/platform/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/testing/planted_stored_files.h"

using lumora::platform::JsonFileUserDefaults;
using lumora::platform::MemoryUserDefaults;
using lumora::platform::TemporaryFolder;
using lumora::platform::UserDefaults;

namespace {

void exerciseTypes(UserDefaults& defaults) {
    defaults.setBool("b", true);
    defaults.setInt("i", -42);
    defaults.setDouble("d", 0.25);
    defaults.setString("s", "{\"dark\":{}}");
    EXPECT_EQ(defaults.boolValue("b"), true);
    EXPECT_EQ(defaults.intValue("i"), -42);
    EXPECT_EQ(defaults.doubleValue("d"), 0.25);
    EXPECT_EQ(defaults.doubleValue("i"), -42.0);  // whole numbers read as doubles
    EXPECT_EQ(defaults.stringValue("s"), "{\"dark\":{}}");
    // The wrong type reads as absent rather than as a converted value.
    EXPECT_FALSE(defaults.boolValue("i"));
    EXPECT_FALSE(defaults.intValue("d"));
    EXPECT_FALSE(defaults.stringValue("b"));
    EXPECT_FALSE(defaults.contains("missing"));
    defaults.removeValue("b");
    EXPECT_FALSE(defaults.contains("b"));
}

}  // namespace

TEST(UserDefaults, MemoryStoreKeepsTypedValues) {
    MemoryUserDefaults defaults;
    exerciseTypes(defaults);
    EXPECT_EQ(defaults.writeCount(), 5u);
}

TEST(UserDefaults, FileStoreSurvivesARestartAndCreatesItsFolder) {
    TemporaryFolder folder;
    const auto file = folder.path() / "LumoraCenter" / "user-defaults.json";
    {
        JsonFileUserDefaults defaults(file);
        exerciseTypes(defaults);
    }
    JsonFileUserDefaults reread(file);
    EXPECT_FALSE(reread.contains("b"));
    EXPECT_EQ(reread.intValue("i"), -42);
    EXPECT_EQ(reread.doubleValue("d"), 0.25);
    EXPECT_EQ(reread.stringValue("s"), "{\"dark\":{}}");
    // No temporary files are left beside the store; its lock file stays, for the next writer.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"user-defaults.json", "user-defaults.json.lock"}));
}

// A file cut short by a crash or an editor holds the user's choices: it is kept aside, not written over.
TEST(UserDefaults, ADamagedFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    const std::string damaged = "{ \"isAutoUpdate\": false, \"themeOptionKey\": \"Gam";
    std::ofstream(file) << damaged;
    testing::internal::CaptureStderr();
    JsonFileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("isAutoUpdate"));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("kept as"), std::string::npos) << logged;
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream keptIn(aside[0]);
    std::stringstream kept;
    kept << keptIn.rdbuf();
    EXPECT_EQ(kept.str(), damaged);

    defaults.setBool("isMediaKeyBrightnessControlEnabled", false);
    defaults.flush();
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json.at("isMediaKeyBrightnessControlEnabled"), false);
}

// A planted file of gigabytes held the window back for most of a minute while it was read, twice: it is
// kept aside unread, and the store starts from the defaults and saves again.
TEST(UserDefaults, AFileOfGigabytesIsKeptAsideWithoutBeingRead) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    std::ofstream(file) << "{";
    std::filesystem::resize_file(file, 2ull << 30);
    testing::internal::CaptureStderr();
    JsonFileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("isAutoUpdate"));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("kept as"), std::string::npos) << logged;
    defaults.setBool("isAutoUpdate", false);
    defaults.flush();
    std::ifstream in(file);
    EXPECT_EQ(nlohmann::json::parse(in).at("isAutoUpdate"), false);
}

// Setting what the file holds writes nothing; a value that differs from the file, also when another
// process changed it meanwhile, is written.
TEST(UserDefaults, AValueTheFileHoldsIsNotWrittenAgain) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    // Every save puts a new file in the old one's place.
    const auto inode = [&file]() -> ino_t {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    JsonFileUserDefaults defaults(file);
    defaults.setString("themeOptionKey", "Gaming");
    defaults.flush();
    const auto written = inode();
    ASSERT_NE(written, 0u);
    defaults.setString("themeOptionKey", "Gaming");
    defaults.flush();
    EXPECT_EQ(inode(), written) << "the same value again";

    JsonFileUserDefaults other(file);
    other.setString("themeOptionKey", "Velmor");
    other.flush();
    const auto byOther = inode();
    ASSERT_NE(byOther, written);
    defaults.setString("themeOptionKey", "Gaming");
    defaults.flush();
    EXPECT_NE(inode(), byOther) << "the file holds another process's value";
    EXPECT_EQ(JsonFileUserDefaults(file).stringValue("themeOptionKey"), "Gaming");
    const auto again = inode();
    defaults.setInt("themeOptionKey", 1);
    defaults.flush();
    EXPECT_NE(inode(), again) << "a value of another kind";

    // A file damaged meanwhile is dealt with by the next set, also of a value the store held.
    std::ofstream(file) << "{ \"themeOptionKey\": 1, \"upd";
    testing::internal::CaptureStderr();
    EXPECT_EQ(defaults.intValue("themeOptionKey"), 1);
    defaults.setInt("themeOptionKey", 1);
    defaults.flush();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(JsonFileUserDefaults(file).intValue("themeOptionKey"), 1) << "the file is sound again";
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        keptAside = keptAside || entry.path().extension() == ".damaged";
    }
    EXPECT_TRUE(keptAside);
}

// A damaged file that another process is replacing under the lock is not kept aside: the store waits for
// its turn and reads the sound file that save left.
TEST(UserDefaults, ADamagedFileBeingReplacedIsReadOnceTheWriterIsDone) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    std::ofstream(file) << "{ \"isAutoUpdate\": fal";
    auto writer = std::make_unique<lumora::platform::FileLock>(file);
    ASSERT_TRUE(writer->locked());
    const auto defaults = std::make_unique<JsonFileUserDefaults>(file);
    auto read = std::async(std::launch::async, [&defaults] { return defaults->boolValue("isAutoUpdate"); });
    const bool waited = read.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    ASSERT_TRUE(lumora::platform::writeFileAtomically(file, R"({"isAutoUpdate": false})"));
    writer.reset();
    EXPECT_EQ(read.get(), false);
    EXPECT_TRUE(waited);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().extension(), ".damaged") << entry.path();
    }
}

// A valid file just under the size bound, filled with what no version writes (millions of empty
// members, one long text, keys by the hundred thousand), held the window back for over a minute, at
// every start: its parse ends at the bound it breaks, the file is kept aside with a notice, once, and the
// store starts from the defaults and saves again.
TEST(UserDefaults, APlantedFilePastWhatItMayHoldIsKeptAsideAtTheBoundItBreaks) {
    namespace platform = lumora::platform;
    for (const auto& planted : lumora::testing::plantedStoredFiles(platform::kUserDefaultsBounds)) {
        TemporaryFolder folder;
        const auto file = folder.path() / "user-defaults.json";
        std::ofstream(file, std::ios::binary) << planted.text;
        ASSERT_LT(std::filesystem::file_size(file), platform::kUserDefaultsBounds.bytes) << planted.what;
        const auto takenBefore = platform::storedJsonValuesTaken();
        testing::internal::CaptureStderr();
        JsonFileUserDefaults defaults(file);
        EXPECT_FALSE(defaults.contains("a")) << planted.what;
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("kept as"), std::string::npos) << planted.what << ": " << logged;
        EXPECT_EQ(defaults.fileReads(), 1u) << planted.what;
        EXPECT_LE(platform::storedJsonValuesTaken() - takenBefore, platform::kUserDefaultsBounds.values + 1)
            << planted.what;

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u) << planted.what;
        EXPECT_EQ(std::filesystem::file_size(aside[0]), planted.text.size()) << planted.what;
        const auto lines = platform::StoredFileNotices::shared().lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find(aside[0].filename().string()) != std::string::npos;
                                }),
                  1)
            << planted.what;

        defaults.setBool("isAutoUpdate", false);
        defaults.flush();
        EXPECT_EQ(JsonFileUserDefaults(file).boolValue("isAutoUpdate"), false) << planted.what;
    }
}

// The file is read once when the store is made, never by the caller's thread, and a save reads it once
// more, under the lock, to merge; reads and sets of values read nothing.
TEST(UserDefaults, TheFileIsReadOnceAndEachSaveReadsItOnlyToMerge) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    nlohmann::json written = nlohmann::json::object();
    for (int i = 0; i < 60; ++i) written["key" + std::to_string(i)] = std::string(1000, 'v');
    written["glassesLayout"] = std::string(40 * 1024, 'l');  // the largest value the program writes
    std::ofstream(file) << written.dump(2);
    JsonFileUserDefaults defaults(file);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(defaults.contains("key" + std::to_string(i % 60)));
    EXPECT_EQ(defaults.fileReads(), 1u);
    defaults.setBool("isAutoUpdate", false);
    defaults.setBool("isAutoUpdate", true);
    defaults.flush();
    EXPECT_LE(defaults.fileReads(), 3u) << "one read to merge each save at most";
    const auto afterSaves = defaults.fileReads();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(defaults.boolValue("isAutoUpdate"), true);
    EXPECT_EQ(defaults.fileReads(), afterSaves) << "its own save is not read back";
    EXPECT_EQ(JsonFileUserDefaults(file).stringValue("glassesLayout")->size(), 40u * 1024);
}

TEST(UserDefaults, ParsedFileKeepsTheKindsItStoresAndRefusesWhatIsNotAnObject) {
    const auto values = lumora::platform::parseUserDefaults(
        R"({"b": true, "i": 3, "d": 0.5, "s": "x", "list": [1], "none": null, "object": {}})");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->size(), 4u);
    EXPECT_EQ(std::get<bool>(values->at("b")), true);
    EXPECT_EQ(std::get<std::int64_t>(values->at("i")), 3);
    for (const char* damaged : {"", "{", "[]", "\"text\"", "{\"a\": 1,}"}) {
        EXPECT_FALSE(lumora::platform::parseUserDefaults(damaged)) << damaged;
    }
}

TEST(UserDefaultsObservation, EveryWriterIsSeenOnTheObserversQueueAndDefaultsFillTheGaps) {
    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    MemoryUserDefaults defaults;
    defaults.registerDefaults({{"ipd", UserDefaults::Value{63.5}}, {"on", UserDefaults::Value{true}}});
    EXPECT_EQ(defaults.doubleValue("ipd"), 63.5);
    EXPECT_FALSE(defaults.contains("ipd")) << "a registered default is not stored";
    defaults.setString("on", "text");
    EXPECT_EQ(defaults.boolValue("on"), true) << "a value of another type reads as the default";

    int seen = 0;
    const auto id =
        defaults.addObserver("ipd", queue, [&] { seen += defaults.doubleValue("ipd") == 60.0 ? 1 : 100; });
    defaults.setDouble("ipd", 60.0);
    defaults.setDouble("other", 1.0);
    EXPECT_EQ(seen, 0) << "delivered on the queue only";
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);

    // Removed between the change and its delivery: not called.
    defaults.removeValue("ipd");
    defaults.removeObserver(id);
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);
}

TEST(UserDefaultsObservation, FileStoreNotifiesToo) {
    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    TemporaryFolder folder;
    JsonFileUserDefaults defaults(folder.path() / "d.json");
    int seen = 0;
    defaults.addObserver("k", queue, [&] { ++seen; });
    defaults.setInt("k", 1);
    defaults.removeValue("k");
    defaults.removeValue("k");  // nothing there: no change to report
    queue->runUntilIdle();
    EXPECT_EQ(seen, 2);
}

namespace {

nlohmann::json userDefaultsJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

// A writer of its own process: it opens the store, says so on `ready`, waits for a byte on `go`, then
// sets its key. Both stores are open before either writes, so each holds a copy without the other's key.
pid_t startKeyWriter(const std::filesystem::path& file, const std::string& key, std::int64_t value,
                     int& readyRead, int& goWrite) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        bool kept = false;
        {
            JsonFileUserDefaults defaults(file);
            char byte = 1;
            const bool started = ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1;
            defaults.setInt(key, value);
            defaults.flush();
            kept = started && defaults.intValue(key) == value;
        }  // _exit runs no destructor: the store's threads are joined here
        ::_exit(kept ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    readyRead = ready[0];
    goWrite = go[1];
    return child;
}

}  // namespace

// The application, lumora-ddc and the glasses host share the file: each save merges only the keys its
// process changed into what is on disk at that moment, so two processes never lose each other's keys.
TEST(UserDefaultsAcrossProcesses, TwoProcessesSettingDifferentKeysKeepBothEveryRound) {
    TemporaryFolder folder;
    const auto file = folder.path() / "LumoraCenter" / "user-defaults.json";
    const std::vector<std::string> keys{"glassesImageMode", "customLayouts"};
    for (std::int64_t round = 1; round <= 20; ++round) {
        std::vector<pid_t> writers;
        std::vector<int> readyPipes;
        std::vector<int> goPipes;
        for (const auto& key : keys) {
            int readyRead = -1;
            int goWrite = -1;
            writers.push_back(startKeyWriter(file, key, round, readyRead, goWrite));
            ASSERT_GT(writers.back(), 0);
            readyPipes.push_back(readyRead);
            goPipes.push_back(goWrite);
        }
        char byte = 0;
        for (const int ready : readyPipes) {
            ASSERT_EQ(::read(ready, &byte, 1), 1);
            ::close(ready);
        }
        for (const int go : goPipes) {
            ASSERT_EQ(::write(go, &byte, 1), 1);
            ::close(go);
        }
        for (const pid_t writer : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const auto json = userDefaultsJson(file);
        for (const auto& key : keys) {
            EXPECT_EQ(json.value(key, std::int64_t{0}), round) << key << " lost in round " << round;
        }
    }
}

// The same rule seen from one process holding two stores of one file: what the other writer changed
// wins over an older copy, a removal removes that key only, and a read sees the other's change.
TEST(UserDefaultsAcrossProcesses, ASaveMergesOnlyItsOwnChangesAndReadsSeeTheOthers) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    JsonFileUserDefaults first(file);
    JsonFileUserDefaults second(file);
    first.setInt("shared", 1);
    first.setString("gone", "x");
    first.flush();
    EXPECT_EQ(second.intValue("shared"), 1) << "a read sees what the other writer stored";
    second.setInt("shared", 2);
    second.flush();
    first.setBool("own", true);  // first's copy still says 1: only "own" is its change
    first.flush();
    second.removeValue("gone");
    second.flush();
    EXPECT_EQ(userDefaultsJson(file), (nlohmann::json{{"shared", 2}, {"own", true}}));
    EXPECT_EQ(first.intValue("shared"), 2);
    EXPECT_FALSE(first.contains("gone"));
    EXPECT_EQ(second.boolValue("own"), true);
    JsonFileUserDefaults reread(file);
    EXPECT_EQ(reread.intValue("shared"), 2);
}

// A link planted where the file belongs is neither read nor written over: the store starts empty,
// says why, and keeps its values in memory.
TEST(UserDefaults, ALinkWhereTheFileBelongsIsLeftAlone) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    const auto victim = outside.path() / "victim.json";
    std::ofstream(victim) << R"({"planted": true})";
    const auto file = folder.path() / "user-defaults.json";
    std::filesystem::create_symlink(victim, file);
    testing::internal::CaptureStderr();
    JsonFileUserDefaults defaults(file);
    defaults.setInt("k", 1);
    defaults.flush();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(defaults.contains("planted"));
    EXPECT_EQ(defaults.intValue("k"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(userDefaultsJson(victim), (nlohmann::json{{"planted", true}}));
    EXPECT_NE(logged.find("is a link"), std::string::npos) << logged;
}

// A save that fails, also one after the window showed, is told in the window's notice as settings not
// being saved, until a save lands.
TEST(UserDefaults, AFailedSaveIsToldInTheNoticeUntilASaveLands) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    const auto told = [&file] {
        const auto lines = lumora::platform::StoredFileNotices::shared().lines();
        return std::count_if(lines.begin(), lines.end(), [&file](const std::string& line) {
            return line.rfind(lumora::platform::kSettingsNotSavedLead, 0) == 0 &&
                   line.find(file.string()) != std::string::npos;
        });
    };
    JsonFileUserDefaults defaults(file);
    defaults.setInt("k", 1);
    defaults.flush();
    EXPECT_EQ(told(), 0);
    // The folder goes and a file stands at its name: nothing can be locked or written in it.
    std::filesystem::remove_all(folder.path());
    std::ofstream(folder.path()) << "not a folder";
    testing::internal::CaptureStderr();
    defaults.setInt("k", 2);
    defaults.flush();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(told(), 1);
    EXPECT_FALSE(defaults.savingProblem().empty());
    std::filesystem::remove(folder.path());
    std::filesystem::create_directories(folder.path());
    defaults.setInt("k", 3);
    defaults.flush();
    EXPECT_EQ(told(), 0);
    EXPECT_EQ(userDefaultsJson(file), (nlohmann::json{{"k", 3}}));
}
