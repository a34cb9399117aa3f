/*
 * Tests the path lookups, atomic writes, file locks and shared-file readers against real files,
 * with a temporary folder for each test or case that touches disk. Environment variables are
 * changed only through a scoped helper, which puts the old value back when its block ends, so the
 * order and nesting of those blocks decides what each lookup sees. The write tests look at what is
 * left in the folder as well as at the result: names, modes, contents and links. Failure is
 * provoked for real, by a killed child process, planted links, pipes and folders, or a huge sparse
 * file, and the tests then check that nothing was followed, overwritten or left behind.
 */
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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/shared_file.h"

using lumora::platform::Paths;
using lumora::platform::TemporaryFolder;

namespace {

// Sets or removes one environment variable for as long as the object lives. Objects for the same
// variable may be nested: they are destroyed in reverse order, so each puts back what the one
// outside it had set.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again rather than left behind empty.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a pointer, not copied: the name must outlive the object. The tests here pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set at construction, so "unset" and "set to an empty string"
    // are restored differently.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Paths, DataFolderFollowsOverrideThenXdgThenHome) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("LUMORA_DATA_DIR", "/tmp/lumora-data");
        EXPECT_EQ(Paths::dataFolder(), "/tmp/lumora-data");
    }
    // Removes an override that the test run itself may have inherited; it would otherwise win over
    // the two lookups below.
    ScopedEnv noOverride("LUMORA_DATA_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(Paths::dataFolder(), "/xdg/data/Kavo/LumoraCenter");
    }
    // A relative XDG_DATA_HOME does not count, so the lookup goes on to HOME and gives
    // /home/tester/.local/share/Kavo/LumoraCenter.
    ScopedEnv relative("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Paths::dataFolder(), "/home/tester/.local/share/Kavo/LumoraCenter");
}

TEST(Paths, DesktopFolderIsTheOneTheSessionNamesAndIsMadeWhenMissing) {
    TemporaryFolder folder;
    const std::string home = folder.path().string();
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").c_str());
    // A variable inherited from the session would win over the user-dirs.dirs file, as the end of
    // this test shows, and hide every case in the table.
    ScopedEnv noOverride("XDG_DESKTOP_DIR", nullptr);
    std::filesystem::create_directories(folder.path() / "config");
    struct Case {
        std::string userDirs;  // user-dirs.dirs, empty: none
        std::string desktop;
    };
    // In order: no file gives Desktop under the home folder; $HOME is expanded; an absolute path
    // is taken as it stands and other keys are passed over; "$HOME/" keeps its slash; a relative
    // path falls back to Desktop.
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
        // Clears the previous case's file, so that a case with empty text really runs without one.
        std::filesystem::remove(folder.path() / "config" / "user-dirs.dirs");
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the lookup reads it.
        if (!c.userDirs.empty()) std::ofstream(folder.path() / "config" / "user-dirs.dirs") << c.userDirs;
        EXPECT_EQ(Paths::desktopFolder(), c.desktop) << c.userDirs;
        // Nothing here created these folders, so finding one shows that the lookup made it.
        EXPECT_TRUE(std::filesystem::is_directory(c.desktop)) << c.desktop;
    }
    // The last case's file is still in place, so this also shows that the variable goes before the
    // file.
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
    // One entry means the target alone: a temporary left by either write would make it two or
    // more.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
    // A missing parent folder is not created; the write reports failure.
    EXPECT_FALSE(lumora::platform::writeFileAtomically(folder.path() / "missing" / "x.json", "x"));
}

namespace {

// Counts the calls to umask() made by the thread while it writes a file, so a test sees whether the
// writer changes the process-wide mask (which would give other threads' new files the wrong mode).
thread_local bool countingUmask = false;
thread_local int umaskCalls = 0;

}  // namespace

// Being defined in the test program, this takes the place of the C library's umask for calls
// resolved by the dynamic linker, and passes each call on so that the mask still works.
extern "C" mode_t umask(mode_t mask) noexcept {
    using Umask = mode_t (*)(mode_t);
    // RTLD_NEXT finds the definition after this one in the search order; a plain lookup could
    // return this function and recurse without end.
    static const auto next = reinterpret_cast<Umask>(dlsym(RTLD_NEXT, "umask"));
    // Counts only while the flag is up, so the test's own calls to umask do not show in the
    // result.
    if (countingUmask) {
        ++umaskCalls;
    }
    return next(mask);
}

