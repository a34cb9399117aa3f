#include "model/settings_push.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "model/layout_presets.h"
#include "model/wire_format.h"
#include "plugin_fixture.h"

using namespace lumora;
using namespace lumora::veyra;
using lumora::veyra::testing::Message;

namespace {

// Adds one display with a factory profile to the plugin fixture, so that a push has something to
// apply a colour profile to and a factory profile to go back to.
class SettingsPushTest : public ::testing::Test, public lumora::veyra::testing::PluginFixture {
protected:
    SettingsPushTest() {
        platform::ColorDeviceInfo info;
        info.hasFactoryProfiles = true;
        info.defaultProfileId = "factory";
        info.factoryProfiles["factory"] = {"file:///factory.icc"};
        profiles.addDisplay(7, "UUID-7", info);
    }

    // Builds a new ColourProfiles each time, so a bundle assigned in the middle of a test is used
    // from the next push on. The display profiles belong to the fixture and carry over between
    // pushes.
    std::vector<Message> push() {
        bus->clear();
        ColourProfiles colour(profiles, bundle, logger);
        pushSettings(settings, channel, colour, glasses(), logger);
        return bus->messages();
    }

    // Runs a full push, with its effect on the display profiles, and returns the parameter of the
    // first message with this method. An empty optional means the message was not sent, which
    // differs from one sent with an empty parameter.
    std::optional<std::string> sent(const std::string& method) {
        for (const auto& [m, p] : push()) {
            if (m == method) {
                return p;
            }
        }
        return std::nullopt;
    }

    // Stays null, meaning no bundled profiles, until a test opens one.
    sdk::BundlePtr bundle;
};

}  // namespace

TEST_F(SettingsPushTest, DefaultsGoOutInTheFixedOrder) {
    // The vectors are compared element by element, so an extra, missing or reordered message fails
    // too.
    EXPECT_EQ(push(), (std::vector<Message>{{"SetDistance", "2.5"},
                                            {"SetIPD", "63.5"},
                                            {"SetCursorFollow", "0"},
                                            {"SetVantrel", "0"},
                                            {"SetLowPowerMode", "0"},
                                            {"SetLayout", std::string(workLayoutPreset)},
                                            {"SetBrightness", "5"}}));
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Debug).front(),
              "VeyraUserInterfacePlugin;initVeyraParameters");
}

TEST_F(SettingsPushTest, StoredValuesAndTheirWireForms) {
    settings.setDouble(GlassesKey::viewingDistance, 3.0);
    // The wire form has one decimal, so 60.04 goes out as 60.0.
    settings.setDouble(GlassesKey::ipdValue, 60.04);
    settings.setBool(GlassesKey::isCursorFollow, true);
    settings.setBool(GlassesKey::isVantrel, true);
    settings.setBool(GlassesKey::isLightweightMode, true);
    // Clone mode sends no layout, which is why six messages are expected below and not seven.
    settings.setLayoutMode(LayoutMode::cloneMode);
    // With image mode 3 the brightness comes from the game mode setting, and 7.9 is cut to 7, not
    // rounded to 8.
    settings.setInt(GlassesKey::selectedImageModeIndex, 3);
    settings.setDouble(GlassesKey::gameModeBrightness, 7.9);
    EXPECT_EQ(push(), (std::vector<Message>{{"SetDistance", "3.0"},
                                            {"SetIPD", "60.0"},
                                            {"SetCursorFollow", "1"},
                                            {"SetVantrel", "1"},
                                            {"SetLowPowerMode", "1"},
                                            {"SetBrightness", "7"}}));
}

TEST_F(SettingsPushTest, DistancesOutsideTheirSlidersGoOutAsTheDefaults) {
    struct Case {
        // The rows mix huge, negative and infinite values with ones just past a limit, such as
        // 10.1 for the distance and 19.9 for the IPD. Each is replaced by the default, not clamped
        // to the nearest end.
        double distance, ipd;
    } cases[] = {{2e300, 1e300}, {-5, -5}, {10.1, 100.1}, {std::numeric_limits<double>::infinity(), 19.9}};
    for (const Case& c : cases) {
        settings.setDouble(GlassesKey::viewingDistance, c.distance);
        settings.setDouble(GlassesKey::ipdValue, c.ipd);
        EXPECT_EQ(sent("SetDistance"), "2.5") << c.distance;
        EXPECT_EQ(sent("SetIPD"), "63.5") << c.ipd;
    }
}

TEST_F(SettingsPushTest, LayoutByMode) {
    settings.setLayoutMode(LayoutMode::gameMode);
    settings.setInt(GlassesKey::gameModeVirtualScreenRatio, 219);  // no preset: read as 32:9
    EXPECT_EQ(sent("SetLayout"), std::string(gameLayoutPreset32x9));
    settings.setInt(GlassesKey::gameModeVirtualScreenRatio, 489);
    EXPECT_EQ(sent("SetLayout"), std::string(gameLayoutPreset48x9));
    settings.setLayoutMode(LayoutMode::unlimitedMode);
    EXPECT_EQ(sent("SetLayout"), std::string(unlimitedLayoutPreset));
    settings.setLayoutMode(LayoutMode::customMode1);
    EXPECT_EQ(sent("SetLayout"), "") << "an empty custom layout is still sent";
    // The custom layout text is passed on as stored: even text that is not JSON goes out
    // unchanged.
    settings.setString(GlassesKey::customerLayout2JsonString, "[not json");
    settings.setLayoutMode(LayoutMode::customMode2);
    EXPECT_EQ(sent("SetLayout"), "[not json");
    settings.setLayoutMode(LayoutMode::extendMode);
    EXPECT_FALSE(sent("SetLayout"));
    settings.setInt(GlassesKey::selectedLayoutMode, 9);  // no mode: the default, work mode
    EXPECT_EQ(sent("SetLayout"), std::string(workLayoutPreset));
}

