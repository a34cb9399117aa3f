/*
 * Checks the settings model in three roles: taking over a monitor reading, enabling settings from
 * the mode rows, and showing settings and presets from the codes a monitor lists. The model works
 * on a PelloraContext that holds the mode rows, the preset catalogue and the current preset value,
 * so several tests prepare the context first or look at it afterwards. Taking over values and
 * enabling settings leave visibility alone. Tables of pointers to members let one loop body serve
 * many settings.
 */
#include "model/picture_settings.h"

#include <gtest/gtest.h>

#include "model/pellora_context.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::ProductLine;
using Model = TavoUIModeControlSettings;

namespace {

// The context is declared first because members are initialised in declaration order and the model
// takes it in its constructor.
struct ModelFixture {
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
    Model model{context};
};

// The third field marks the value as read. A default vcpStatusValue leaves it false, which is how
// the tests below represent a failed read.
vcpStatusValue readValue(double current, double max) { return {current, max, true}; }

TEST(PictureSettingsTest, NewModelIsHiddenDisabledAndZeroWithTheTableMaxima) {
    ModelFixture f;
    const struct {
        lumora::sdk::Published<SettingValue> Model::*setting;
        double max;
        std::uint32_t code;
    } rows[] = {
        {&Model::presetMode, 0, 0xE3},
        {&Model::sharpness, 10, 0x87},
        {&Model::glidara, 5, 0xE0},
        {&Model::brightness, 100, 0x10},
        {&Model::colorTemp, 5, 0x14},
        {&Model::gamma, 5, 0x72},
        {&Model::backlight, 10, 0x6B},
        {&Model::inputRange, 4, 0xE4},
        {&Model::umbrex, 4, 0xE5},
        {&Model::inputAutoRotation, 0, 0xAA},
        {&Model::blackLevelSignal, 10, 0xF2},
        {&Model::offsetB, 100, 0x70},
    };
    for (const auto& row : rows) {
        const SettingValue& value = f.model.*row.setting;
        EXPECT_EQ(value.maxValue, row.max) << row.code;
        EXPECT_EQ(value.vcpCode, row.code);
        EXPECT_FALSE(value.isVisible);
        EXPECT_FALSE(value.isEnable);
        EXPECT_EQ(value.curValue, 0);
    }
    EXPECT_EQ(f.model.dnlr.get().vcpCode, 2u);
    EXPECT_FALSE(f.model.dnlr.get().isVisible);
    EXPECT_EQ(f.model.gammaTitle.get(), TitleSetting{});
    EXPECT_FALSE(f.model.velmorHDR_isVisible.get());
}

TEST(PictureSettingsTest, UpdateValuesCopiesReadFieldsAndKeepsTheRest) {
    ModelFixture f;
    // Seeds two fields that a reading does not carry, to tell an update of single fields from one
    // that replaces the whole setting.
    modify(f.model.brightness, [](SettingValue& v) {
        v.tempValue = 7;
        v.isVisible = true;
    });
    vcpParameterValue reading;
    reading.brightness = readValue(50, 100);
    reading.presetMode = readValue(5, 10);
    reading.dnlr = true;
    reading.dnlrWasRead = true;
    int notifications = 0;
    auto connection = f.model.brightness.observe([&](const SettingValue&) { ++notifications; });
    f.model.updateValues(reading);
    const auto& brightness = f.model.brightness.get();
    EXPECT_EQ(brightness.curValue, 50);
    EXPECT_EQ(brightness.lastValue, 50);
    EXPECT_EQ(brightness.maxValue, 100);
    EXPECT_EQ(brightness.tempValue, 7);
    EXPECT_TRUE(brightness.isVisible);
    // Asks that observers are told, not how often.
    EXPECT_GT(notifications, 0);
    EXPECT_EQ(f.model.presetMode.get().curValue, 5);
    EXPECT_EQ(f.model.presetMode.get().maxValue, 0);  // the preset's maximum is never copied
    // Brightness has its lastValue follow to 50; the preset keeps 0 there and passes its value on
    // to the context.
    EXPECT_EQ(f.model.presetMode.get().lastValue, 0);
    EXPECT_EQ(f.context->currentPresetValue(), 5);
    EXPECT_TRUE(f.model.dnlr.get().curClicked);
    EXPECT_TRUE(f.model.dnlr.get().lastClicked);
}

// A failed read is not a monitor that said 0 of 0: the field keeps what it showed.
TEST(PictureSettingsTest, UpdateValuesLeavesFieldsWhoseReadFailed) {
    ModelFixture f;
    vcpParameterValue first;
    first.gamma = readValue(3, 5);
    first.presetMode = readValue(4, 10);
    first.dnlr = true;
    first.dnlrWasRead = true;
    f.model.updateValues(first);

    vcpParameterValue failed;  // nothing was read
    // Brightness alone is marked as read, so one update has to take its 20 and pass over the rest.
    // Copying blindly would turn gamma from 3 of 5 into 0 of 0 and the context's preset from 4
    // into 0.
    failed.brightness = readValue(20, 100);
    f.model.updateValues(failed);
    EXPECT_EQ(f.model.gamma.get().curValue, 3);
    EXPECT_EQ(f.model.gamma.get().maxValue, 5);
    EXPECT_EQ(f.model.gamma.get().lastValue, 3);
    EXPECT_EQ(f.model.presetMode.get().curValue, 4);
    EXPECT_EQ(f.context->currentPresetValue(), 4);
    EXPECT_TRUE(f.model.dnlr.get().curClicked);
    EXPECT_EQ(f.model.brightness.get().curValue, 20);
}

// Builds a mode row with all twenty-one flags set alike. They are listed by hand, so a flag added
// to the struct keeps its default until it is added here too.
UIModeControlAbleByConfig row(std::uint32_t index, bool all) {
    UIModeControlAbleByConfig r;
    r.modeIndex = index;
    for (bool* flag : {&r.sharpness,
                       &r.glidara,
                       &r.blueLightFilter,
                       &r.brightness,
                       &r.contrast,
                       &r.saturation,
                       &r.hue,
                       &r.gainR,
                       &r.gainG,
                       &r.gainB,
                       &r.offsetR,
                       &r.offsetG,
                       &r.offsetB,
                       &r.blackLevelSignal,
                       &r.colorTemp,
                       &r.gamma,
                       &r.backlight,
                       &r.inputRange,
                       &r.umbrex,
                       &r.inputAutoRotation,
                       &r.dnlr}) {
        *flag = all;
    }
    return r;
}

TEST(PictureSettingsTest, UpdateEnableStateTakesTheFirstRowOfTheLinesMode) {
    ModelFixture f;
    // Mode 4 is listed twice with opposite flags, so the enabled settings below prove that the
    // first match wins.
    f.context->setModeRows(ProductLine::Gaming, {row(1, false), row(4, true), row(4, false)});
    f.model.updateEnableState(nullptr, 4, ProductLine::Gaming);
    EXPECT_TRUE(f.model.brightness.get().isEnable);
    EXPECT_TRUE(f.model.gainR.get().isEnable);
    EXPECT_TRUE(f.model.inputAutoRotation.get().isEnable);
    EXPECT_TRUE(f.model.dnlr.get().isEnable);
    // The row helper has no flag for the preset mode, and it stays disabled. Enabling brightness
    // does not make it visible either.
    EXPECT_FALSE(f.model.presetMode.get().isEnable);
    EXPECT_FALSE(f.model.brightness.get().isVisible);
    // The row of mode 1 is all false: a row also switches off what an earlier mode enabled.
    f.model.updateEnableState(nullptr, 1, ProductLine::Gaming);
    EXPECT_FALSE(f.model.gainR.get().isEnable);
}

TEST(PictureSettingsTest, MainStreamGainsKeepTheirStateOtherLinesFollowTheRow) {
    ModelFixture f;
    // Both lines get the same row, so a difference below comes from the line and not from the
    // data.
    for (const auto line : {ProductLine::MainStream, ProductLine::Gaming}) {
        f.context->setModeRows(line, {row(3, true)});
    }
    f.model.updateEnableState(nullptr, 3, ProductLine::MainStream);
    EXPECT_FALSE(f.model.gainR.get().isEnable);
    EXPECT_FALSE(f.model.gainB.get().isEnable);
    EXPECT_TRUE(f.model.brightness.get().isEnable);
    f.model.updateEnableState(nullptr, 3, ProductLine::Gaming);
    EXPECT_TRUE(f.model.gainG.get().isEnable);
}

TEST(PictureSettingsTest, AModeWithoutARowOfTheLineLogsAndChangesNothing) {
    ModelFixture f;
    f.context->setModeRows(ProductLine::Gaming, {row(0x10, true)});
    RecordingLogger logger;
    f.model.updateEnableState(&logger, 0x10, ProductLine::Velmor);  // another line's rows are never used
    // The message prints the mode in decimal, so 0x10 appears as 16.
    EXPECT_EQ(logger.messages(), std::vector<std::string>{"[Pellora]Invalid modeIndex: 16"});
    EXPECT_EQ(logger.lines()[0].level, lumora::sdk::LoggerLevel::Error);
    EXPECT_FALSE(f.model.brightness.get().isEnable);
}

// Which settings each line shows for a listed code ("S" shown, "H" hidden, "-" unchanged), with
// every setting first made visible so that hiding shows.
TEST(VisibilityTest, CodeTablePerLine) {
    struct Row {
        const char* code;
        lumora::sdk::Published<SettingValue> Model::*setting;
        const char* cells;  // Velmor, MainStream, Portable, Gaming
    };
    const Row rows[] = {
        {"87", &Model::sharpness, "SHHH"},
        {"E0", &Model::glidara, "SSSS"},
        {"E6", &Model::blueLightFilter, "SSSS"},
        {"10", &Model::brightness, "SSSS"},
        {"12", &Model::contrast, "SSSS"},
        {"8A", &Model::saturation, "SSSS"},
        {"90", &Model::hue, "SSSS"},
        {"16", &Model::gainR, "SSSS"},
        {"18", &Model::gainG, "SSSS"},
        {"1A", &Model::gainB, "SSSS"},
        {"6C", &Model::offsetR, "S---"},
        {"6E", &Model::offsetG, "S---"},
        {"70", &Model::offsetB, "S---"},
        {"F2", &Model::blackLevelSignal, "S---"},
        {"14", &Model::colorTemp, "SSSS"},
        {"72", &Model::gamma, "SSSS"},
        {"6B", &Model::backlight, "S---"},
        {"E4", &Model::inputRange, "S---"},
        {"E5", &Model::umbrex, "---S"},
        {"AA", &Model::inputAutoRotation, "S-S-"},
    };
    // Same order as the cells strings, because the column number indexes both.
    const ProductLine lines[] = {ProductLine::Velmor, ProductLine::MainStream, ProductLine::Portable,
                                 ProductLine::Gaming};
    for (const auto& r : rows) {
        for (int column = 0; column < 4; ++column) {
            // One starting state is not enough: a setting that starts visible passes S even if
            // nothing happens, and one that starts hidden passes H the same way. Running both
            // tells an untouched setting from one that was set.
            for (const bool before : {false, true}) {
                ModelFixture f;
                modify(f.model.*r.setting, [before](SettingValue& v) { v.isVisible = before; });
                // The value list is empty because for these codes being listed is enough.
                f.model.updateVisibility(lines[column], {{r.code, {}}});
                const bool expected = r.cells[column] == 'S' ? true : r.cells[column] == 'H' ? false : before;
                EXPECT_EQ((f.model.*r.setting).get().isVisible, expected) << r.code << " column " << column;
            }
        }
    }
}

TEST(VisibilityTest, PresetListsShowExactlyTheListedPresetsOfTheLine) {
    ModelFixture f;
    auto& presets = f.context->presetRows();
    EXPECT_EQ(presets.rowCount(), 52u);
    // Six listed values light up just four rows, so a value that stands for no preset of the line
    // is passed over.
    f.model.updateVisibilityVelmor({{"E3", {"01", "05", "1F", "20", "0a", "FF"}}});
    std::size_t visible = 0;
    for (const auto& r : presets.rows<VelmorPreset>()) {
        visible += r->isVisible;
    }
    EXPECT_EQ(visible, 4u);
    EXPECT_TRUE(presets.row(VelmorPreset::displayP3)->isVisible);
    EXPECT_TRUE(presets.row(VelmorPreset::mModelP3)->isVisible);

    // A second Velmor monitor that lists neither P3 preset hides them again; "DC" means nothing there.
    f.model.updateVisibilityVelmor({{"E3", {"01"}}, {"DC", {"05"}}});
    EXPECT_FALSE(presets.row(VelmorPreset::displayP3)->isVisible);
    EXPECT_FALSE(presets.row(VelmorPreset::sRGB)->isVisible);
    EXPECT_TRUE(presets.row(VelmorPreset::standard)->isVisible);

    // Gaming takes its presets from DC and passes over E3, so the Velmor preset 01 is hidden again
    // although its code and value are listed.
    f.model.updateVisibilityGaming({{"DC", {"0A", "09"}}, {"E3", {"01"}}});
    EXPECT_TRUE(presets.row(GamingPreset::sRGBCalibration)->isVisible);
    EXPECT_TRUE(presets.row(GamingPreset::nightVision)->isVisible);
    EXPECT_FALSE(presets.row(VelmorPreset::standard)->isVisible);

    // One number can mean different presets: 09 is the user preset on Portable and must not show
    // the Lustrel preset that also has raw value 9.
    f.model.updateVisibilityPortable({{"DC", {"09"}}});
    EXPECT_TRUE(presets.row(PortablePreset::user)->isVisible);
    EXPECT_FALSE(presets.row(LustrelPreset::nightVisionGoggles)->isVisible);
    // An empty list still hides what the last monitor showed, so visibility is rebuilt here and
    // not added to.
    f.model.updateVisibilityMainStream({});
    EXPECT_FALSE(presets.row(PortablePreset::user)->isVisible);
}

TEST(VisibilityTest, DynamicContrastIsShownByBitOneOfAnFDValue) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"01", "02"}, true}, {{"01"}, false}, {{"04"}, false},   {{""}, false},   {{"1FF"}, false},
        {{"FF"}, true},       {{"03"}, true},  {{"0x02"}, false}, {{"+06"}, true}, {{"0a"}, true},
    };
    // Values are read as hexadecimal text, and one with bit 1 set is enough: 01 together with 02
    // shows the setting. 0a is 1010 in binary and passes in lower case, 04 (0100) does not. A
    // leading plus is accepted, an 0x prefix is not, and 1FF is refused although its bit 1 is set.
    for (const auto& [values, expected] : cases) {
        for (const auto line : {ProductLine::MainStream, ProductLine::Portable, ProductLine::Gaming}) {
            ModelFixture f;
            f.model.updateVisibility(line, {{"FD", values}});
            EXPECT_EQ(f.model.dnlr.get().isVisible, expected) << values.front();
        }
    }
    ModelFixture velmor;
    // Velmor passes over FD, even with a value that shows the setting on the other three lines.
    velmor.model.updateVisibilityVelmor({{"FD", {"02"}}});
    EXPECT_FALSE(velmor.model.dnlr.get().isVisible);
}

