#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lumora/platform/paths.h"

using lumora::platform::Paths;
using lumora::platform::TemporaryFolder;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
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
