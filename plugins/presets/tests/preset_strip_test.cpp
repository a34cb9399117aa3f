/*
 * Covers the strip of preset tiles: which tiles exist, which eight are in the window, which one is
 * selected and which images they use. Tiles are built by name from the line's preset list and the
 * shared visibility rows, so a test changes the rows and then builds the tiles again. The strip
 * state does not follow such a change by itself: the tile count is passed in, and clamp has to be
 * called after the set has shrunk.
 */
#include "model/preset_strip.h"

#include <gtest/gtest.h>

#include "model/capability_parser.h"
#include "model/pellora_context.h"
#include "model/picture_settings.h"

using namespace lumora::presets;
using lumora::sdk::ProductLine;

namespace {

// Makes the first `count` presets of a line's list visible (as the capability data would).
std::vector<PresetModeButtonModel> withVisible(TavoUIPresetVisible& rows, ProductLine line,
                                               std::size_t count) {
    // The rows are shared between the cases of a test, so what the last case made visible has to
    // be cleared first.
    rows.resetPresetVisibility();
    std::size_t shown = 0;
    for (const auto name : presetNamesForLine(line)) {
        if (shown == count) {
            break;
        }
        switch (line) {
            case ProductLine::Velmor:
                // The lookup returns the catalogue row itself, so writing through it changes what
                // visibleButtonModels reads.
                velmorPresetSetting(rows, name)->isVisible = true;
                break;
            case ProductLine::Gaming:
                gamingPresetSetting(rows, name)->isVisible = true;
                break;
            default:
                // A name without a catalogue row also ends up here. Its write reaches no catalogue
                // row, so it adds to shown without adding a tile: nine MainStream names give eight
                // tiles.
                lustrelPresetSetting(rows, name)->isVisible = true;
                break;
        }
        ++shown;
    }
    return visibleButtonModels(PresetLook::velmor, line, rows);
}

}  // namespace

// The window moves one tile per arrow click and never past the last full window of eight.
TEST(PresetStripTest, WindowAndArrowsFor22And10And8Presets) {
    TavoUIPresetVisible rows;
    const struct {
        ProductLine line;
        std::size_t visible;
        int rightClicks;
        std::size_t lastStart;
    } cases[] = {{ProductLine::Velmor, 22, 14, 14},
                 {ProductLine::Gaming, 10, 2, 2},
                 {ProductLine::MainStream, 9, 0, 0}};
    for (const auto& c : cases) {
        const auto models = withVisible(rows, c.line, c.visible);
        // MainStream's "Night Vision Goggles" has no catalogue entry: at most eight tiles.
        const std::size_t count = models.size();
        EXPECT_EQ(count, c.line == ProductLine::MainStream ? 8u : c.visible);
        PresetStripState strip;
        EXPECT_FALSE(strip.leftEnabled());
        EXPECT_EQ(strip.rightEnabled(count), c.rightClicks > 0);
        EXPECT_EQ(strip.end(count), std::min<std::size_t>(count, 8));
        // Three clicks more than the strip can move, to show that the start stops at the count
        // minus 8: 22 - 8 = 14 for Velmor, 10 - 8 = 2 for Gaming and 0 for eight tiles.
        for (int i = 0; i < c.rightClicks + 3; ++i) {
            strip.right(count);
        }
        EXPECT_EQ(strip.startIndex(), c.lastStart);
        EXPECT_EQ(strip.end(count), count);
        EXPECT_FALSE(strip.rightEnabled(count));
        EXPECT_EQ(strip.leftEnabled(), c.lastStart > 0);
        strip.left();
        // A left click at 0 must stay at 0, since an unsigned start would otherwise wrap to a huge
        // index.
        EXPECT_EQ(strip.startIndex(), c.lastStart > 0 ? c.lastStart - 1 : 0);
    }
}

// A shrinking visible set brings the window back to its last full position; the selection stays on
// its preset, wherever that preset now stands.
TEST(PresetStripTest, ShrinkingSetClampsTheStartAndKeepsTheSelectedPreset) {
    TavoUIPresetVisible rows;
    auto models = withVisible(rows, ProductLine::Velmor, 22);
    PresetStripState strip;
    for (int i = 0; i < 14; ++i) {
        strip.right(models.size());
    }
    // The selection is made by the preset's value and not by a position, so hiding other tiles
    // cannot move it to a neighbour.
    strip.select(rawValue(VelmorPreset::hdr));
    velmorPresetSetting(rows, "Native")->isVisible = false;
    velmorPresetSetting(rows, "sRGB")->isVisible = false;
    models = visibleButtonModels(PresetLook::velmor, ProductLine::Velmor, rows);
    // Two of the 22 tiles are gone, so the last full window starts at 20 - 8 = 12 and the old
    // start of 14 is pulled back.
    strip.clamp(models.size());
    EXPECT_EQ(strip.startIndex(), 12u);
    const auto hdr = std::find_if(models.begin(), models.end(),
                                  [](const PresetModeButtonModel& m) { return m.description == "HDR"; });
    ASSERT_NE(hdr, models.end());
    EXPECT_TRUE(strip.isSelected(*hdr));
    EXPECT_EQ(std::count_if(models.begin(), models.end(), [&](const auto& m) { return strip.isSelected(m); }),
              1);
    // With fewer than eight tiles the start has to be 0; a plain 5 - 8 would wrap in unsigned
    // arithmetic.
    strip.clamp(5);
    EXPECT_EQ(strip.startIndex(), 0u);
}

