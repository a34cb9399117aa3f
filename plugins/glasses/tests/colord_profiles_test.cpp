// The glasses' colour profiles through colord on a system bus of the test's own: the Display Settings
// page's steps, read back from colord with colormgr.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "lumora/colord_test_bus.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/linux/colord_color_profiles.h"
#include "lumora/platform/serial_queue.h"
#include "model/colour_profiles.h"
#include "model/image_mode.h"
#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

namespace fs = std::filesystem;
using lumora::testing::ColordTestBus;

constexpr std::uint32_t kGlassesDisplay = 42;

std::vector<std::uint8_t> glassesEdid() {
    platform::EdidFacts facts;
    facts.pnpId = "KVO";
    facts.productId = 0x4b37;
    facts.serialNumber = 1234;
    facts.week = 10;
    facts.year = 2025;
    facts.name = "Veyra K7";
    facts.serialText = "K7SN0001";
    return platform::makeEdid(facts);
}

// The value of a "Key: value" line of colormgr's answer; empty when it has none.
std::string fieldOf(const std::string& answer, const std::string& key) {
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            const auto value = line.find_first_not_of(' ', key.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

class ColordProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ColordTestBus::colordDaemon().empty()) << "colord is not installed (scripts/setup)";
        ASSERT_TRUE(colord_.ready()) << "the test's system bus did not start";
        const char* maker = std::getenv("LUMORA_VEYRA_MAKE_PROFILES");
        ASSERT_TRUE(maker) << "LUMORA_VEYRA_MAKE_PROFILES is not set";
        fs::create_directories(resources_);
        int status = -1;
        ColordTestBus::run({maker, resources_.string()}, &status);
        ASSERT_EQ(status, 0) << "the glasses' profiles were not made";
    }

    // The display as the desktop's colour plug-in registers it: the EDID's texts and digest and the
    // connector's name, for as long as the "desktop" keeps its connection.
    std::string registerAsDesktop(const std::map<std::string, std::string>& extra = {}) {
        desktop_ = sdbus::createSystemBusConnection();
        std::map<std::string, std::string> properties{
            {"Kind", "display"},          {"Mode", "physical"},
            {"Colorspace", "rgb"},        {"Vendor", "Kavo"},
            {"Model", "Veyra K7"},        {"Serial", "K7SN0001"},
            {"XRANDR_name", "DP-1"},      {"OutputEdidMd5", platform::md5Hex(edid_)},
            {"OutputPriority", "primary"}};
        properties.insert(extra.begin(), extra.end());
        sdbus::ObjectPath path;
        sdbus::createProxy(*desktop_, "org.freedesktop.ColorManager", "/org/freedesktop/ColorManager")
            ->callMethod("CreateDevice")
            .onInterface("org.freedesktop.ColorManager")
            .withArguments(std::string("xrandr-Kavo-Veyra K7-K7SN0001"), std::string("temp"), properties)
            .storeResultsTo(path);
        return path;
    }

    // A profile file handed to colord on the desktop's connection.
    std::string importAsDesktop(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        sdbus::ObjectPath path;
        sdbus::createProxy(*desktop_, "org.freedesktop.ColorManager", "/org/freedesktop/ColorManager")
            ->callMethod("CreateProfileWithFd")
            .onInterface("org.freedesktop.ColorManager")
            .withArguments(std::string("icc-edid-test"), std::string("temp"),
                           sdbus::UnixFd(fd, sdbus::adopt_fd),
                           std::map<std::string, std::string>{{"Filename", file.string()}})
            .storeResultsTo(path);
        return path;
    }

    // The desktop's colour plug-in adds a display's EDID profile "soft".
    void addSoftAsDesktop(const std::string& device, const std::string& profile) {
        sdbus::createProxy(*desktop_, "org.freedesktop.ColorManager", device)
            ->callMethod("AddProfile")
            .onInterface("org.freedesktop.ColorManager.Device")
            .withArguments(std::string("soft"), sdbus::ObjectPath(profile));
    }

    // The files of the device's profiles, the default first, as colord tells them.
    std::vector<std::string> profileFiles(const std::string& device) const {
        const auto profiles = sdbus::createProxy(*desktop_, "org.freedesktop.ColorManager", device)
                                  ->getProperty("Profiles")
                                  .onInterface("org.freedesktop.ColorManager.Device")
                                  .get<std::vector<sdbus::ObjectPath>>();
        std::vector<std::string> files;
        for (const auto& profile : profiles) {
            files.push_back(sdbus::createProxy(*desktop_, "org.freedesktop.ColorManager", profile)
                                ->getProperty("Filename")
                                .onInterface("org.freedesktop.ColorManager.Profile")
                                .get<std::string>());
        }
        return files;
    }

    // The file of the device's default profile, as colord tells it.
    static std::string defaultProfileFile(const std::string& device) {
        return fieldOf(ColordTestBus::run({"colormgr", "device-get-default-profile", device}), "Filename");
    }
    std::string resource(const std::string& name) const { return (resources_ / (name + ".icm")).string(); }

    sdk::LumoraDevicePtr glasses() const {
        auto device = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
        device->deviceInformation()["DisplayId"] = std::to_string(kGlassesDisplay);
        return device;
    }

    ColordTestBus colord_;
    fs::path resources_ = colord_.folder() / "resources";
    std::vector<std::uint8_t> edid_ = glassesEdid();
    platform::MemorySystemLog log_;
    platform::ColordColorProfiles service_{
        [edid = edid_](std::uint32_t number) -> std::optional<platform::ColorDisplay> {
            if (number != kGlassesDisplay) return std::nullopt;
            return platform::ColorDisplay{edid, "DP-1", false};
        },
        log_};
    std::unique_ptr<sdbus::IConnection> desktop_;
};