TEST(VisibilityTest, DefaultShowsElevenSettingsAndEightDisabledPresetsOverWhatWasThere) {
    ModelFixture f;
    auto& presets = f.context->presetRows();
    // Set beforehand to show that the default leaves other lines' presets as they were, where the
    // Gaming and MainStream updates above clear them.
    presets.row(GamingPreset::fps)->isVisible = true;
    // LightBar gets the fixed default, which does not look at the listed codes: E5 shows umbrex on
    // Gaming but does nothing here.
    f.model.updateVisibility(ProductLine::LightBar, {{"E5", {}}});
    for (auto setting :
         {&Model::sharpness, &Model::glidara, &Model::blueLightFilter, &Model::brightness, &Model::contrast,
          &Model::saturation, &Model::hue, &Model::gainR, &Model::gainG, &Model::gainB, &Model::colorTemp}) {
        EXPECT_TRUE((f.model.*setting).get().isVisible);
    }
    EXPECT_FALSE(f.model.umbrex.get().isVisible);
    EXPECT_FALSE(f.model.gamma.get().isVisible);
    for (const auto& r : presets.rows<LustrelPreset>()) {
        // The goggles row is the odd one out: hidden but left enabled, while the eight offered
        // rows are visible and disabled.
        const bool offered = r->vcpCode != LustrelPreset::nightVisionGoggles;
        EXPECT_EQ(r->isVisible, offered);
        EXPECT_EQ(r->isEnabled, !offered);
    }
    EXPECT_TRUE(presets.row(GamingPreset::fps)->isVisible);
}