TEST_F(SettingsPushTest, ImageModeChoosesBrightnessAndProfile) {
    auto dir = std::filesystem::temp_directory_path() / "veyra-push-profiles";
    std::filesystem::create_directories(dir);
    // Only the names matter for the choice of profile; the content is a placeholder.
    for (const char* name : {"KAVO_EyeCare_Lv2", "KAVO_MovieMode"}) {
        std::ofstream(dir / (std::string(name) + ".icm")) << "icc";
    }
    // The bundle must be opened before the next push, because push() hands it to ColourProfiles.
    bundle = sdk::Bundle::open(dir);

    // Image mode 4 uses the eye care settings: level 2.5 selects the Lv2 file, and the brightness
    // of -0.5 goes out as 0.
    settings.setInt(GlassesKey::selectedImageModeIndex, 4);
    settings.setDouble(GlassesKey::eyecareLevel, 2.5);
    settings.setDouble(GlassesKey::eyecareModeBrightness, -0.5);
    EXPECT_EQ(sent("SetBrightness"), "0");
    EXPECT_EQ(profiles.customProfiles("UUID-7")->at(platform::kDeviceDefaultProfileId),
              "file://" + (dir / "KAVO_EyeCare_Lv2.icm").string());

    // Image mode 0 puts the factory profile back in place of the eye care one.
    settings.setInt(GlassesKey::selectedImageModeIndex, 0);
    push();
    EXPECT_EQ(profiles.customProfiles("UUID-7")->at(platform::kDeviceDefaultProfileId),
              "file:///factory.icc");

    settings.setInt(GlassesKey::selectedImageModeIndex, 9);
    // Taken before the push inside sent(), so an equal count afterwards shows that an unknown
    // image mode leaves the display alone as well as the brightness.
    const int changes = profiles.changeCount();
    EXPECT_FALSE(sent("SetBrightness"));
    EXPECT_EQ(profiles.changeCount(), changes);
    std::filesystem::remove_all(dir);
}

TEST_F(SettingsPushTest, NoDeviceSendsNothing) {
    bus->clear();
    ColourProfiles colour(profiles, nullptr, logger);
    pushSettings(settings, channel, colour, nullptr, logger);
    EXPECT_TRUE(bus->messages().empty());
}

// The decimal form rounds while the brightness form drops the fraction: 63.46 gives 63.5 and 63. A
// small negative such as -0.04 must come out as 0.0, without a minus sign.
TEST(WireFormat, DecimalsAndBrightness) {
    const struct {
        double value;
        const char* decimal;
        const char* brightness;
    } cases[] = {
        {3.0, "3.0", "3"},   {2.5, "2.5", "2"},   {63.46, "63.5", "63"}, {7.9, "7.9", "7"},
        {-0.5, "-0.5", "0"}, {-0.04, "0.0", "0"}, {10.0, "10.0", "10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wireDecimal(c.value), c.decimal) << c.value;
        EXPECT_EQ(wireBrightness(c.value), c.brightness) << c.value;
    }
    // None of these fits a 64-bit integer: 9.3e18 is just above the largest, about 9.22e18. They
    // give the default 5, whereas a small negative such as -0.5 gives 0.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 9.3e18}) {
        EXPECT_EQ(wireBrightness(bad), "5") << bad;
    }
}

TEST(GlassesSettingsTable, DefaultsKeysAndObservation) {
    auto queue = std::make_shared<platform::ManualQueue>();
    platform::MemoryUserDefaults store;
    GlassesSettings settings(store, queue);
    EXPECT_STREQ(keyName(GlassesKey::customerLayout1JsonString), "customerLayout1JsonString");
    EXPECT_EQ(settings.layoutMode(), LayoutMode::workMode);
    EXPECT_EQ(settings.doubleValue(GlassesKey::viewingDistance), 2.5);
    // Read from the store by its plain key, not through the settings object, to show that the
    // default is registered there.
    EXPECT_EQ(store.doubleValue("ipdValue"), 63.5) << "every reader of the store sees the default";
    EXPECT_EQ(settings.gameRatio(), 329);
    EXPECT_TRUE(settings.boolValue(GlassesKey::veyraFirstLaunch));

    int seen = 0;
    auto connection = settings.observe(GlassesKey::ipdValue, [&] { ++seen; });
    store.setDouble("ipdValue", 61.0);  // another writer of the same store
    // The observer runs from the queue, so the count changes only once the queue has been drained.
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);
    connection.disconnect();
    // After the disconnect a further write must leave the count at 1, even with the queue drained
    // again.
    settings.setDouble(GlassesKey::ipdValue, 62.0);
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);
}