TEST_F(ColordProfilesTest, ThePagesChoicesBecomeTheDesktopDevicesDefaultInTurn) {
    const std::string device = registerAsDesktop();
    testing::PagesFixture pages;
    auto queue = std::make_shared<platform::SerialQueue>("colour");
    ColourProfiles profiles(service_, std::make_shared<sdk::Bundle>(resources_), nullptr, queue);
    ImageModeController page(pages.settings, pages.channel, &profiles, glasses());

    // The page does not wait for colord: with the profile queue held up, the choice is stored and its
    // brightness sent all the same.
    std::promise<void> release;
    queue->post([held = release.get_future().share()] { held.wait(); });
    page.select(VeyraImageMode::movie);
    EXPECT_EQ(pages.settings.intValue(GlassesKey::selectedImageModeIndex), 1);
    EXPECT_EQ(pages.messagesOf("SetBrightness").size(), 1u);
    release.set_value();
    queue->drain();
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));

    // Two changes in a row: the last one is the default.
    page.select(VeyraImageMode::eyecare);
    page.setEyecareLevel(3.0);
    queue->drain();
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_EyeCare_Lv4"));
    // And back to one colord already knows.
    page.select(VeyraImageMode::movie);
    queue->drain();
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(ColordProfilesTest, AStandardChoiceGoesBackToTheProfileMadeFromTheEdid) {
    const std::string device = registerAsDesktop();
    // The desktop's profile of the display, made from its EDID, marked so in its metadata and added
    // "soft", as the desktop's colour plug-in does.
    const fs::path factory = colord_.folder() / "edid-factory.icc";
    fs::copy_file(resource("KAVO_OfficeMode"), factory);
    int status = -1;
    ColordTestBus::run({"cd-fix-profile", factory.string(), "md-add", "DATA_source", "edid"}, &status);
    ASSERT_EQ(status, 0);
    addSoftAsDesktop(device, importAsDesktop(factory));
    ASSERT_EQ(defaultProfileFile(device), factory.string());

    ColourProfiles profiles(service_, std::make_shared<sdk::Bundle>(resources_), nullptr);
    profiles.applyImageMode(glasses(), 3, 1.0);
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_GameMode"));
    profiles.applyImageMode(glasses(), 1, 1.0);
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    profiles.applyImageMode(glasses(), 0, 1.0);
    EXPECT_EQ(profileFiles(device), (std::vector<std::string>{factory.string()}))
        << "the EDID profile is the default, and ours have left the device";
    // And a mode again after that.
    profiles.applyImageMode(glasses(), 1, 1.0);
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(ColordProfilesTest, TheChosenModesProfileOutlivesTheProgram) {
    const std::string device = registerAsDesktop();
    {
        // The program's own connection to colord, ended with it.
        platform::MemorySystemLog log;
        platform::ColordColorProfiles run(
            [edid = edid_](std::uint32_t) {
                return platform::ColorDisplay{edid, "DP-1", false};
            },
            log);
        ColourProfiles profiles(run, std::make_shared<sdk::Bundle>(resources_), nullptr);
        profiles.applyImageMode(glasses(), 1, 1.0);
        ASSERT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    }
    // colord takes away what a connection made "temp" once the connection has gone; a round trip to
    // colord after the end has let it see that.
    ColordTestBus::run({"colormgr", "get-devices"});
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    EXPECT_EQ(
        fieldOf(ColordTestBus::run({"colormgr", "find-profile-by-filename", resource("KAVO_MovieMode")}),
                "Scope"),
        "normal");
    // The next run finds it and goes on from there.
    ColourProfiles profiles(service_, std::make_shared<sdk::Bundle>(resources_), nullptr);
    profiles.applyImageMode(glasses(), 1, 1.0);
    EXPECT_EQ(defaultProfileFile(device), resource("KAVO_MovieMode"));
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(ColordProfilesTest, WithoutTheDesktopsDeviceOneIsMadeForTheSession) {
    ColourProfiles profiles(service_, std::make_shared<sdk::Bundle>(resources_), nullptr);
    profiles.applyColorProfile(glasses(), "KAVO_GameMode");
    const std::string made = fieldOf(
        ColordTestBus::run({"colormgr", "find-device-by-property", "OutputEdidMd5", platform::md5Hex(edid_)}),
        "Object Path");
    ASSERT_FALSE(made.empty());
    const std::string answer =
        ColordTestBus::run({"colormgr", "find-device-by-property", "OutputEdidMd5", platform::md5Hex(edid_)});
    EXPECT_EQ(fieldOf(answer, "Scope"), "temp");
    EXPECT_EQ(fieldOf(answer, "Model"), "Veyra K7");
    EXPECT_EQ(defaultProfileFile(made), resource("KAVO_GameMode"));
    // The second step finds the device made by the first.
    profiles.applyColorProfile(glasses(), "KAVO_OfficeMode");
    EXPECT_EQ(defaultProfileFile(made), resource("KAVO_OfficeMode"));
}

TEST_F(ColordProfilesTest, OnlyAnAbsoluteFileUrlOfADisplayProfileIsHandedOver) {
    const std::string device = registerAsDesktop();
    ASSERT_EQ(service_.displayUuid(kGlassesDisplay), device);
    const fs::path text = colord_.folder() / "notes.icm";
    std::ofstream(text) << std::string(200, 'x');
    const fs::path link = colord_.folder() / "link.icm";
    fs::create_symlink(resource("KAVO_MovieMode"), link);
    const std::string cases[] = {
        "file://" + text.string(),  // not a profile
        "file://" + link.string(),  // a link where the file belongs
        "file://" + (resources_ / ".." / "resources" / "KAVO_MovieMode.icm").string(),  // not normal
        "file://relative/KAVO_MovieMode.icm",                                           // not absolute
        "http://example.invalid/KAVO_MovieMode.icm",                                    // not a file
        "file://" + colord_.folder().string() + "/missing.icm",                         // no such file
    };
    for (const auto& url : cases) {
        EXPECT_FALSE(service_.setCustomProfiles(platform::kDisplayDeviceClass, device,
                                                {{platform::kDeviceDefaultProfileId, url}}))
            << url;
    }
    EXPECT_EQ(defaultProfileFile(device), "");
    // A path colord was not given for a device is never called.
    EXPECT_FALSE(service_.setCustomProfiles(
        platform::kDisplayDeviceClass, "/org/freedesktop/ColorManager",
        {{platform::kDeviceDefaultProfileId, "file://" + resource("KAVO_MovieMode")}}));
    EXPECT_FALSE(service_.deviceInfo(platform::kDisplayDeviceClass, "/org/freedesktop/DBus"));
}

TEST(ColordMd5, DigestsMatchTheReferenceValues) {
    const auto digest = [](const std::string& text) {
        return platform::md5Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_EQ(digest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(digest("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

// Without colord, on a bus without it or with no system bus at all: the log says so once, and the
// page's choices are stored and sent as ever.
TEST(ColordMissing, TheLogSaysSoOnceAndThePageGoesOn) {
    for (const bool withBus : {true, false}) {
        std::unique_ptr<ColordTestBus> bus;
        if (withBus) {
            bus = std::make_unique<ColordTestBus>(false);
            ASSERT_TRUE(bus->ready());
        } else {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-no-bus", 1);
        }
        platform::MemorySystemLog log;
        platform::ColordColorProfiles service(
            [](std::uint32_t) {
                return platform::ColorDisplay{glassesEdid(), "DP-1", false};
            },
            log);
        testing::PagesFixture pages;
        ColourProfiles profiles(service, nullptr, nullptr);
        auto device = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
        device->deviceInformation()["DisplayId"] = "7";
        ImageModeController page(pages.settings, pages.channel, &profiles, device);
        page.select(VeyraImageMode::standard);
        page.select(VeyraImageMode::standard);
        EXPECT_EQ(pages.messagesOf("SetBrightness").size(), 2u);
        ASSERT_EQ(log.entries().size(), 1u) << (withBus ? "bus without colord" : "no bus");
        EXPECT_NE(log.entries()[0].message.find("colord does not answer"), std::string::npos);
        if (!withBus) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace lumora::veyra
