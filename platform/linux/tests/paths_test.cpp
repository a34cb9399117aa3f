#include "lumora/platform/paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"
#include "lumora/platform/user_defaults.h"

using lumora::platform::Paths;
using lumora::platform::TemporaryFolder;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Paths, DataFolderFollowsOverrideThenXdgThenHome) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("LUMORA_DATA_DIR", "/tmp/lumora-data");
        EXPECT_EQ(Paths::dataFolder(), "/tmp/lumora-data");
    }
    ScopedEnv noOverride("LUMORA_DATA_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(Paths::dataFolder(), "/xdg/data/Kavo/LumoraCenter");
    }
    ScopedEnv relative("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Paths::dataFolder(), "/home/tester/.local/share/Kavo/LumoraCenter");
}

TEST(Paths, DesktopFolderIsTheOneTheSessionNamesAndIsMadeWhenMissing) {
    TemporaryFolder folder;
    const std::string home = folder.path().string();
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").c_str());
    ScopedEnv noOverride("XDG_DESKTOP_DIR", nullptr);
    std::filesystem::create_directories(folder.path() / "config");
    struct Case {
        std::string userDirs;  // user-dirs.dirs, empty: none
        std::string desktop;
    };
    const Case cases[] = {
        {"", home + "/Desktop"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         home + "/Schreibtisch"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"" + home + "/other/desk\"\n",
         home + "/other/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home + "/"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", home + "/Desktop"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder.path() / "config" / "user-dirs.dirs");
        if (!c.userDirs.empty()) std::ofstream(folder.path() / "config" / "user-dirs.dirs") << c.userDirs;
        EXPECT_EQ(Paths::desktopFolder(), c.desktop) << c.userDirs;
        EXPECT_TRUE(std::filesystem::is_directory(c.desktop)) << c.desktop;
    }
    ScopedEnv overridden("XDG_DESKTOP_DIR", "/elsewhere");
    EXPECT_EQ(Paths::desktopFolder(), "/elsewhere");
}

TEST(Paths, TemporaryFolderTextEndsWithSeparator) {
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(Paths::temporaryFolderText(), "/var/tmp/");
}

TEST(WriteFileAtomically, ReplacesWholeFileAndLeavesNoTemporaryBehind) {
    TemporaryFolder folder;
    const auto target = folder.path() / "settings.json";
    ASSERT_TRUE(lumora::platform::writeFileAtomically(target, "first"));
    ASSERT_TRUE(lumora::platform::writeFileAtomically(target, "second"));
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "second");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(lumora::platform::writeFileAtomically(folder.path() / "missing" / "x.json", "x"));
}

namespace {

// Counts the calls to umask() made by the thread while it writes a file, so a test sees whether the
// writer changes the process-wide mask (which would give other threads' new files the wrong mode).
thread_local bool countingUmask = false;
thread_local int umaskCalls = 0;

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    using Umask = mode_t (*)(mode_t);
    static const auto next = reinterpret_cast<Umask>(dlsym(RTLD_NEXT, "umask"));
    if (countingUmask) {
        ++umaskCalls;
    }
    return next(mask);
}