namespace {

// Directory order is unspecified, so a caller that expects more than one name would have to sort
// them.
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
    // The mask can only be read by setting it, so 022 is set just to learn the old value, which is
    // put back at the end.
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        ::umask(mask);
        // Each round replaces the same file, so its mode must come from the current mask and not
        // from the file replaced: 022 gives 0644, 077 then gives 0600, and 002 gives 0664.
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
        // A core size of zero keeps the deliberate kill from leaving a core file.
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        // The child inherits ignored signals. Were SIGXFSZ ignored, the write would fail with an
        // error and the child would live on to clean up, which is not the crash wanted here.
        signal(SIGXFSZ, SIG_DFL);
        lumora::platform::writeFileAtomically(target, std::string(1 << 20, 'x'));
        // Reached only if the signal did not come, which the parent then reports. _exit keeps the
        // child from running the exit handlers it copied from the test program.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was expected to be cut short";
    // The killed child could not clean up after itself, so its unfinished data must not have had a
    // name in the folder.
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
    // Sets the access and modification times together. Without AT_SYMLINK_NOFOLLOW the call would
    // go to a link's target, which for the dangling link below does not exist.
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
        // The stream is closed before the entry is backdated; a later flush would make the
        // modification time new again.
        std::ofstream(folder.path() / entry.name) << "partial";
        backdateEntry(folder.path() / entry.name, std::chrono::seconds(entry.ageSeconds));
    }
    // A link of our naming is not a file of ours: it stays.
    std::filesystem::create_symlink("/nonexistent", folder.path() / "state.json.tmp-L1n2k3");
    backdateEntry(folder.path() / "state.json.tmp-L1n2k3", std::chrono::seconds(120));

    // This one write both makes the new file and does the clean-up that the loop below checks.
    ASSERT_TRUE(lumora::platform::writeFileAtomically(target, "new"));
    for (const auto& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(folder.path() / entry.name), entry.kept) << entry.name;
    }
    // is_symlink looks at the link itself, whereas exists would follow it to the missing target
    // and say false.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "state.json.tmp-L1n2k3"));
    EXPECT_TRUE(std::filesystem::exists(target));
}

// A link planted where one of our files belongs is left alone with a line on standard error: nothing
// is created or written through it, and the link itself stays where it is.
TEST(FilesInOurFolders, APlantedLinkIsNeitherFollowedNorReplaced) {
    struct Case {
        const char* what;
        const char* linkName;   // beside "settings.json"
        bool linkTargetExists;  // a dangling link would make a new file; a live one would be written
        std::function<bool(const std::filesystem::path&)> use;
    };
    const Case cases[] = {
        {"lock file", "settings.json.lock", false,
         [](const auto& file) { return lumora::platform::FileLock(file).locked(); }},
        {"lock file tried once", "settings.json.lock", false,
         [](const auto& file) {
             return lumora::platform::FileLock(file, lumora::platform::FileLock::Mode::tryOnce).locked();
         }},
        {"atomic write over a dangling link", "settings.json", false,
         [](const auto& file) { return lumora::platform::writeFileAtomically(file, "{}"); }},
        {"atomic write over a live link", "settings.json", true,
         [](const auto& file) { return lumora::platform::writeFileAtomically(file, "{}"); }},
    };
    for (const auto& row : cases) {
        TemporaryFolder folder;
        // The link points into a second folder, so anything created or changed there can only have
        // come through the link.
        TemporaryFolder outside;
        const auto victim = outside.path() / "victim";
        if (row.linkTargetExists) {
            std::ofstream(victim) << "theirs";
        }
        const auto link = folder.path() / row.linkName;
        std::filesystem::create_symlink(victim, link);
        // Starts as true, so the check for false also proves that the operation ran and reported
        // its failure.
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
        // Two lock objects in the same process exclude each other as well. This one must be gone
        // before the free lock is tried below.
        const FileLock held(file);
        ASSERT_TRUE(held.locked());
        const FileLock tried(file, FileLock::Mode::tryOnce);
        EXPECT_FALSE(tried.locked());
        EXPECT_TRUE(tried.heldElsewhere());
    }
    const FileLock free(file, FileLock::Mode::tryOnce);
    EXPECT_TRUE(free.locked());
    EXPECT_FALSE(free.heldElsewhere());

    // The parent folder is missing, so no lock file can be made: not locked, yet not held
    // elsewhere either, and a caller can tell this from a running rival.
    const FileLock unusable(folder.path() / "missing" / "x", FileLock::Mode::tryOnce);
    EXPECT_FALSE(unusable.locked());
    EXPECT_FALSE(unusable.heldElsewhere());
}

