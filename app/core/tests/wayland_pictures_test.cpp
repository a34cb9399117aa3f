// Pictures of the program in a GNOME Wayland session for a person to look at: lumora-center as
// Mutter's Wayland client (headless, two virtual monitors), in real mode on the emulated desk whose two
// monitors sit on the connectors GNOME names its virtual monitors by, so the pages show what this
// session's services can do: the Preset page's Rotation, the KVM page and the Multi Frame tab; and the
// glasses' welcome sheet of the simulated glasses. Each look in turn; the pictures go to
// LUMORA_TEST_ARTIFACTS/<look>/. Run by hand, never by CTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lumora/mutter_test_session.h"

using lumora::testing::MutterTestSession;

namespace {

struct Picture {
    std::string name;
    std::vector<std::string> arguments;  // after the program: what it shows
    bool emulatedDesk = true;            // real mode on the emulated desk, else simulated
};

std::filesystem::path artifacts() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    return folder && *folder ? folder : "wayland-pictures";
}

class WaylandPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(WaylandPictures, ThePagesInAGnomeSession) {
    if (!MutterTestSession::available()) GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
    const std::string look = GetParam();
    const auto folder = artifacts() / look;
    std::filesystem::create_directories(folder);
    const std::vector<Picture> pictures = {
        {"preset-rotation", {"--feature", "Tavrin"}},
        {"kvm", {"--feature", "Multiscreen"}},
        {"multi-frame", {"--feature", "Multiscreen", "--tab", "Multi Frame"}},
        {"glasses-welcome", {"--simulate", LUMORA_K7_DEFINITION, "--feature", "Kavo Veyra K7"}, false},
    };
    MutterTestSession session(std::chrono::seconds(120));
    ASSERT_TRUE(session.ready()) << "see " << session.mutterLog();
    for (const auto& picture : pictures) {
        const auto home = session.runtimeFolder() / ("home-" + picture.name);
        std::filesystem::create_directories(home / "config");
        std::filesystem::create_directories(home / "data");
        std::vector<std::string> argv;
        if (picture.emulatedDesk) {
            argv = {LUMORA_EMULATED_MACHINE, "run", (home / "machine").string(), LUMORA_GNOME_DESK};
        }
        argv.push_back(LUMORA_CENTER_PROGRAM);
        argv.insert(argv.end(), picture.arguments.begin(), picture.arguments.end());
        const auto file = folder / (picture.name + ".png");
        argv.insert(argv.end(), {"--look", look, "--screenshot", file.string()});
        const int status = session.run(argv, picture.name + ".log",
                                       {{"QT_QPA_PLATFORM", "wayland"},
                                        {"HOME", home.string()},
                                        {"XDG_CONFIG_HOME", (home / "config").string()},
                                        {"LUMORA_DATA_DIR", (home / "data").string()},
                                        {"BROWSER", "true"}},
                                       std::chrono::seconds(40));
        EXPECT_EQ(status, 0) << picture.name << ":\n" << session.readLog(picture.name + ".log");
        EXPECT_TRUE(std::filesystem::exists(file)) << picture.name;
        std::filesystem::copy_file(session.runtimeFolder() / (picture.name + ".log"), folder / (picture.name + ".log"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, WaylandPictures, ::testing::Values("velmor", "qor", "standard"));

}  // namespace