TEST(PresetStripTest, SelectionFromAReadingFollowsEachLinesValueForm) {
    TavoUIPresetVisible rows;
    auto velmor = withVisible(rows, ProductLine::Velmor, 22);
    PresetStripState strip;
    // The high byte 0x14 picks the tile; the low byte 0x01 is the sub-mode.
    strip.selectFromReading(velmor, 0x1401, ProductLine::Velmor);
    EXPECT_EQ(strip.selectedPreset(), 0x14u);
    strip.selectFromReading(velmor, 0x01FF, ProductLine::Velmor);
    EXPECT_EQ(strip.selectedPreset(), 0x01u);
    // Preset 0x01 is recognised with low byte FF but not with 00, so this reading clears the
    // selection made just before.
    strip.selectFromReading(velmor, 0x0100, ProductLine::Velmor);
    EXPECT_EQ(strip.selectedPreset(), std::nullopt);
    auto gaming = withVisible(rows, ProductLine::Gaming, 10);
    // Gaming readings are compared as a whole, so 3 is preset 3 without any shifting.
    strip.selectFromReading(gaming, 3, ProductLine::Gaming);
    EXPECT_EQ(strip.selectedPreset(), 3u);
    // A reading that matches no visible tile selects none.
    strip.selectFromReading(gaming, 11, ProductLine::Gaming);
    EXPECT_EQ(strip.selectedPreset(), std::nullopt);
}

