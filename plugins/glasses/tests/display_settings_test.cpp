/*
 * Checks how the image mode page turns stored settings into a colour profile and a brightness
 * message, and how slider positions become values. A test writes keys into the settings, calls
 * page() to build the controller over them, acts on it, and then compares three traces: the
 * settings, the profile changes noted by the fake colour service, and the messages on the
 * recording bus. The controller is built on first use and can be dropped and rebuilt, which makes
 * the next page() start from the keys as they then stand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>

#include "model/image_mode.h"
#include "model/wire_format.h"
#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;

// A colour service with the glasses' display (number 3) that notes, for every profile change, what
// the store and the channel held at that moment, so a test sees the order of the three steps.
class OrderRecordingProfiles final : public platform::ColorProfileService {
public:
    struct Change {
        std::string url;
        std::int64_t storedIndex;
        std::size_t messagesBefore;
    };
    // Both arguments are kept as references, so the settings and the bus must outlive this
    // service, and each profile change is compared with their live state.
    OrderRecordingProfiles(const GlassesSettings& settings, const testing::RecordingBus& bus)
        : settings_(settings), bus_(bus) {}

    // The number 3 has to agree with the "DisplayId" text the fixture gives its device; if one
    // changes without the other, the profile expectations below are no longer met.
    std::optional<std::string> displayUuid(std::uint32_t displayNumber) const override {
        return displayNumber == 3 ? std::optional<std::string>("U3") : std::nullopt;
    }
    std::optional<platform::ColorDeviceInfo> deviceInfo(const std::string&,
                                                        const std::string&) const override {
        platform::ColorDeviceInfo info;
        info.hasFactoryProfiles = true;
        info.defaultProfileId = "p1";
        info.factoryProfiles["p1"] = {"file:///factory.icc"};
        return info;
    }
    bool setCustomProfiles(const std::string&, const std::string&,
                           const std::map<std::string, std::string>& profiles) override {
        // The index and the message count are copied during the call; read after select() has
        // returned, they would show the final state and the order would be lost. at() throws when
        // the map lacks the default profile id, so such a change is not recorded.
        changes.push_back({profiles.at(platform::kDeviceDefaultProfileId),
                           settings_.intValue(GlassesKey::selectedImageModeIndex), bus_.messages().size()});
        return true;
    }
    // The file names of the profiles set, in order ("factory.icc" for the reset).
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& change : changes)
            found.push_back(std::filesystem::path(change.url).filename().string());
        return found;
    }

    std::vector<Change> changes;

private:
    const GlassesSettings& settings_;
    const testing::RecordingBus& bus_;
};

// A bundle folder holding the profiles named (empty files serve: only their paths are set).
class ProfileBundle {
public:
    // The process id, the tag and the test name keep the folders apart: test processes may run
    // side by side, and one test holds a second bundle, tagged "none", next to the fixture's
    // "all".
    ProfileBundle(const std::string& tag, std::initializer_list<const char*> names)
        : root_(std::filesystem::temp_directory_path() /
                ("veyra-profiles-" + std::to_string(::getpid()) + "-" + tag + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(root_);
        // The unnamed stream creates the file and closes it again at the end of the statement.
        for (const char* name : names) std::ofstream(root_ / (std::string(name) + ".icm"));
    }
    // The folder goes with this object, so a ProfileBundle has to outlive the ColourProfiles that
    // looks for files in it.
    ~ProfileBundle() { std::filesystem::remove_all(root_); }
    sdk::BundlePtr bundle() const { return std::make_shared<sdk::Bundle>(root_); }

private:
    std::filesystem::path root_;
};

class DisplaySettingsTest : public ::testing::Test {
protected:
    // Builds the controller on the first call, so a test can write settings before the page reads
    // them. After controller.reset() the next call builds a new one over the same settings, as
    // reopening the page would.
    ImageModeController& page() {
        if (!controller) {
            controller =
                std::make_unique<ImageModeController>(fixture.settings, fixture.channel, &profiles, device);
        }
        return *controller;
    }
    std::vector<Message> brightnessMessages() const { return fixture.messagesOf("SetBrightness"); }

    // The order of these members matters. The service refers to the fixture's settings and bus,
    // and the profiles refer to the service and the bundle, so each must be built after what it
    // uses. The controller comes last and is therefore destroyed first, while all it refers to
    // still exists.
    testing::PagesFixture fixture;
    OrderRecordingProfiles service{fixture.settings, *fixture.bus};
    ProfileBundle resources{"all",
                            {"KAVO_MovieMode", "KAVO_OfficeMode", "KAVO_GameMode", "KAVO_EyeCare_Lv2",
                             "KAVO_EyeCare_Lv3", "KAVO_EyeCare_Lv4", "KAVO_EyeCare_Lv5"}};
    ColourProfiles profiles{service, resources.bundle(), nullptr};
    sdk::LumoraDevicePtr device = [] {
        auto glasses = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
        // The display number is held as text here, while displayUuid() receives it as a number.
        glasses->deviceInformation()["DisplayId"] = "3";
        return glasses;
    }();
    std::unique_ptr<ImageModeController> controller;
};

TEST_F(DisplaySettingsTest, FirstRunSelectsStandardWithEverySliderInTheMiddle) {
    EXPECT_EQ(page().selectedMode(), VeyraImageMode::standard);
    for (const auto mode : kImageModes) EXPECT_EQ(page().brightness(mode), 5.0);
    EXPECT_EQ(page().eyecareLevel(), 1.0);
    // Runs whatever was queued while the page was built; without it a delayed message would go
    // unseen and the two checks below would pass too early.
    fixture.queue->runUntilIdle();
    EXPECT_TRUE(fixture.messages().empty());  // showing the page sends nothing
    EXPECT_TRUE(service.changes.empty());
}

TEST_F(DisplaySettingsTest, SelectingStoresThenPutsTheProfileOnThenSendsTheBrightness) {
    struct Case {
        VeyraImageMode mode;
        GlassesKey brightnessKey;
        double brightness;
        double level;
        const char* profile;
        const char* sent;
    };
    // Each brightness differs from the default of 5, so a page that ignored the stored value would
    // fail. The eye care row shows that the file number is one above the level: level 3 selects
    // KAVO_EyeCare_Lv4. Standard has no file of its own and is expected to restore the factory
    // profile.
    const Case cases[] = {
        {VeyraImageMode::movie, GlassesKey::movieModeBrightness, 7, 1, "KAVO_MovieMode.icm", "7"},
        {VeyraImageMode::office, GlassesKey::officeModeBrightness, 2, 1, "KAVO_OfficeMode.icm", "2"},
        {VeyraImageMode::game, GlassesKey::gameModeBrightness, 10, 1, "KAVO_GameMode.icm", "10"},
        {VeyraImageMode::eyecare, GlassesKey::eyecareModeBrightness, 4, 3, "KAVO_EyeCare_Lv4.icm", "4"},
        {VeyraImageMode::standard, GlassesKey::standardModeBrightness, 9, 1, "factory.icc", "9"},
    };
    for (const auto& c : cases) {
        fixture.settings.setDouble(c.brightnessKey, c.brightness);
        fixture.settings.setDouble(GlassesKey::eyecareLevel, c.level);
        // The previous round's page is dropped after the new values are written, so the page built
        // below starts from them.
        controller.reset();
        service.changes.clear();
        // Counted after the old page is gone, so anything it sent in answer to the writes above is
        // not taken for a result of select().
        const std::size_t before = fixture.messages().size();
        page().select(c.mode);

        EXPECT_EQ(fixture.settings.intValue(GlassesKey::selectedImageModeIndex), rawValue(c.mode));
        ASSERT_EQ(service.changes.size(), 1u) << c.profile;
        EXPECT_EQ(service.names().front(), c.profile);
        EXPECT_EQ(service.changes.front().storedIndex, rawValue(c.mode)) << "stored before the profile";
        // The count noted inside setCustomProfiles() must still be the old one. Together with the
        // one extra message checked below, this proves that the brightness went out after the
        // profile.
        EXPECT_EQ(service.changes.front().messagesBefore, before) << "the profile before the message";
        ASSERT_EQ(fixture.messages().size(), before + 1);
        EXPECT_EQ(fixture.messages().back(), (Message{"SetBrightness", c.sent}));
        EXPECT_EQ(page().selectedMode(), c.mode);
    }
    // The mode already selected runs the same steps again.
    page().select(VeyraImageMode::standard);
    // The list was last cleared in the standard round of the loop, so it holds that round's change
    // and this one.
    EXPECT_EQ(service.changes.size(), 2u);
    EXPECT_EQ(brightnessMessages().back(), (Message{"SetBrightness", "9"}));
}

// The two paths treat an inexact level differently: select() must put some profile on and falls
// back to Lv2, while setEyecareLevel() stores the number and leaves the profile as it is.
TEST_F(DisplaySettingsTest, ALevelBetweenTheStepsSelectsLevelTwoAndALevelChangeAppliesOnlyExactLevels) {
    fixture.settings.setDouble(GlassesKey::eyecareLevel, 2.5);
    page().select(VeyraImageMode::eyecare);
    EXPECT_EQ(service.names(), std::vector<std::string>{"KAVO_EyeCare_Lv2.icm"});
    const std::size_t sent = fixture.messages().size();

    page().setEyecareLevel(3);
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::eyecareLevel), 3.0);
    EXPECT_EQ(service.names().back(), "KAVO_EyeCare_Lv4.icm");
    page().setEyecareLevel(3);  // released at the current value
    page().setEyecareLevel(1);
    EXPECT_EQ(service.names().back(), "KAVO_EyeCare_Lv2.icm");
    page().setEyecareLevel(3.5);  // no slider sets it; another writer might
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::eyecareLevel), 3.5);
    // Lv2 from select(), Lv4 for level 3 and Lv2 for level 1 make three. The repeated 3 and the
    // 3.5 therefore changed no profile.
    EXPECT_EQ(service.names().size(), 3u);
    EXPECT_EQ(fixture.messages().size(), sent) << "a level change sends nothing";
}

TEST_F(DisplaySettingsTest, AStoredIndexThatNamesNoModeSelectsNoCard) {
    // The highest mode index is 4, eye care, so 5 is the first value past the end; 7 and -1 lie
    // further out on either side. A bad index must give no selection, not a neighbouring mode.
    for (const std::int64_t index : {7, -1, 5}) {
        fixture.settings.setInt(GlassesKey::selectedImageModeIndex, index);
        controller.reset();
        EXPECT_EQ(page().selectedMode(), std::nullopt) << index;
    }
    EXPECT_EQ(veyraImageMode(4), VeyraImageMode::eyecare);
    page().select(VeyraImageMode::game);
    EXPECT_EQ(page().selectedMode(), VeyraImageMode::game);
}

TEST_F(DisplaySettingsTest, AMissingProfileStillStoresAndSends) {
    ProfileBundle empty{"none", {}};
    ColourProfiles without{service, empty.bundle(), nullptr};
    ImageModeController bare(fixture.settings, fixture.channel, &without, device);
    bare.select(VeyraImageMode::movie);
    // 1 is the stored index of the movie mode; it is written although the profile file cannot be
    // found.
    EXPECT_EQ(fixture.settings.intValue(GlassesKey::selectedImageModeIndex), 1);
    EXPECT_TRUE(service.changes.empty());
    EXPECT_EQ(brightnessMessages(), (std::vector<Message>{{"SetBrightness", "5"}}));
    // Nor does a page without a colour service or without a device fail to send.
    ImageModeController noProfiles(fixture.settings, fixture.channel, nullptr, device);
    noProfiles.select(VeyraImageMode::game);
    ImageModeController noDevice(fixture.settings, fixture.channel, &profiles, nullptr);
    noDevice.select(VeyraImageMode::eyecare);
    // One message from each of the three controllers. They share the settings and are alive
    // together, so this also shows that a selection on one does not make the others send.
    EXPECT_EQ(brightnessMessages().size(), 3u);
    EXPECT_TRUE(service.changes.empty());
}

TEST_F(DisplaySettingsTest, StoredNumbersThatAreNotFiniteReadAsTheirDefaults) {
    // A NaN equals nothing, itself included, and an infinity passes a plain lower or upper bound
    // check, so each kind is tried by itself.
    for (const double damaged :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        fixture.settings.setDouble(GlassesKey::gameModeBrightness, damaged);
        fixture.settings.setDouble(GlassesKey::eyecareLevel, damaged);
        controller.reset();
        EXPECT_EQ(page().brightness(VeyraImageMode::game), 5.0) << damaged;
        EXPECT_EQ(page().eyecareLevel(), 1.0) << damaged;
        page().select(VeyraImageMode::game);
        EXPECT_EQ(brightnessMessages().back(), (Message{"SetBrightness", "5"})) << damaged;
    }
    // Choosing the value shown over a damaged one changes nothing; another value is stored.
    page().setBrightness(VeyraImageMode::game, 5);
    // The loop ended with minus infinity in the store, and it is still there. The new value was
    // compared with the 5 being shown, not with the stored number; a write would have left 5.0
    // here.
    EXPECT_TRUE(std::isinf(fixture.settings.doubleValue(GlassesKey::gameModeBrightness)));
    page().setBrightness(VeyraImageMode::game, 6);
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::gameModeBrightness), 6.0);
}

TEST_F(DisplaySettingsTest, ABrightnessChangeIsSentAtOnceWithItsConsoleLine) {
    page().select(VeyraImageMode::movie);
    service.changes.clear();
    ::testing::internal::CaptureStdout();
    // The second 8 equals the value already set, so four calls give three console lines and three
    // messages.
    for (const double value : {6.0, 7.0, 8.0, 8.0}) page().setBrightness(VeyraImageMode::movie, value);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Brightness changed to: 6\nBrightness changed to: 7\nBrightness changed to: 8\n");
    EXPECT_EQ(
        brightnessMessages(),
        (std::vector<Message>{
            {"SetBrightness", "5"}, {"SetBrightness", "6"}, {"SetBrightness", "7"}, {"SetBrightness", "8"}}));
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::movieModeBrightness), 8.0);
    EXPECT_TRUE(service.changes.empty()) << "the profile is not touched";

    // Another writer of the key while the page is shown: shown and sent once.
    int changes = 0;
    const auto connection = page().observe([&changes] { ++changes; });
    fixture.settings.setDouble(GlassesKey::movieModeBrightness, 3);
    fixture.queue->runUntilIdle();
    EXPECT_EQ(page().brightness(VeyraImageMode::movie), 3.0);
    EXPECT_EQ(brightnessMessages().back(), (Message{"SetBrightness", "3"}));
    // The 5 sent by select(), then 6, 7 and 8, and now the 3 that came in through the settings.
    EXPECT_EQ(brightnessMessages().size(), 5u);
    EXPECT_EQ(changes, 1);
}

TEST_F(DisplaySettingsTest, IconsFollowTheirOwnLookRule) {
    const ImageModeModel& movie = imageModeModel(VeyraImageMode::movie);
    EXPECT_STREQ(imageModeIcon(movie, sdk::ThemeKey::velmorTheme), "velmor/image_mode_movie_mode");
    EXPECT_STREQ(imageModeIcon(movie, sdk::ThemeKey::qorTheme), "qor/image_mode_movie_mode");
    EXPECT_STREQ(imageModeIcon(movie, sdk::ThemeKey::standardTheme), "kavo/image_mode_movie_mode");
    // A theme outside the two with their own folders falls back to the kavo icons, so a new theme
    // still gets an icon.
    EXPECT_STREQ(imageModeIcon(movie, sdk::ThemeKey("darkTheme")), "kavo/image_mode_movie_mode");
    EXPECT_STREQ(imageModeModel(VeyraImageMode::office).title, "Work");
    EXPECT_TRUE(imageModeModel(VeyraImageMode::eyecare).supportBlueLightFilter);
    EXPECT_FALSE(imageModeModel(VeyraImageMode::game).supportBlueLightFilter);
}

// A position is clamped to the track, scaled to the range and rounded to a whole step. On a track
// 394 wide with the range 1 to 10, x = 197 gives 1 + 0.5 * 9 = 5.5 and rounds up to 6, while x =
// 180 gives about 5.11 and becomes 5. Positions -30 and 500 end at 1 and 10.
TEST(ImageModeSliderMappingTest, ClicksSetWholeStepsInsideTheRange) {
    struct Case {
        const SliderRange& range;
        double x;
        double expected;
    };
    const SliderRange& brightness = ImageModeController::kBrightnessRange;
    const SliderRange& filter = ImageModeController::kFilterRange;
    const Case cases[] = {
        {brightness, 0, 1},   {brightness, 394, 10}, {brightness, 197, 6}, {brightness, 180, 5},
        {brightness, -30, 1}, {brightness, 500, 10}, {filter, 131, 2},     {filter, 394, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sliderValueAt(c.x, 394, c.range), c.expected) << "x = " << c.x;
    }
    const auto marks = stepMarkPositions(394, filter);
    ASSERT_EQ(marks.size(), 4u);
    const double expected[] = {0, 131.3, 262.7, 394};
    // Four marks leave three equal gaps of 394 / 3 = 131.33. The expected numbers are rounded to
    // one decimal, hence the tolerance of 0.05.
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], expected[i], 0.05);
}

TEST(ImageModeSliderMappingTest, BrightnessTextsKeepWesternDigitsUnderAnArabicLocale) {
    // The name is copied into a string because a later setlocale() call may overwrite the buffer
    // it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "ar_EG.UTF-8") == nullptr) {
        GTEST_SKIP() << "the ar_EG.UTF-8 locale is not installed";
    }
    const std::locale previousGlobal = std::locale::global(std::locale(""));
    EXPECT_EQ(wireBrightness(7), "7");
    EXPECT_EQ(wireBrightness(10), "10");
    EXPECT_EQ(wholeValueText(7), "7");
    EXPECT_EQ(wholeValueText(10), "10");
    // The order matters: setting a named global C++ locale also sets the C locale, so the C locale
    // is restored last. Both belong to the whole process and would otherwise carry over into later
    // tests.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace lumora::veyra