namespace {

std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

TEST(WriteFileAtomically, GivesTheFileTheUmaskModeWithoutChangingTheUmask) {
    TemporaryFolder folder;
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        ::umask(mask);
        const auto target = folder.path() / "mode.json";
        countingUmask = true;
        umaskCalls = 0;
        EXPECT_TRUE(lumora::platform::writeFileAtomically(target, "x"));
        countingUmask = false;
        EXPECT_EQ(umaskCalls, 0) << "the process umask was changed";
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
    ::umask(saved);
}

TEST(WriteFileAtomically, AProcessKilledMidWriteLeavesTheOldFileAndNothingElse) {
    TemporaryFolder folder;
    const auto target = folder.path() / "state.json";
    ASSERT_TRUE(lumora::platform::writeFileAtomically(target, "old"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel kills the writer (SIGXFSZ) once the file passes 4 KiB: a crash in mid-write.
        const rlimit size{4096, 4096};
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, SIG_DFL);
        lumora::platform::writeFileAtomically(target, std::string(1 << 20, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was expected to be cut short";
    EXPECT_EQ(entryNames(folder.path()), std::vector<std::string>{"state.json"});
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "old");
}

namespace {

void backdateEntry(const std::filesystem::path& path, std::chrono::seconds ago) {
    const auto seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string standardErrorWhile(const std::function<void()>& work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// A writer killed between naming its finished file and renaming it leaves "<name>.tmp-XXXXXX" behind.
// The next write of that file removes such leftovers once they are a minute old, by our naming only.
TEST(WriteFileAtomically, RemovesItsOwnStaleTemporariesOnTheNextWrite) {
    TemporaryFolder folder;
    const auto target = folder.path() / "state.json";
    struct Entry {
        const char* name;
        int ageSeconds;
        bool kept;
    };
    const Entry entries[] = {
        {"state.json.tmp-a1B2c3", 120, false},   // ours, stale
        {"state.json.tmp-Zz9Yy8", 3600, false},  // ours, stale
        {"state.json.tmp-q7R8s9", 5, true},      // another writer's, still in flight
        {"other.json.tmp-a1B2c3", 120, true},    // beside another file
        {"state.json.tmp-a1B2c", 120, true},     // not our naming: five letters
        {"state.json.tmp-a1B2c3d", 120, true},   // seven
        {"state.json.tmp-a1.2c3", 120, true},    // a letter we never use
        {"state.json.lock", 120, true},
    };
    for (const auto& entry : entries) {
        std::ofstream(folder.path() / entry.name) << "partial";
        backdateEntry(folder.path() / entry.name, std::chrono::seconds(entry.ageSeconds));
    }
    // A link of our naming is not a file of ours: it stays.
    std::filesystem::create_symlink("/nonexistent", folder.path() / "state.json.tmp-L1n2k3");
    backdateEntry(folder.path() / "state.json.tmp-L1n2k3", std::chrono::seconds(120));

    ASSERT_TRUE(lumora::platform::writeFileAtomically(target, "new"));
    for (const auto& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(folder.path() / entry.name), entry.kept) << entry.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "state.json.tmp-L1n2k3"));
    EXPECT_TRUE(std::filesystem::exists(target));
}

// A link planted where one of our files belongs is left alone with a line on standard error: nothing
// is created or written through it, and the link itself stays where it is. (A link at a lock's name is
// kept aside instead: see the planted lock entries.)
TEST(FilesInOurFolders, APlantedLinkIsNeitherFollowedNorReplaced) {
    struct Case {
        const char* what;
        const char* linkName;   // beside "settings.json"
        bool linkTargetExists;  // a dangling link would make a new file; a live one would be written
        std::function<bool(const std::filesystem::path&)> use;
    };
    const Case cases[] = {
        {"atomic write over a dangling link", "settings.json", false,
         [](const auto& file) { return lumora::platform::writeFileAtomically(file, "{}"); }},
        {"atomic write over a live link", "settings.json", true,
         [](const auto& file) { return lumora::platform::writeFileAtomically(file, "{}"); }},
    };
    for (const auto& row : cases) {
        TemporaryFolder folder;
        TemporaryFolder outside;
        const auto victim = outside.path() / "victim";
        if (row.linkTargetExists) {
            std::ofstream(victim) << "theirs";
        }
        const auto link = folder.path() / row.linkName;
        std::filesystem::create_symlink(victim, link);
        bool result = true;
        const std::string logged =
            standardErrorWhile([&] { result = row.use(folder.path() / "settings.json"); });
        EXPECT_FALSE(result) << row.what;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << row.what;
        EXPECT_EQ(std::filesystem::read_symlink(link), victim) << row.what;
        if (row.linkTargetExists) {
            std::ifstream in(victim);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), "theirs") << row.what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(victim)) << row.what;
        }
        EXPECT_NE(logged.find("is a link"), std::string::npos) << row.what << ": " << logged;
    }
}

TEST(FileLock, TriedOnceItTellsALockHeldElsewhereFromOneItCouldNotMake) {
    TemporaryFolder folder;
    const auto file = folder.path() / "lumora-center";
    using lumora::platform::FileLock;
    {
        const FileLock held(file);
        ASSERT_TRUE(held.locked());
        const FileLock tried(file, FileLock::Mode::tryOnce);
        EXPECT_FALSE(tried.locked());
        EXPECT_TRUE(tried.heldElsewhere());
    }
    const FileLock free(file, FileLock::Mode::tryOnce);
    EXPECT_TRUE(free.locked());
    EXPECT_FALSE(free.heldElsewhere());

    const FileLock unusable(folder.path() / "missing" / "x", FileLock::Mode::tryOnce);
    EXPECT_FALSE(unusable.locked());
    EXPECT_FALSE(unusable.heldElsewhere());
}

namespace {

// The entries of a folder whose names end in ".damaged".
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
    }
    return aside;
}

}  // namespace

