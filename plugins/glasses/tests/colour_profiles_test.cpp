/*
 * Checks the rules that turn a display number, an image mode or a factory profile into a colour
 * profile change, and what happens when a piece is missing. The reset tests run ColourProfiles
 * against a simulated colour service: a device entry names the display, the service holds its
 * profiles, and success shows as a custom profile stored under the display's key. Calls report
 * success even when nothing could be changed, so the tests read the service's change count and the
 * debug log to tell the outcomes apart.
 */
#include "model/colour_profiles.h"

#include <gtest/gtest.h>

#include "lumora/testing/recording_logger.h"

using namespace lumora;
using namespace lumora::veyra;

// The largest accepted number is 4294967295, the top of 32 unsigned bits; one more gives no value
// instead of wrapping to 0. A sign needs digits after it, and a minus passes only in front of
// zero.
TEST(ColourProfiles, DisplayNumbersParseStrictly) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> number;
    } cases[] = {
        {"7", 7u},
        {"+5", 5u},
        {"-0", 0u},
        {"4294967295", 4294967295u},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"-3", std::nullopt},
        {"4294967296", std::nullopt},
        {"+", std::nullopt},
        {" 7", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDisplayNumber(c.text), c.number) << '"' << c.text << '"';
    }
}

TEST(ColourProfiles, ProfileByImageModeAndEyeCareLevel) {
    EXPECT_FALSE(profileNameForImageMode(0, 1.0));
    EXPECT_EQ(profileNameForImageMode(1, 1.0), "KAVO_MovieMode");
    EXPECT_EQ(profileNameForImageMode(2, 1.0), "KAVO_OfficeMode");
    EXPECT_EQ(profileNameForImageMode(3, 1.0), "KAVO_GameMode");
    EXPECT_EQ(profileNameForImageMode(4, 1.0), "KAVO_EyeCare_Lv2");
    EXPECT_EQ(profileNameForImageMode(4, 2.0), "KAVO_EyeCare_Lv3");
    EXPECT_EQ(profileNameForImageMode(4, 4.0), "KAVO_EyeCare_Lv5");
    // A whole eye-care level n selects the name ending in n + 1, so 4.0 gives Lv5. The fractional
    // 2.5 is not rounded to a neighbour but falls back to Lv2, the same profile as level 1.
    EXPECT_EQ(profileNameForImageMode(4, 2.5), "KAVO_EyeCare_Lv2");
    EXPECT_FALSE(profileNameForImageMode(5, 1.0));
}

namespace {

class ResetTest : public ::testing::Test {
protected:
    // Runs after the default member initialisers, so device already exists here although it is
    // declared last. The text "+3" must parse to 3 to match the number used by addDisplay.
    ResetTest() {
        device->deviceInformation()["DisplayId"] = "+3";
        info.hasFactoryProfiles = true;
        info.defaultProfileId = "p1";
        info.factoryProfiles["p1"] = {"file:///factory.icc"};
    }
    // Called by the tests after they have edited info, so that the display is registered with
    // those edits.
    void addDisplay() { service.addDisplay(3, "U3", info); }

    platform::SimulatedColorProfiles service;
    platform::ColorDeviceInfo info;
    std::shared_ptr<lumora::testing::RecordingLogger> logger =
        std::make_shared<lumora::testing::RecordingLogger>();
    // Declared after service and logger because members are built in declaration order and this
    // one takes both.
    ColourProfiles profiles{service, nullptr, logger};
    sdk::LumoraDevicePtr device = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
};

}  // namespace

TEST_F(ResetTest, TheFactoryProfileComesBack) {
    addDisplay();
    EXPECT_TRUE(profiles.resetToFactoryProfile(device));
    EXPECT_EQ(
        service.customProfiles("U3"),
        (std::map<std::string, std::string>{{platform::kDeviceDefaultProfileId, "file:///factory.icc"}}));
}

TEST_F(ResetTest, TheBuiltInDisplayIsSkipped) {
    info.builtIn = true;
    addDisplay();
    EXPECT_TRUE(profiles.resetToFactoryProfile(device));
    EXPECT_EQ(service.changeCount(), 0);
}

TEST_F(ResetTest, MissingPiecesChangeNothingAndLeaveADebugLine) {
    info.factoryProfiles["p1"].profileUrl.reset();
    addDisplay();
    EXPECT_TRUE(profiles.resetToFactoryProfile(device));
    device->deviceInformation()["DisplayId"] = "12a";
    EXPECT_TRUE(profiles.resetToFactoryProfile(device));
    EXPECT_TRUE(profiles.resetToFactoryProfile(nullptr));
    EXPECT_TRUE(profiles.applyColorProfile(device, "KAVO_MovieMode"));  // no bundle: no resource
    EXPECT_EQ(service.changeCount(), 0);
    // Four calls lead to three lines, so not each of them logs one of its own.
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Debug).size(), 3u);
}

TEST_F(ResetTest, ARefusedChangeStillReportsSuccessAndIsLogged) {
    addDisplay();
    service.setRefuseChanges(true);
    EXPECT_TRUE(profiles.resetToFactoryProfile(device));
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Debug),
              std::vector<std::string>{"VeyraUserInterfacePlugin;Colour profile: the reset was refused"});
}