TEST(VisibilityTest, LowerCaseCodesMatchNothing) {
    ModelFixture f;
    // Codes are compared as exact text, so e0 is not E0, while 10 has no letters to differ in.
    // Values are treated more loosely, as 0a under FD shows above.
    f.model.updateVisibilityMainStream({{"e0", {}}, {"10", {}}, {"DC", {"0a"}}});
    EXPECT_FALSE(f.model.glidara.get().isVisible);
    EXPECT_TRUE(f.model.brightness.get().isVisible);
}

TEST(PresetCatalogueTest, ConversionsAndRows) {
    EXPECT_EQ(presetFromRaw<VelmorPreset>(0x14), VelmorPreset::hdr);
    EXPECT_FALSE(presetFromRaw<VelmorPreset>(0x15));
    EXPECT_FALSE(presetFromRaw<VelmorPreset>(0));
    EXPECT_EQ(presetFromRaw<HDRSubMode>(0), HDRSubMode::hdrPQOptimized);
    EXPECT_EQ(presetFromRaw<GamingPreset>(255), GamingPreset::none);
    EXPECT_EQ(presetFromRaw<LustrelPreset>(9), LustrelPreset::nightVisionGoggles);
    EXPECT_EQ(presetFromRaw<PortablePreset>(9), PortablePreset::user);
    // A Velmor reading packs two values: 0x0F01 shifted right by 8 gives the preset 0x0F, and its
    // low byte gives the sub-mode 1.
    EXPECT_EQ(presetFromRaw<VelmorPreset>(0x0F01 >> 8), VelmorPreset::hdrPQDCI);
    EXPECT_EQ(presetFromRaw<HDRSubMode>(0x0F01 & 0xFF), HDRSubMode::hdrPQClip);
    EXPECT_EQ(presetLabel(GamingPreset::rtsrpg), "RTS/RPG");
    EXPECT_EQ(presetLabel(VelmorPreset::standard), "Native");

    TavoUIPresetVisible rows;
    int hdr = 0;
    for (const auto& r : rows.rows<VelmorPreset>()) {
        hdr += r->isHDREnabled;
        EXPECT_TRUE(r->isEnabled);
        EXPECT_FALSE(r->isVisible);
    }
    EXPECT_EQ(hdr, 6);
    // The value none has no row, so row() can return null and its result needs a check wherever
    // the preset may be none.
    EXPECT_EQ(rows.row(VelmorPreset::none), nullptr);
}

}  // namespace