// A stored file of gigabytes (planted, or grown by a fault) is damaged: every reader keeps it aside at
// once, without reading it, and a writer starts a new file. Sparse, so it costs no disk.
TEST(FilesInOurFolders, AFileFarLargerThanWeWriteIsKeptAsideUnread) {
    namespace platform = lumora::platform;
    struct Case {
        const char* what;
        std::function<platform::SharedFileState(
            const std::filesystem::path&, const platform::SharedFileAccept&, const platform::SharedFileLog&)>
            read;
    };
    const Case cases[] = {
        {"read under the lock",
         [](const auto& file, const auto& accept, const auto& log) {
             const platform::FileLock lock(file);
             return platform::readSharedFile(file, platform::systemClock(), accept, log);
         }},
        {"loaded",
         [](const auto& file, const auto& accept, const auto& log) {
             return platform::loadSharedFile(file, platform::systemClock(), accept, log);
         }},
        {"merged into",
         [](const auto& file, const auto& accept, const auto& log) {
             const bool written = platform::mergeIntoSharedFile(
                 file, platform::systemClock(), accept, [] { return std::string("{\"new\": 1}"); }, log);
             return written ? platform::SharedFileState::keptAside : platform::SharedFileState::unusable;
         }},
    };
    constexpr std::uintmax_t kPlanted = 2ull << 30;
    for (const auto& row : cases) {
        TemporaryFolder folder;
        const auto file = folder.path() / "state.json";
        std::ofstream(file) << "{";
        std::filesystem::resize_file(file, kPlanted);
        std::error_code error;
        EXPECT_FALSE(platform::readOwnFile(file, error)) << row.what;
        EXPECT_EQ(error, std::errc::file_too_large) << row.what;

        std::size_t handed = 0;
        std::vector<std::string> logged;
        const auto state = row.read(
            file,
            [&](const std::string& bytes) {
                handed += bytes.size();
                return false;
            },
            [&](const std::string& line) { logged.push_back(line); });
        EXPECT_EQ(state, platform::SharedFileState::keptAside) << row.what;
        EXPECT_EQ(handed, 0u) << row.what << ": the file was read";
        const auto aside = keptAside(folder.path());
        ASSERT_EQ(aside.size(), 1u) << row.what;
        EXPECT_EQ(std::filesystem::file_size(aside[0]), kPlanted) << row.what;
        ASSERT_FALSE(logged.empty()) << row.what;
        EXPECT_NE(logged[0].find("damaged state.json kept as"), std::string::npos) << logged[0];
    }
}

