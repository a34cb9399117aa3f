#include "lumora/platform/paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
