/*
 * Clicks the two kinds of switch row and follows the effect to the shared state and the simulated
 * monitors. The colour sync row works on the device group of its model, held by the device
 * manager, so rows on different pages show one switch. The plain switch row changes its published
 * state at the click and queues the write through the fan-out; drain() then carries it out and, if
 * no monitor took it, puts the state back.
 */
#include "pages/switch_rows.h"

#include <gtest/gtest.h>

#include <QTest>

#include "lumora/testing/recording_logger.h"
#include "lumora/uikit/switch_button.h"
#include "pages_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::Published;

namespace {

class SwitchRowsTest : public PageTest {
protected:
    DisplayDeviceManager& manager() { return context->deviceManager(); }
};

// The clock and the API are static, so a write still queued after its row is gone can use them.
// The clock comes first because the API is built on it.
lumora::sdk::VCPSetFunction dnlrSetter() {
    static lumora::platform::ManualClock clock;
    static lumora::sdk::VCPAPI api(clock);
    return [](const lumora::sdk::MonitorHandle& h, std::uint32_t v) { return api.SetDNLR(h, v); };
}

}  // namespace

// The row of a model appears on every page of that model once a second monitor of it arrives,
// without building the pages again, and both pages flip the same switch.
TEST_F(SwitchRowsTest, ColorSyncRowShowsOnBothPagesOfTwoMonitorsOfOneModel) {
    SimulatedDisplay first("KR32U", "A", {{0x10, {1, 100}}});
    SimulatedDisplay second("KR32U", "B", {{0x10, {1, 100}}});
    manager().notifiedDeviceChanged({first.device}, {});
    QWidget pageA, pageB;
    // The page is the Qt parent and deletes the row, hence the plain pointer.
    auto* rowA = new ColorSyncSwitchView(theme, manager(), first.device, "ColorSync", true, &pageA);
    // isVisible() is true only when the parents are shown too, so the page must be shown for the
    // checks to mean anything.
    pageA.show();
    EXPECT_FALSE(rowA->isVisible());
    EXPECT_EQ(manager().getDeviceGroup("KR32U"), rowA->deviceGroup());

    // Only the new monitor is announced; the first stays in the group, which now has two and makes
    // both rows appear.
    manager().notifiedDeviceChanged({second.device}, {});
    auto* rowB = new ColorSyncSwitchView(theme, manager(), second.device, "ColorSync", true, &pageB);
    pageB.show();
    EXPECT_TRUE(rowA->isVisible());
    EXPECT_TRUE(rowB->isVisible());

    QTest::mouseClick(rowA->switchButton(), Qt::LeftButton);
    EXPECT_TRUE(manager().getColorSyncSwitch("KR32U"));
    // The second row was not clicked: its button follows the switch of the shared group. The click
    // on it below turns the first row's button off in the same way.
    EXPECT_TRUE(rowB->switchButton()->style().buttonState);
    saveArtifact(render(*rowA), "colorsync-row-on");
    QTest::mouseClick(rowB->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(rowA->switchButton()->style().buttonState);
}

// A row with no device stays hidden, and looking up its group still gives an object with no
// devices and its switch off, not null.
TEST_F(SwitchRowsTest, ARowOfAModelWithoutGroupLeavesAnEmptyHiddenGroup) {
    QWidget page;
    auto* row = new ColorSyncSwitchView(theme, manager(), nullptr, "ColorSync", true, &page);
    page.show();
    EXPECT_FALSE(row->isVisible());
    const auto group = manager().getDeviceGroup("");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->devices().empty());
    EXPECT_FALSE(group->isColorSyncSwitchOn());
}

TEST_F(SwitchRowsTest, SwitchRowWritesOneAndZeroThroughTheFanOut) {
    // Dynamic contrast is bit 1 of the monitor's feature bits (0xFD).
    SimulatedDisplay display("JN27", "A", {{0xFD, {0, 0xFF}}});
    manager().notifiedDeviceChanged({display.device}, {});
    Published<bool> state{false};
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    SwitchButtonView row(theme, "Dynamic Contrast", dnlrSetter(), display.device, state, true, true, work,
                         manager(), logger);
    EXPECT_EQ(row.size(), QSize(430, 20));
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    // True before drain(): the state changes with the click, ahead of the write.
    EXPECT_TRUE(state.get());
    // Each write is carried out before the next click, so on and off arrive as two separate
    // writes.
    drain();
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    drain();
    EXPECT_FALSE(state.get());
    // On sets bit 1, which makes the feature value 2, and off clears it to 0. The other bits start
    // at 0 here and stay so.
    EXPECT_EQ(display.writesOf(0xFD), (std::vector<std::uint16_t>{2, 0}));
    EXPECT_EQ(logger->count("[Pellora]SetVCPValue Dynamic Contrast"), 2);
    for (const auto* look : kLooks) {
        selectLook(*look);
        saveArtifact(render(row), "switch-row-" + lookName(*look) + "-off");
    }
}

// When no monitor took the new state, the switch shows the one they still have.
TEST_F(SwitchRowsTest, ASwitchRowWhoseWriteFailedEverywhereReturns) {
    SimulatedDisplay silent("JN27", "A", {{0xFD, {0, 0xFF}}});
    // The monitor no longer answers, so the only write fails and nobody has taken the new state.
    silent.monitor->setSilent(true);
    manager().notifiedDeviceChanged({silent.device}, {});
    Published<bool> state{false};
    SwitchButtonView row(theme, "Dynamic Contrast", dnlrSetter(), silent.device, state, true, true, work,
                         manager(), nullptr);
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    EXPECT_TRUE(state.get());
    drain();
    EXPECT_FALSE(state.get());
    // The button has to follow the state back, not just the published value.
    EXPECT_FALSE(row.switchButton()->style().buttonState);
}

// The press reaches the monitor even when the page goes before the monitor queue gets to it.
TEST_F(SwitchRowsTest, PageGoneASwitchPressStillReachesTheMonitor) {
    SimulatedDisplay display("JN27", "A", {{0xFD, {0, 0xFF}}});
    manager().notifiedDeviceChanged({display.device}, {});
    // Declared before the row and alive after it, since the outcome of the write concerns this
    // state even when the row is gone.
    Published<bool> state{false};
    auto row = std::make_unique<SwitchButtonView>(theme, "Dynamic Contrast", dnlrSetter(), display.device,
                                                  state, true, true, work, manager(), nullptr);
    QTest::mouseClick(row->switchButton(), Qt::LeftButton);
    row.reset();
    drain();
    EXPECT_EQ(display.writesOf(0xFD), (std::vector<std::uint16_t>{2}));
    EXPECT_TRUE(state.get());
}

TEST_F(SwitchRowsTest, WithoutADeviceOnlyTheStateChangesAndADisabledRowCannotBePressed) {
    Published<bool> state{false};
    SwitchButtonView row(theme, "Dynamic Contrast", dnlrSetter(), nullptr, state, true, true, work, manager(),
                         nullptr);
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    drain();
    // With no device there is no failed write, so the state stays on after drain() instead of
    // returning.
    EXPECT_TRUE(state.get());
    row.setEnable(false);
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    EXPECT_TRUE(state.get());
    // Differs from the rows above in its second flag, which decides whether the row is shown.
    SwitchButtonView hidden(theme, "x", dnlrSetter(), nullptr, state, true, false, work, manager(), nullptr);
    EXPECT_TRUE(hidden.isHidden());
}