// Pipes and folders planted at the names of our files and log files: nothing waits on them, nothing
// writes into them, and each is told from a file that is merely missing.
TEST(FilesInOurFolders, APlantedPipeOrFolderIsNeitherWaitedOnNorUsed) {
    namespace platform = lumora::platform;
    for (const bool pipe : {true, false}) {
        const char* what = pipe ? "pipe" : "folder";
        TemporaryFolder folder;
        const auto file = folder.path() / "state.json";
        const auto plant = [&](const std::filesystem::path& at) {
            if (pipe) {
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            } else {
                std::filesystem::create_directory(at);
            }
        };
        plant(file);
        plant(folder.path() / "state.json.lock");
        plant(folder.path() / "LCX-Log-1.txt");

        std::error_code error;
        EXPECT_FALSE(platform::readOwnFile(file, error)) << what;
        EXPECT_EQ(error, std::errc::invalid_argument) << what;
        EXPECT_EQ(platform::openOwnFileForAppending(folder.path() / "LCX-Log-1.txt", true, error), -1)
            << what;
        EXPECT_EQ(error, std::errc::invalid_argument) << what;
        // The lock's name is kept aside and a new lock made (see the planted lock entries).
        standardErrorWhile([&] { EXPECT_TRUE(platform::FileLock(file).locked()) << what; });
        EXPECT_EQ(keptAside(folder.path()).size(), 1u) << what;
        std::vector<std::string> logged;
        EXPECT_FALSE(platform::mergeIntoSharedFile(
            file, platform::systemClock(), [](const std::string&) { return true; },
            [] { return std::string("{}"); }, [&](const std::string& line) { logged.push_back(line); }))
            << what;
        EXPECT_EQ(std::filesystem::is_fifo(file), pipe) << what << ": not written over";
        EXPECT_EQ(keptAside(folder.path()).size(), 1u) << what << ": only the lock's entry kept aside";
    }

    // Appending to a regular file: created when asked, appended after what it holds, not left
    // non-blocking.
    TemporaryFolder folder;
    const auto log = folder.path() / "LCX-Log-2.txt";
    std::error_code error;
    EXPECT_EQ(platform::openOwnFileForAppending(log, false, error), -1);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    for (const char* line : {"one\n", "two\n"}) {
        const int fd = platform::openOwnFileForAppending(log, true, error);
        ASSERT_GE(fd, 0) << error.message();
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(::write(fd, line, 4), 4);
        ::close(fd);
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo\n");
}

namespace {

long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// Our files hold three levels at most. Text nested deeper is refused in one pass before it is parsed,
// where parsing a 16 MB file of "[" took a quarter of an hour of the window's start and gigabytes, and
// dumping a value thousands of levels deep overflowed the stack.
TEST(StoredJson, NestingBeyondWhatOurFilesNeedIsRefusedUnparsedInBoundedTimeAndMemory) {
    namespace platform = lumora::platform;
    const std::pair<const char*, std::string> refused[] = {
        {"100 deep", nestedArrays(100)},
        {"4,000 deep", nestedArrays(4000)},
        {"100,000 deep", nestedArrays(100000)},
        {"16 MB of [", std::string(platform::kOwnFileSizeLimit, '[')},
        {"a foreign member 100 deep", R"({"isAutoUpdate": true, "x": )" + nestedArrays(100) + "}"},
        {"a cut file", R"({"isAutoUpdate": true, "x": [[1, 2)"},
        {"nothing", ""},
    };
    const long peakBefore = peakResidentKilobytes();
    for (const auto& [what, text] : refused) {
        const auto started = std::chrono::steady_clock::now();
        std::string problem;
        EXPECT_FALSE(platform::parseStoredJson(text, platform::kStoredJsonNestingLimit, &problem)) << what;
        EXPECT_FALSE(problem.empty()) << what;
        EXPECT_FALSE(platform::parseUserDefaults(text)) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << what;
    }
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 100 * 1024) << "kilobytes more at the peak";

    // Eight levels are taken, and brackets inside texts are no nesting.
    const auto eight = R"({"a": [[[[[[["[[[[[[[[[[\"{{{"]]]]]]]})";
    ASSERT_TRUE(platform::parseStoredJson(eight));
    EXPECT_FALSE(platform::parseStoredJson(R"({"a": [[[[[[[[1]]]]]]]]})"));
    const auto ordered = platform::parseStoredJson<nlohmann::ordered_json>(R"({"b": 1, "a": 2})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->dump(), R"({"b":1,"a":2})");
}

// What a stored file may hold is bounded, and the parse ends at the first bound the text breaks, so
// a file past one costs what the bound allows, not what the file holds.
TEST(StoredJson, EachBoundEndsTheParseWhereItIsBroken) {
    namespace platform = lumora::platform;
    const platform::StoredJsonBounds bounds{1000, 3, 10, 8};
    struct Row {
        const char* what;
        std::string text;
        const char* problem;  // empty: taken
    };
    const Row rows[] = {
        {"within every bound", R"({"k": [1, 2], "s": "12345678"})", ""},
        {"ten values", R"([1, 2, 3, 4, 5, 6, 7, 8, 9])", ""},
        {"eleven values", R"([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])", "more than 10 values"},
        {"ten empty members", R"([{},{},{},{},{},{},{},{},{},{}])", "more than 10 values"},
        {"a long text", R"({"s": "123456789"})", "a text longer than 8 bytes"},
        {"a long key", R"({"123456789": 1})", "a text longer than 8 bytes"},
        {"four levels", R"({"a": [[{}]]})", "nested deeper than 3 levels"},
        {"a large file", std::string(1001, ' ') + "1", "larger than 1000 bytes"},
    };
    for (const auto& row : rows) {
        const auto before = platform::storedJsonValuesTaken();
        std::string problem;
        const auto parsed = platform::parseStoredJson(row.text, bounds, &problem);
        EXPECT_EQ(parsed.has_value(), std::string(row.problem).empty()) << row.what;
        EXPECT_EQ(problem, row.problem) << row.what;
        EXPECT_LE(platform::storedJsonValuesTaken() - before, bounds.values + 1) << row.what;
    }
    // A megabyte of empty members stops after the bound, not after the megabyte.
    std::string wide = "[";
    for (int i = 0; i < 300000; ++i) wide += "{},";
    wide += "{}]";
    platform::StoredJsonBounds roomy;
    roomy.bytes = wide.size();
    const auto before = platform::storedJsonValuesTaken();
    EXPECT_FALSE(platform::parseStoredJson(wide, roomy));
    EXPECT_EQ(platform::storedJsonValuesTaken() - before, roomy.values + 1);
}

TEST(StoredJson, TheElementsOfAnArrayAreGivenAsTheyStand) {
    namespace platform = lumora::platform;
    using Texts = std::vector<std::string_view>;
    EXPECT_EQ(platform::jsonArrayElementTexts(" [ {\"a\": \"x,]\\\"\"} ,\n [1, [2]],3 ] "),
              (Texts{"{\"a\": \"x,]\\\"\"}", "[1, [2]]", "3"}));
    EXPECT_EQ(platform::jsonArrayElementTexts("[]"), Texts{});
    EXPECT_EQ(platform::jsonArrayElementTexts("{\"a\": [1]}"), Texts{});
}

// The check a reader makes before it parses only part of a file takes what the parser takes, and
// refuses what it refuses.
TEST(StoredJson, WellFormedIsWhatTheParserTakes) {
    const std::string texts[] = {
        "[]", " {\"a\" : [1, -0.5e+3, true, false, null, \"\"]}\n", "\xEF\xBB\xBF[1]", "\"\\u00e9\\ud83d\\ude00\"",
        "12345678901234567890123", "-0", "1E400", "1" + std::string(400, '0'), "[1,]", "{\"a\":1,}", "[1 2]",
        "{\"a\" 1}", "{1:2}", "01", "1.", ".5", "-", "1e", "+1", "tru", "nul", "[1]]", "[1] x", "", "   ",
        "\"a", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\x01\"",
        "\"\xC3\xA9\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xC0\xAF\"", "[\"a\\\"b\"]",
        std::string("[0\0]", 4), "{\"a\":{\"b\":[{}]}}", "[[[[", "NaN", "[Infinity]"};
    for (const auto& text : texts) {
        const bool parsed = !nlohmann::json::parse(text, nullptr, false).is_discarded();
        std::string problem;
        EXPECT_EQ(lumora::platform::jsonWellFormed(text, &problem), parsed) << text << ": " << problem;
        EXPECT_EQ(problem.empty(), parsed) << text;
    }
}

// Every stored file's reader: a file nested too deep, cut or empty is kept aside as it is, after one
// read; the next save starts a new file.
TEST(StoredJson, ADamagedFileIsReadOnceAndKeptAsideByEveryReader) {
    namespace platform = lumora::platform;
    const std::string damaged[] = {nestedArrays(100000), R"({"a": [1, 2)", ""};
    for (const auto& text : damaged) {
        TemporaryFolder folder;
        const auto file = folder.path() / "state.json";
        std::ofstream(file, std::ios::binary) << text;
        int reads = 0;
        const auto accept = [&reads](const std::string& bytes) {
            ++reads;
            return platform::parseStoredJson(bytes).has_value();
        };
        std::vector<std::string> lines;
        const auto state =
            platform::loadSharedFile(file, platform::systemClock(), accept,
                                     [&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(state, platform::SharedFileState::keptAside) << text.substr(0, 20);
        EXPECT_EQ(reads, 1) << text.substr(0, 20);
        const auto aside = keptAside(folder.path());
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream kept(aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("kept as"), std::string::npos) << lines[0];

        std::ofstream(file, std::ios::binary) << text;
        testing::internal::CaptureStderr();
        lumora::platform::JsonFileUserDefaults defaults(file);
        defaults.flush();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("kept as"), std::string::npos) << logged;
        defaults.setBool("isAutoUpdate", false);
        defaults.flush();
        std::ifstream in(file);
        EXPECT_EQ(nlohmann::json::parse(in).at("isAutoUpdate"), false);
    }
}

// Anything planted at a lock's name (a folder, a pipe, a link, a file we may not open) stopped every
// save for good, said only on standard error: it is kept aside as a damaged file is and a new lock is
// made, so the next save lands; nothing is followed through a link.
TEST(FileLock, WhatIsPlantedAtALocksNameIsKeptAsideAndTheNextSaveLands) {
    namespace platform = lumora::platform;
    const std::vector<std::pair<
        const char*, std::function<void(const std::filesystem::path&, const std::filesystem::path&)>>>
        plants = {
            {"a folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); }},
            {"a pipe", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
            {"a link",
             [](const auto& at, const auto& victim) { std::filesystem::create_symlink(victim, at); }},
            {"an unreadable file",
             [](const auto& at, const auto&) {
                 std::ofstream(at) << "";
                 ::chmod(at.c_str(), 0);
             }},
        };
    const std::vector<std::pair<const char*, std::function<bool(const std::filesystem::path&)>>> savers = {
        {"user defaults",
         [](const auto& file) {
             platform::JsonFileUserDefaults defaults(file);
             defaults.setBool("isAutoUpdate", false);
             return defaults.savingProblem().empty();
         }},
        {"a shared file",
         [](const auto& file) {
             return platform::mergeIntoSharedFile(
                 file, platform::systemClock(), [](const std::string&) { return true; },
                 [] { return std::string(R"({"isAutoUpdate": false})"); }, [](const std::string&) {});
         }},
        {"a lock tried once",
         [](const auto& file) {
             const platform::FileLock lock(file, platform::FileLock::Mode::tryOnce);
             return lock.locked() && platform::writeFileAtomically(file, R"({"isAutoUpdate": false})");
         }},
    };
    for (const auto& [planted, plant] : plants) {
        for (const auto& [saver, saveBy] : savers) {
            const auto& save = saveBy;  // a lambda takes a variable, not a structured binding (C++20)
            TemporaryFolder folder;
            TemporaryFolder outside;
            const auto file = folder.path() / "user-defaults.json";
            const auto victim = outside.path() / "victim";
            plant(folder.path() / "user-defaults.json.lock", victim);
            bool saved = false;
            const std::string logged = standardErrorWhile([&] { saved = save(file); });
            EXPECT_TRUE(saved) << planted << ", " << saver << ": " << logged;
            std::ifstream in(file);
            EXPECT_EQ(nlohmann::json::parse(in, nullptr, false).value("isAutoUpdate", true), false)
                << planted << ", " << saver;
            // The superuser opens any file: a file it may not open does not exist for it.
            const bool opened = std::string_view(planted) == "an unreadable file" && ::geteuid() == 0;
            EXPECT_EQ(logged.find("is no lock file; kept as user-defaults.json.lock.") != std::string::npos,
                      !opened)
                << planted << ", " << saver << ": " << logged;
            EXPECT_EQ(keptAside(folder.path()).size(), opened ? 0u : 1u) << planted << ", " << saver;
            EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "user-defaults.json.lock"))
                << planted << ", " << saver;
            EXPECT_FALSE(std::filesystem::exists(victim)) << planted << ", " << saver << ": nothing followed";
        }
    }
}

// Where no lock can be made at all, the store says why settings are not being saved before any save,
// and after each failed one; a save that lands clears it.
TEST(FileLock, ASaveThatCannotLandSaysWhy) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "blocker") << "";
    lumora::platform::JsonFileUserDefaults blocked(folder.path() / "blocker" / "user-defaults.json");
    EXPECT_NE(blocked.savingProblem().find("cannot lock"), std::string::npos) << blocked.savingProblem();
    standardErrorWhile([&] { blocked.setBool("isAutoUpdate", false); });
    EXPECT_NE(blocked.savingProblem().find("Not a directory"), std::string::npos) << blocked.savingProblem();
    lumora::platform::JsonFileUserDefaults fine(folder.path() / "user-defaults.json");
    EXPECT_EQ(fine.savingProblem(), "");
    fine.setBool("isAutoUpdate", false);
    EXPECT_EQ(fine.savingProblem(), "");
}