TEST(PresetStripTest, ImageNameRows) {
    // In these rows the qor look has a hover image of its own, while the others repeat the normal
    // one. The disabled image is empty on Velmor monitors and for the velmor look. On Velmor the
    // sRGB image name gains a digit that depends on the look; on other lines it has none. A name
    // without images gives four empty strings, and so does the look other.
    const struct {
        PresetLook look;
        const char* name;
        ProductLine line;
        PresetImageNames expected;
    } cases[] = {
        {PresetLook::velmor,
         "sRGB",
         ProductLine::Velmor,
         {"Velmor_QTV/kavo_qnc_mode_icon_sRGB2_n", "Velmor_QTV/kavo_qnc_mode_icon_sRGB2_n",
          "Velmor_QTV/kavo_qnc_mode_icon_sRGB2_s", ""}},
        {PresetLook::qor,
         "sRGB",
         ProductLine::Velmor,
         {"Gaming_QTV/kavo_qnc_mode_icon_sRGB1_n", "Gaming_QTV/kavo_qnc_mode_icon_sRGB1_h",
          "Gaming_QTV/kavo_qnc_mode_icon_sRGB1_s", ""}},
        {PresetLook::standard,
         "sRGB",
         ProductLine::Velmor,
         {"STD_QTV/kavo_qnc_preset_mode_icon_sRGB1_n", "STD_QTV/kavo_qnc_preset_mode_icon_sRGB1_n",
          "STD_QTV/kavo_qnc_preset_mode_icon_sRGB1_s", ""}},
        {PresetLook::velmor,
         "sRGB",
         ProductLine::Gaming,
         {"Velmor_QTV/kavo_qnc_mode_icon_sRGB_n", "Velmor_QTV/kavo_qnc_mode_icon_sRGB_n",
          "Velmor_QTV/kavo_qnc_mode_icon_sRGB_s", ""}},
        {PresetLook::qor,
         "sRGB",
         ProductLine::Gaming,
         {"Gaming_QTV/kavo_qnc_mode_icon_sRGB_n", "Gaming_QTV/kavo_qnc_mode_icon_sRGB_h",
          "Gaming_QTV/kavo_qnc_mode_icon_sRGB_s", "Gaming_QTV/kavo_qnc_mode_icon_sRGB_d"}},
        {PresetLook::standard,
         "sRGB",
         ProductLine::Portable,
         {"STD_QTV/kavo_qnc_mode_icon_sRGB_n", "STD_QTV/kavo_qnc_mode_icon_sRGB_n",
          "STD_QTV/kavo_qnc_mode_icon_sRGB_s", "STD_QTV/kavo_qnc_mode_icon_sRGB_d"}},
        {PresetLook::standard,
         "HDR HLG DCI",
         ProductLine::Velmor,
         {"STD_QTV/kavo_qnc_mode_icon_HDR_HLG_ DCI_n", "STD_QTV/kavo_qnc_mode_icon_HDR_HLG_ DCI_n",
          "STD_QTV/kavo_qnc_mode_icon_HDR_HLG_ DCI_s", ""}},
        {PresetLook::standard,
         "Native",
         ProductLine::Velmor,
         {"STD_QTV/kavo_qnc_mode_icon_default_n", "STD_QTV/kavo_qnc_mode_icon_default_n",
          "STD_QTV/kavo_qnc_mode_icon_default_s", ""}},
        {PresetLook::qor,
         "Night View",
         ProductLine::MainStream,
         {"Gaming_QTV/kavo_qnc_mode_icon_NightView_n", "Gaming_QTV/kavo_qnc_mode_icon_NightView_h",
          "Gaming_QTV/kavo_qnc_mode_icon_NightView_s", "Gaming_QTV/kavo_qnc_mode_icon_NightView_d"}},
        {PresetLook::velmor, "Night Vision Goggles", ProductLine::MainStream, {"", "", "", ""}},
        {PresetLook::other, "Native", ProductLine::Velmor, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto names = presetImageNames(c.look, c.name, c.line);
        EXPECT_EQ(names.icon, c.expected.icon);
        EXPECT_EQ(names.hover, c.expected.hover);
        EXPECT_EQ(names.select, c.expected.select);
        EXPECT_EQ(names.disabled, c.expected.disabled);
    }
    // The look other has no preset images, but for the arrows it falls back to the Velmor ones.
    EXPECT_EQ(arrowImageNames(PresetLook::other).leftEnabled, "Velmor_VelmorArrowLeft_n");
    EXPECT_EQ(arrowImageNames(PresetLook::qor).rightDisabled, "QOR_QORArrowRight_d");
    const auto all = allStripImageNames();
    // The space before DCI is part of the image name and has to be kept, here as in the table
    // above.
    EXPECT_NE(std::find(all.begin(), all.end(), "STD_QTV/kavo_qnc_mode_icon_HDR_HLG_ DCI_n"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "STD_STDArrowLeft_d"), all.end());
}

TEST(PresetStripTest, LookupsShareTheCatalogueRowsAndUnknownNamesAreNeverVisible) {
    TavoUIPresetVisible rows;
    // Comparing the pointers shows that the lookup hands out the catalogue's own row and not a
    // copy.
    EXPECT_EQ(velmorPresetSetting(rows, "User Mode 3"), rows.row(VelmorPreset::userMode3));
    EXPECT_EQ(velmorPresetSetting(rows, "sRGB")->vcpCode, VelmorPreset::sRGB);
    EXPECT_EQ(portablePresetSetting(rows, "sRGB")->vcpCode, PortablePreset::sRGB);
    EXPECT_EQ(gamingPresetSetting(rows, "RTS/RPG")->vcpCode, GamingPreset::rtsrpg);
    // Names have to match exactly within the line's own set: User belongs to Portable, and
    // standard differs from Standard in its first letter. An unknown name still gives a row that
    // can be read, hidden and with the value none, so the caller does not meet a null pointer.
    for (const auto& unknown : {lustrelPresetSetting(rows, "Night Vision Goggles"),
                                lustrelPresetSetting(rows, "User"), lustrelPresetSetting(rows, "standard")}) {
        EXPECT_FALSE(unknown->isVisible);
        EXPECT_EQ(unknown->vcpCode, LustrelPreset::none);
        EXPECT_TRUE(unknown->isEnabled);
        EXPECT_FALSE(unknown->isHDREnabled);
    }
}

// A monitor of no known line shows the MainStream presets of the fixed visibility, none of them
// choosable, under the Portable names ("User" has no MainStream entry).
TEST(PresetStripTest, MonitorsOfNoLineShowEightDisabledTiles) {
    auto context = std::make_shared<PelloraContext>();
    TavoUIModeControlSettings settings(context);
    // Marks eight MainStream rows as visible and disabled. The strip for NONE is then filled from
    // those rows, as NONE has no presets of its own.
    settings.updateVisibilityDefault();
    const auto models = visibleButtonModels(PresetLook::velmor, ProductLine::NONE, context->presetRows());
    std::vector<std::string> names;
    for (const auto& m : models) {
        names.push_back(m.description);
        EXPECT_FALSE(m.isEnabled) << m.description;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Standard", "Reading", "Theater", "Scenery", "Game", "sRGB",
                                               "Darkroom", "Night View"}));
    // One name leads to different rows: sRGB is 0x05 on Velmor and 3 on Portable. The tile is
    // built although the Velmor row is not visible, and it stays enabled because the default
    // disabled the MainStream row and not this one.
    const auto velmor =
        makeButtonModel(PresetLook::velmor, "sRGB", ProductLine::Velmor, context->presetRows());
    EXPECT_EQ(velmor.vcpCode, 0x05u);
    EXPECT_TRUE(velmor.isEnabled);
    EXPECT_EQ(
        makeButtonModel(PresetLook::velmor, "sRGB", ProductLine::Portable, context->presetRows()).vcpCode,
        3u);
    EXPECT_TRUE(
        makeButtonModel(PresetLook::qor, "HDR", ProductLine::Velmor, context->presetRows()).isHDREnabled);
}
