/*
 * Drives the slider track and the rows built on it with real mouse events, and checks the values
 * that come out at both ends: the published setting and the sender. A press, move or release
 * becomes a position on the bar, then a rounded and clamped value in the setting, then a call of
 * the sender. The sender is either a recorder that fills a list or the fan-out over the work queue
 * to simulated monitors, which needs a drain before writes can be seen. Other tests check the pure
 * rules for text, range and knob shape, and render the rows in each look.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "model/device_groups.h"
#include "pages/preset_tile_look.h"
#include "pages/slider_views.h"
#include "pages_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::Published;
using lumora::sdk::ThemeKey;

namespace {

// Holds the one setting that the rows of a test share, and the list the recorder fills. A row
// reads and writes this setting directly, so a test that drags twice has to put it back itself.
class SliderRowsTest : public PageTest {
protected:
    Published<SettingValue> setting{
        SettingValue{.maxValue = 100, .curValue = 0, .isVisible = true, .isEnable = true}};
    std::vector<std::uint32_t> sent;

    // Returns true for each value, so the slider sees every send as successful. The lambda keeps a
    // pointer to the fixture, which outlives the rows made in the test body.
    lumora::sdk::VcpFunc recorder() {
        return [this](const lumora::sdk::MonitorHandle&, std::uint32_t v) {
            sent.push_back(v);
            return true;
        };
    }

    lumora::sdk::VCPSetFunction brightnessSetter() {
        return
            [this](const lumora::sdk::MonitorHandle& h, std::uint32_t v) { return api.SetBrightness(h, v); };
    }
    lumora::sdk::VCPAPI api{clock};
};

// Mouse positions along the bar of a track widget.
QPoint onBar(SliderTrackWidget& track, double x) {
    // The distance x is counted in points from the left end of the bar, not of the widget, and may
    // be negative or past the end to test clamping.
    return QPoint(static_cast<int>(std::lround(track.barLeft() + x)), track.height() / 2);
}

}  // namespace

// 0..10 over 100 points: 2.4 gives 2, 2.5 rounds away from zero to 3; release sends once more and
// puts the knob on the value's position; a drag past either end clamps.
TEST_F(SliderRowsTest, DragTable) {
    setting.set(SettingValue{.maxValue = 10, .curValue = 0, .isVisible = true, .isEnable = true});
    SimulatedDisplay display("KR32U", "A", {{0x10, {0, 10}}});
    // The model gets views of single fields of one setting, so a drag changes curValue and
    // lastValue in place, and the maximum is read from the setting rather than fixed here.
    auto model = std::make_unique<lumora::sdk::SliderTrackModel>(
        settingField(setting, &SettingValue::curValue), settingField(setting, &SettingValue::lastValue), 0,
        settingField(setting, &SettingValue::maxValue), false, 100, 21, 100, recorder(),
        display.device->handle());
    SliderTrackWidget track(theme, SliderTrackKind::themed, std::move(model), {}, {}, 21);
    QTest::mousePress(&track, Qt::LeftButton, {}, onBar(track, 0));
    EXPECT_TRUE(sent.empty());  // the value 0 was the last one sent (none yet): nothing goes out
    QTest::mouseMove(&track, onBar(track, 24));
    EXPECT_EQ(setting.get().curValue, 2);
    QTest::mouseMove(&track, onBar(track, 25));
    EXPECT_EQ(setting.get().curValue, 3);
    // 30 points left of the bar would be -3 and 250 points would be 25; they are held at the ends
    // of the range, 0 and 10.
    QTest::mouseMove(&track, onBar(track, -30));
    EXPECT_EQ(setting.get().curValue, 0);
    QTest::mouseMove(&track, onBar(track, 250));
    EXPECT_EQ(setting.get().curValue, 10);
    QTest::mouseMove(&track, onBar(track, 25));
    QTest::mouseRelease(&track, Qt::LeftButton, {}, onBar(track, 25));
    // The five moves give 2, 3, 0, 10 and 3, and the release adds the second 3. The press adds
    // nothing.
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{2, 3, 0, 10, 3, 3}));
    // The pointer was let go at 25, but the value 3 of 10 on 100 points belongs at 30, so the knob
    // moves there.
    EXPECT_EQ(track.model().realSliderValue(), 30);
    EXPECT_EQ(setting.get().lastValue, 0);  // the value from before the drag
    // A new reading moves the knob and sends nothing.
    modify(setting, [](SettingValue& v) { v.curValue = 5; });
    // 5 of 10 on 100 points is 50. The count of sends stays at six, so a value read from the
    // monitor is not echoed back to it.
    EXPECT_EQ(track.model().realSliderValue(), 50);
    EXPECT_EQ(sent.size(), 6u);
}

TEST(SliderRowRulesTest, ValueTextDisabledRuleAndTrackKinds) {
    // The second argument multiplies the value for display: 7 times 10 reads "70". Fractions are
    // cut off, not rounded, so 7.9 reads "7".
    EXPECT_EQ(sliderValueText(7, 10), "70");
    EXPECT_EQ(sliderValueText(7, 1), "7");
    EXPECT_EQ(sliderValueText(7.9, 1), "7");
    // Values with no whole-number form become "0", as do negative ones, and a huge one stops at
    // the largest 32-bit unsigned number. Converting them unchecked would be undefined behaviour
    // in C++.
    EXPECT_EQ(sliderValueText(std::nan(""), 1), "0");
    EXPECT_EQ(sliderValueText(INFINITY, 1), "0");
    EXPECT_EQ(sliderValueText(-3, 1), "0");
    EXPECT_EQ(sliderValueText(1e12, 1), "4294967295");

    // A maximum of 65535 disables the track even for an enabled setting, while the same call with
    // 100 leaves it usable.
    EXPECT_TRUE(sliderTrackDisabled(true, 0, 65535));
    EXPECT_FALSE(sliderTrackDisabled(true, 0, 100));
    EXPECT_TRUE(sliderTrackDisabled(false, 0, 100));
    EXPECT_TRUE(sliderTrackDisabled(true, 0, 0));  // an empty range: no position, nothing to send
    // A minimum above the maximum counts as an empty range too.
    EXPECT_TRUE(sliderTrackDisabled(true, 50, 10));

    // What goes to the monitor is held within 0..65535 and loses its fraction: 12.9 is sent as 12.
    EXPECT_EQ(monitorValue(-5), 0u);
    EXPECT_EQ(monitorValue(70000), 65535u);
    EXPECT_EQ(monitorValue(12.9), 12u);

    // The flag asks for the colour track and wins in the velmor look. The standard look uses that
    // track even without the flag, and a look outside the known ones gets no track.
    EXPECT_EQ(sliderTrackKind(false, PresetLook::standard), SliderTrackKind::rgb);
    EXPECT_EQ(sliderTrackKind(false, PresetLook::qor), SliderTrackKind::themed);
    EXPECT_EQ(sliderTrackKind(true, PresetLook::velmor), SliderTrackKind::rgb);
    EXPECT_EQ(sliderTrackKind(false, PresetLook::other), SliderTrackKind::none);
    const auto qor = knobGeometry(SliderTrackKind::themed, PresetLook::qor);
    EXPECT_EQ(qor.shape, KnobShape::pentagon);
    EXPECT_EQ(qor.frame, 36);
    // Half of the 36-point frame.
    EXPECT_EQ(qor.halfWidth, 18);
    const auto velmor = knobGeometry(SliderTrackKind::themed, PresetLook::velmor);
    EXPECT_EQ(velmor.shape, KnobShape::circle);
    EXPECT_EQ(velmor.halfWidth, 17);
    EXPECT_EQ(knobGeometry(SliderTrackKind::rgb, PresetLook::standard).shape, KnobShape::doubleCircle);
    EXPECT_EQ(knobGeometry(SliderTrackKind::rgb, PresetLook::qor).shape, KnobShape::pentagon);
}

TEST_F(SliderRowsTest, RowFollowsItsSettingAndLook) {
    // The display factor is 10 here, so the value 7 set below reads "70" although the setting's
    // maximum is 100.
    CardSliderItemView row(theme, setting, 20, "Brightness", 0, 10, false, {}, {}, recorder(), nullptr);
    EXPECT_EQ(row.width(), 430);
    modify(setting, [](SettingValue& v) { v.curValue = 7; });
    EXPECT_EQ(row.valueText(), "70");
    ASSERT_NE(row.track(), nullptr);
    EXPECT_TRUE(row.track()->isEnabled());
    modify(setting, [](SettingValue& v) { v.maxValue = 65535; });
    EXPECT_FALSE(row.track()->isEnabled());
    // With a range of zero length the knob rests at 0 instead of at the result of a division by
    // zero.
    modify(setting, [](SettingValue& v) { v.maxValue = 0; });
    EXPECT_FALSE(row.track()->isEnabled());
    EXPECT_EQ(row.track()->model().knobCentre(), 0);
    modify(setting, [](SettingValue& v) { v.isVisible = false; });
    EXPECT_TRUE(row.isHidden());

    // The look changes while the row exists, and the row has to follow. track() is asked again
    // after each change, so no earlier track pointer is relied on.
    selectLook(ThemeKey::standardTheme);
    EXPECT_EQ(row.track()->kind(), SliderTrackKind::rgb);
    selectLook(ThemeKey::qorTheme);
    EXPECT_EQ(row.track()->kind(), SliderTrackKind::themed);
    EXPECT_EQ(row.track()->knob().shape, KnobShape::pentagon);
    // Neither the changes of the setting nor those of the look may reach the sender; only the
    // user's drag does.
    EXPECT_TRUE(sent.empty());
}

TEST_F(SliderRowsTest, PicturesOfEveryLookAndState) {
    const std::vector<lumora::sdk::Color> red{colorFromHexText("#000000"), colorFromHexText("#FF0000")};
    // Four pictures for each look: the plain and the colour track, each enabled and disabled.
    for (const auto* look : kLooks) {
        selectLook(*look);
        for (const bool rgb : {false, true}) {
            for (const bool enabled : {true, false}) {
                setting.set(
                    SettingValue{.maxValue = 100, .curValue = 60, .isVisible = true, .isEnable = enabled});
                CardSliderItemView row(theme, setting, 20, rgb ? "Red" : "Brightness", 0, 1, rgb,
                                       colorFromHexText("#FF0000"), red, recorder(), nullptr);
                QWidget backdrop;
                backdrop.resize(row.size());
                backdrop.setStyleSheet("background: #20242c");
                row.setParent(&backdrop);
                saveArtifact(
                    backdrop.grab().toImage(),
                    "slider-" + lookName(*look) + (rgb ? "-rgb" : "-default") + (enabled ? "" : "-disabled"));
                // The backdrop is declared after the row and so is destroyed first. A Qt parent
                // deletes its children, and the row lives on the stack, so it must be detached
                // before the scope ends.
                row.setParent(nullptr);
            }
        }
    }
}

namespace {

// Drags the knob of a brightness row from its start to the end of its 266-point bar, draining the
// monitor queue after each step as the program's queue would run.
void dragAcross(CardSliderItemView& row, PageTest& test, const std::function<void()>& drain) {
    (void)test;
    auto& track = *row.track();
    QTest::mousePress(&track, Qt::LeftButton, {}, onBar(track, 0));
    // Seven moves, at 20, 60 and so on up to 260. With a maximum of 100 the last is 260 / 266,
    // about 98.
    for (int x = 20; x <= 260; x += 40) {
        QTest::mouseMove(&track, onBar(track, x));
        drain();
    }
    // Released where the last move ended, so the value sent on release equals the one before it.
    QTest::mouseRelease(&track, Qt::LeftButton, {}, onBar(track, 260));
    drain();
}

}  // namespace

TEST_F(SliderRowsTest, DragSendsIncreasingValuesToTheMonitorAndToItsSyncedTwin) {
    SimulatedDisplay first("KR32U", "A", {{0x10, {0, 100}}});
    SimulatedDisplay second("KR32U", "B", {{0x10, {0, 100}}});
    auto& manager = context->deviceManager();
    // Both monitors carry the same model name, and the first drag runs with their sync switch
    // still off, so only the first may be written.
    manager.notifiedDeviceChanged({first.device, second.device}, {});

    {
        CardSliderItemView row(theme, setting, 20, "Brightness", 0, 1, false, {}, {},
                               fanOutSender(work, manager, first.device, brightnessSetter(), "brightness"),
                               first.device);
        dragAcross(row, *this, [this] { drain(); });
    }
    const auto values = first.writesOf(0x10);
    // Also keeps the index size() - 2 below in range.
    ASSERT_GE(values.size(), 3u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end() - 1));
    EXPECT_EQ(values.back(), values[values.size() - 2]);  // the release sends the final value once more
    EXPECT_TRUE(second.writesOf(0x10).empty());

    manager.setColorSyncSwitch("KR32U", true);
    // The first drag left the setting near its maximum. Back at 0, the second drag climbs through
    // the range again.
    setting.set(SettingValue{.maxValue = 100, .curValue = 0, .isVisible = true, .isEnable = true});
    {
        CardSliderItemView row(theme, setting, 20, "Brightness", 0, 1, false, {}, {},
                               fanOutSender(work, manager, first.device, brightnessSetter(), "brightness"),
                               first.device);
        dragAcross(row, *this, [this] { drain(); });
    }
    // The first monitor's list holds both drags, so the count of the first drag is taken off: the
    // twin must have received as many writes as the first monitor did in the second drag alone.
    EXPECT_EQ(second.writesOf(0x10).size(), first.writesOf(0x10).size() - values.size());
    EXPECT_EQ(second.writesOf(0x10).back(), first.writesOf(0x10).back());
}

// A title keeps clear of the knob, which at the minimum reaches back into the title column: a longer
// one elides, in every look.
TEST_F(SliderRowsTest, ALongTitleKeepsClearOfTheKnob) {
    for (const auto* look : kLooks) {
        selectLook(*look);
        // The overlap can only happen with the knob at its leftmost place, so the test insists on
        // the minimum.
        ASSERT_EQ(setting.get().curValue, 0);
        CardSliderItemView row(theme, setting, 20, "Blue Light Filter", 0, 1, false, {}, {}, recorder(),
                               nullptr);
        // The same row without its title. Pixels that differ between the two pictures belong to
        // the title.
        CardSliderItemView untitled(theme, setting, 20, "", 0, 1, false, {}, {}, recorder(), nullptr);
        const QImage titled = render(row);
        const QImage bare = render(untitled);
        saveArtifact(titled, "slider-row-long-title-" + lookName(*look));
        // The track's leftmost paint is the knob at the minimum; the title's is what the titled row adds.
        int knobLeft = bare.width(), titleRight = -1;
        for (int y = 0; y < titled.height(); ++y) {
            for (int x = 0; x < titled.width(); ++x) {
                // Limited to the title column and 20 points beyond it, the area where the knob at
                // the minimum and the title could meet.
                if (qAlpha(bare.pixel(x, y)) != 0 && x < SliderRowGeometry::kTitleWidth + 20) {
                    knobLeft = std::min(knobLeft, x);
                }
                if (titled.pixel(x, y) != bare.pixel(x, y)) {
                    titleRight = std::max(titleRight, x);
                }
            }
        }
        // Without this check a title that was not drawn at all would pass the next one, since -1
        // is left of any knob.
        EXPECT_GE(titleRight, 0) << lookName(*look);
        EXPECT_LT(titleRight, knobLeft) << lookName(*look);
    }
}

// The value still follows the drag to about 98, but a row with no device never calls its sender.
TEST_F(SliderRowsTest, WithoutADeviceNothingIsSent) {
    CardSliderItemView row(theme, setting, 20, "Brightness", 0, 1, false, {}, {}, recorder(), nullptr);
    dragAcross(row, *this, [this] { drain(); });
    EXPECT_TRUE(sent.empty());
    EXPECT_GT(setting.get().curValue, 90);
}
