/*
 * These tests check preset tiles from the inside out: first the pure functions that turn hex text
 * and flags into a colour, a state and a look, then the painted button, then the strip that
 * scrolls and selects tiles. Painted results are judged by reading pixels from rendered images,
 * which are also saved as artifacts. The strip tests run against a simulated monitor: a click
 * queues work, and draining the queue performs the write and brings the selection up to date.
 * Theme rows and settings are shared through the page context, so a fixture prepares them before
 * it builds its strip.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "lumora/testing/recording_main_app_service.h"
#include "model/picture_settings.h"
#include "model/preset_change.h"
#include "pages/preset_mode_button.h"
#include "pages/preset_select_mode_view.h"
#include "pages/preset_tile_look.h"
#include "pages_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::Color;
using lumora::sdk::ProductLine;
using lumora::sdk::ThemeKey;

namespace {

QColor qcolor(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// Builds a visible tile model with real image names, so a test varies only what it is about.
// Passing false gives the disabled tile.
PresetModeButtonModel tileModel(bool enabled = true) {
    PresetModeButtonModel model;
    model.images = presetImageNames(PresetLook::qor, "Standard", ProductLine::MainStream);
    model.description = "Standard";
    model.isVisible = true;
    model.isEnabled = enabled;
    model.vcpCode = 4;
    return model;
}

class PresetTileTest : public PageTest {};

}  // namespace

TEST(ColorFromHexTextTest, Cases) {
    EXPECT_EQ(colorFromHexText("#FF0000"), Color::rgb(255, 0, 0));
    // Only the low 24 bits count: 0x00FF0080 is red 255, green 0, blue 128.
    EXPECT_EQ(colorFromHexText("#00FF0080"), Color::rgb(255, 0, 128));
    // Parsing stops at the first character that is not a hex digit, and what was read so far still
    // counts as a number. So "#zz" and empty text give 0, which is black, while "#12zz" gives
    // 0x12, which lands in the lowest byte and is therefore blue 18.
    EXPECT_EQ(colorFromHexText("#zz"), Color::rgb(0, 0, 0));
    EXPECT_EQ(colorFromHexText(""), Color::rgb(0, 0, 0));
    EXPECT_EQ(colorFromHexText("#12zz"), Color::rgb(0, 0, 0x12));
    EXPECT_EQ(colorFromHexText("#818181").alpha, 1.0);
}

TEST(PresetTileLookTest, StateTable) {
    // The rows fix the precedence: disabled beats clicked, clicked beats hovered. The first row
    // sets clicked and hovered on a disabled tile and the second sets both on an enabled one, so a
    // changed order of checks fails here. Hovered and normal differ in background but share one
    // caption colour.
    const struct {
        bool enabled, clicked, hovered;
        TileState state;
        const char* background;
        const char* caption;
    } cases[] = {
        {false, true, true, TileState::disabled, "presetModeButtonColorDisabled",
         "presetModeButtonTextDisabledColor"},
        {true, true, true, TileState::selected, "presetModeButtonColorPressed",
         "presetModeButtonTextSelectColor"},
        {true, false, true, TileState::hovered, "presetModeButtonColorHovered",
         "presetModeButtonTextDefaultColor"},
        {true, false, false, TileState::normal, "presetModeButtonColorDefault",
         "presetModeButtonTextDefaultColor"},
    };
    const auto images = presetImageNames(PresetLook::qor, "Standard", ProductLine::MainStream);
    for (const auto& c : cases) {
        const TileState state = tileState(c.enabled, c.clicked, c.hovered);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(tileRoles(state).background, c.background);
        EXPECT_EQ(tileRoles(state).caption, c.caption);
        // A disabled tile never shrinks; any other one does while pressed.
        EXPECT_EQ(tileLook(PresetLook::qor, state, images, true).scale, c.enabled ? 0.95 : 1.0);
    }
    EXPECT_EQ(tileLook(PresetLook::qor, TileState::disabled, images, false).image, images.disabled);
    EXPECT_EQ(tileLook(PresetLook::qor, TileState::hovered, images, false).image, images.hover);
    EXPECT_EQ(tileLook(PresetLook::qor, TileState::selected, images, false).image, images.select);
    EXPECT_EQ(tileLook(PresetLook::qor, TileState::selected, images, false).corner,
              colorFromHexText("#FF1929"));
    // The Velmor background is a list of two colours whose order and separate opacities, 0.2 and
    // 0.3, both count in the comparison.
    EXPECT_EQ(tileLook(PresetLook::velmor, TileState::normal, images, false).background.colors,
              (std::vector{colorFromHexText("#FADEBD").withOpacity(0.2),
                           colorFromHexText("#9A7A59").withOpacity(0.3)}));
    EXPECT_EQ(tileLook(PresetLook::standard, TileState::normal, images, false).border, Color::clear());
    EXPECT_TRUE(tileLook(PresetLook::qor, TileState::normal, images, false).qorStyle);
    EXPECT_FALSE(tileLook(PresetLook::other, TileState::normal, images, false).qorStyle);
}

TEST(PresetTileLookTest, QorCornerMarks) {
    // Worked numbers for a 110 by 104 tile, inset 1 and leg length 7. The bottom edge is 104 - 1 =
    // 103 and the legs rise to 103 - 7 = 96. The left mark runs (1, 96), (1, 103), (8, 103); the
    // right one starts from 110 - 1 = 109 and runs (102, 103), (109, 103), (109, 96).
    const auto marks = qorCornerMarks(110, 104, 1, 7);
    EXPECT_EQ(std::vector<double>(marks[0].x, marks[0].x + 3), (std::vector<double>{1, 1, 8}));
    EXPECT_EQ(std::vector<double>(marks[0].y, marks[0].y + 3), (std::vector<double>{96, 103, 103}));
    EXPECT_EQ(std::vector<double>(marks[1].x, marks[1].x + 3), (std::vector<double>{102, 109, 109}));
    EXPECT_EQ(std::vector<double>(marks[1].y, marks[1].y + 3), (std::vector<double>{103, 103, 96}));
}

TEST_F(PresetTileTest, PixelProbesAndPicturesOfEveryLookAndState) {
    for (const auto* look : kLooks) {
        selectLook(*look);
        const struct {
            const char* name;
            bool enabled, clicked, hovered;
        } states[] = {{"normal", true, false, false},
                      {"hovered", true, false, true},
                      {"selected", true, true, false},
                      {"disabled", false, false, false}};
        for (const auto& s : states) {
            PresetModeButton tile(theme, tileModel(s.enabled), nullptr);
            tile.setClicked(s.clicked);
            tile.setHovered(s.hovered);
            const QImage image = render(tile);
            saveArtifact(image, "tile-" + lookName(*look) + "-" + s.name);
            // The look is compared by address, so kLooks has to point at the ThemeKey objects
            // themselves. The state name goes through std::string because comparing two char
            // pointers would not compare their text.
            if (look == &ThemeKey::qorTheme && std::string(s.name) == "selected") {
                // Both probes sit on the upright legs worked out in QorCornerMarks: x is 1 or 109,
                // and y = 100 lies between 96 and 103.
                EXPECT_EQ(image.pixelColor(1, 100), qcolor("#FF1929"));
                EXPECT_EQ(image.pixelColor(109, 100), qcolor("#FF1929"));
            }
            if (look == &ThemeKey::standardTheme && std::string(s.name) == "normal") {
                // This probe allows a range for each colour channel, for instance green 82 to 101,
                // but demands full opacity.
                const QColor mid = image.pixelColor(20, 52);
                EXPECT_GE(mid.red(), 0x00);
                EXPECT_LE(mid.red(), 0x14);
                EXPECT_GE(mid.green(), 0x52);
                EXPECT_LE(mid.green(), 0x65);
                EXPECT_GE(mid.blue(), 0xCC);
                EXPECT_LE(mid.blue(), 0xFF);
                EXPECT_EQ(mid.alpha(), 255);
            }
        }
    }
}

// A caption wider than the tile wraps onto a second centred line inside it, in every look.
TEST_F(PresetTileTest, ALongCaptionWrapsWithinTheTile) {
    for (const auto* look : kLooks) {
        selectLook(*look);
        auto model = tileModel();
        // Without images the two tiles differ only in their caption, so any pixel that differs
        // between the renders belongs to the text.
        model.images = {};
        model.description = "HDR PQ BT.2020";
        PresetModeButton tile(theme, model, nullptr);
        model.description = "";
        PresetModeButton bare(theme, model, nullptr);
        const QImage captioned = render(tile);
        const QImage empty = render(bare);
        saveArtifact(captioned, "tile-long-caption-" + lookName(*look));
        // The starting values are an empty span. If no pixel differed, the edge and centring
        // checks would still pass, since width + (-1) equals width - 1; only the band count, then
        // 0, would fail.
        int left = captioned.width(), right = -1;
        std::vector<bool> inkedRows(static_cast<std::size_t>(captioned.height()), false);
        for (int y = 0; y < captioned.height(); ++y) {
            for (int x = 0; x < captioned.width(); ++x) {
                if (captioned.pixel(x, y) != empty.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    inkedRows[static_cast<std::size_t>(y)] = true;
                }
            }
        }
        // Clear of both edges, and about centred.
        EXPECT_GE(left, 3) << lookName(*look);
        EXPECT_LE(right, captioned.width() - 4) << lookName(*look);
        // For centred text left + right equals width - 1: in a width of 110, a span from 10 to 99
        // sums to 109. The sum moves by two for each pixel of shift, so 12 allows about 6 pixels
        // off centre.
        EXPECT_LE(std::abs((left + right) - (captioned.width() - 1)), 12) << lookName(*look);
        int bands = 0;
        for (std::size_t y = 0; y < inkedRows.size(); ++y) {
            // A band begins at an inked row whose predecessor is blank, so inked rows 40 to 48 and
            // 52 to 60 count as 2. Testing y == 0 first keeps y - 1 from wrapping around, as the
            // index is unsigned.
            if (inkedRows[y] && (y == 0 || !inkedRows[y - 1])) {
                ++bands;
            }
        }
        EXPECT_EQ(bands, 2) << lookName(*look);  // two lines of text
    }
}

TEST_F(PresetTileTest, ADisabledTileRunsNothingButFollowsThePointer) {
    PresetModeButton tile(theme, tileModel(false), nullptr);
    QSignalSpy clicks(&tile, &QAbstractButton::clicked);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    // The hover flag is stored even on a disabled tile, yet the image stays the disabled one
    // because that state takes precedence.
    tile.setHovered(true);
    EXPECT_TRUE(tile.isHovered());
    EXPECT_EQ(tile.currentLook().image, tile.model().images.disabled);
}

namespace {

// The strip of a Velmor monitor with every preset visible, over a simulated monitor that answers a
// plain preset p as p x 256 + 0xFF, as the firmware does.
struct StripFixture {
    std::shared_ptr<lumora::testing::RecordingMainAppService> host =
        std::make_shared<lumora::testing::RecordingMainAppService>();
    SimulatedDisplay display{"KR32U", "S1", {{0xE3, {0x01FF, 0x20FF}}, {0x10, {50, 100}}}, true, true};
    TavoUIModeControlSettings settings;
    PresetChangeController change;
    std::unique_ptr<PresetSelectModeView> strip;

    StripFixture(lumora::sdk::ThemeEnvironment& theme, const std::shared_ptr<PelloraContext>& context,
                 MonitorWorkQueue& work, lumora::platform::Clock& clock)
        : settings(context),
          change(context, work, settings, display.device, ProductLine::Velmor, host, nullptr, clock) {
        // The two P3 presets are hidden and the other rows shown. This comes before the strip is
        // built, so its first set of tiles already reflects it.
        for (const auto& row : context->presetRows().rows<VelmorPreset>()) {
            row->isVisible =
                row->vcpCode != VelmorPreset::displayP3 && row->vcpCode != VelmorPreset::mModelP3;
        }
        strip = std::make_unique<PresetSelectModeView>(theme, settings, change, ProductLine::Velmor, nullptr);
    }
};

}  // namespace

TEST_F(PresetTileTest, StripShowsEightTilesAndMovesOneTilePerArrowClick) {
    selectLook(ThemeKey::qorTheme);
    StripFixture f(theme, context, work, clock);
    ASSERT_EQ(f.strip->visibleModels().size(), 22u);
    ASSERT_EQ(f.strip->tiles().size(), 8u);
    EXPECT_FALSE(f.strip->leftArrow()->isEnabled());
    EXPECT_TRUE(f.strip->rightArrow()->isEnabled());
    EXPECT_EQ(f.strip->leftArrow()->currentImage(), "QOR_QORArrowLeft_d");
    // With 22 models and 8 tiles the last possible start is 22 - 8 = 14. Fourteen clicks of one
    // step each reach it exactly, and the right arrow then turns itself off.
    for (int i = 0; i < 14; ++i) {
        QTest::mouseClick(f.strip->rightArrow(), Qt::LeftButton);
    }
    EXPECT_EQ(f.strip->state().startIndex(), 14u);
    EXPECT_FALSE(f.strip->rightArrow()->isEnabled());
    EXPECT_EQ(f.strip->tiles().front()->model().description, f.strip->visibleModels()[14].description);
    saveArtifact(render(*f.strip), "strip-qorTheme-last-window");
}

// The tile of the chosen preset is selected once the monitor reports it; the overlay covers the change.
TEST_F(PresetTileTest, ChoosingATileSelectsItAfterTheReRead) {
    StripFixture f(theme, context, work, clock);
    // Another monitor's report, recorded process-wide, is not this page's: nothing is selected.
    context->setCurrentPresetValue(0x01FF);
    f.strip->rebuild();
    EXPECT_FALSE(f.strip->tiles()[0]->isClicked());
    vcpParameterValue reading;
    reading.presetMode = {0x01FF, 0x20FF, true};
    f.settings.updateValues(reading);
    EXPECT_TRUE(f.strip->tiles()[0]->isClicked());  // "Native"
    PresetModeButton* srgb = f.strip->tiles()[1];
    ASSERT_EQ(srgb->model().description, "sRGB");
    QTest::mouseClick(srgb, Qt::LeftButton);
    // The overlay is already up when the click returns, while the monitor's work waits in the
    // queue until drain().
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true}));
    drain();
    // The write carries the preset in the high byte and zero in the low one: 5 x 256 = 0x0500. The
    // simulated monitor then reports 0x05FF, so selection has to match on the preset and not on
    // the written value.
    EXPECT_EQ(f.display.writesOf(0xE3), (std::vector<std::uint16_t>{0x0500}));
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
    // The tiles are fetched again after the change, so these checks do not rely on the earlier
    // srgb pointer.
    const auto& tiles = f.strip->tiles();
    EXPECT_TRUE(tiles[1]->isClicked());
    EXPECT_FALSE(tiles[0]->isClicked());
    saveArtifact(render(*f.strip), "strip-velmorTheme-srgb-selected");
}