namespace {

// The entries of a folder whose names end in ".damaged".
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // extension() is the part from the last dot on, so whatever stands between the original
        // name and ".damaged" does not matter.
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
             // This reader is called with the lock already held; the other two rows are called
             // without one.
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
             // The merge reports only success or failure, so success is mapped to the state the
             // shared check expects; that the file was really kept aside is checked in the folder.
             return written ? platform::SharedFileState::keptAside : platform::SharedFileState::unusable;
         }},
    };
    // 2 GiB, 2147483648 bytes. The ull suffix matters: the same shift in a 32-bit int would
    // overflow.
    constexpr std::uintmax_t kPlanted = 2ull << 30;
    for (const auto& row : cases) {
        TemporaryFolder folder;
        const auto file = folder.path() / "state.json";
        std::ofstream(file) << "{";
        std::filesystem::resize_file(file, kPlanted);
        std::error_code error;
        // Has to come before the row's own reader, which moves the file away.
        EXPECT_FALSE(platform::readOwnFile(file, error)) << row.what;
        EXPECT_EQ(error, std::errc::file_too_large) << row.what;

        std::size_t handed = 0;
        std::vector<std::string> logged;
        const auto state = row.read(
            file,
            [&](const std::string& bytes) {
                // Adds up what the reader hands over for judging; the total must stay 0, as the
                // size alone condemns the file.
                handed += bytes.size();
                return false;
            },
            [&](const std::string& line) { logged.push_back(line); });
        EXPECT_EQ(state, platform::SharedFileState::keptAside) << row.what;
        EXPECT_EQ(handed, 0u) << row.what << ": the file was read";
        const auto aside = keptAside(folder.path());
        // Must stop the test on failure, since aside[0] is used next.
        ASSERT_EQ(aside.size(), 1u) << row.what;
        // The full size shows that the damaged file was kept whole, not cut short.
        EXPECT_EQ(std::filesystem::file_size(aside[0]), kPlanted) << row.what;
        ASSERT_FALSE(logged.empty()) << row.what;
        EXPECT_NE(logged[0].find("damaged state.json kept as"), std::string::npos) << logged[0];
    }
}

// Pipes and folders planted at the names of our files, their lock files and log files: nothing waits on
// them, nothing writes into them, and each is told from a file that is merely missing.
TEST(FilesInOurFolders, APlantedPipeOrFolderIsNeitherWaitedOnNorUsed) {
    namespace platform = lumora::platform;
    for (const bool pipe : {true, false}) {
        const char* what = pipe ? "pipe" : "folder";
        TemporaryFolder folder;
        const auto file = folder.path() / "state.json";
        const auto plant = [&](const std::filesystem::path& at) {
            if (pipe) {
                // Opening a pipe in the ordinary way waits for the other end, and none ever comes
                // here, so a reader that did so would hang the test.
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
        for (const auto mode : {platform::FileLock::Mode::wait, platform::FileLock::Mode::tryOnce}) {
            const platform::FileLock lock(file, mode);
            EXPECT_FALSE(lock.locked()) << what;
            EXPECT_FALSE(lock.heldElsewhere()) << what;
            EXPECT_EQ(lock.error(), std::errc::invalid_argument) << what;
        }
        // With the planted lock file gone, the merge can take its lock and gets as far as the
        // planted state file itself.
        std::filesystem::remove(folder.path() / "state.json.lock");
        std::vector<std::string> logged;
        EXPECT_FALSE(platform::mergeIntoSharedFile(
            file, platform::systemClock(), [](const std::string&) { return true; },
            [] { return std::string("{}"); }, [&](const std::string& line) { logged.push_back(line); }))
            << what;
        EXPECT_EQ(std::filesystem::is_fifo(file), pipe) << what << ": not written over";
        // A pipe or folder is not treated as a damaged file: it stays where it was planted.
        EXPECT_TRUE(keptAside(folder.path()).empty()) << what;
    }

    // Appending to a regular file: created when asked, appended after what it holds, not left
    // non-blocking.
    TemporaryFolder folder;
    const auto log = folder.path() / "LCX-Log-2.txt";
    std::error_code error;
    // With false, a missing file is not created, and the error differs from the invalid_argument
    // given for a pipe or folder.
    EXPECT_EQ(platform::openOwnFileForAppending(log, false, error), -1);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    // The first round creates the file and the second opens the existing one, so both lines
    // survive only if the open neither truncates nor starts at the beginning.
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
