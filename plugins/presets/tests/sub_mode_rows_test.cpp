/*
 * Checks the row of sub-mode buttons against a simulated monitor whose picture mode, feature 0xE3,
 * is a 16-bit number: preset in the high byte, sub-mode in the low byte. appear() reads that
 * feature and selects a button, while press() selects at once, writes the new number and reads it
 * back into the settings. Reads and writes run on two hand-driven queues, so nothing reaches the
 * monitor or the model until drain().
 */
#include "model/sub_mode_rows.h"

#include <gtest/gtest.h>

#include "lumora/platform/sim/manual_queue.h"
#include "model/monitor_work_queue.h"
#include "model/pellora_context.h"
#include "model/picture_settings.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using lumora::platform::ManualClock;
using lumora::platform::ManualQueue;
using lumora::presets::testing::vcpWritesOf;
using lumora::sdk::ProductLine;
using Row = SubModeRowController::Row;

namespace {

// Everything one row needs, built anew for each case. The order of the members matters: the work
// queue takes both queues and the settings take the context, so those come first.
struct RowFixture {
    ManualClock clock;
    std::shared_ptr<ManualQueue> monitorQueue = std::make_shared<ManualQueue>();
    ManualQueue mainQueue;
    MonitorWorkQueue work{monitorQueue, mainQueue};
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
    TavoUIModeControlSettings settings{context};
    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor;
    lumora::sdk::LumoraDevicePtr device;
    std::unique_ptr<SubModeRowController> row;

    // Without a handle the device exists but has no channel to the monitor, which makes each read
    // fail.
    RowFixture(Row which, std::uint16_t pictureMode, bool withHandle = true) {
        lumora::platform::SimulatedMonitorDefinition definition;
        definition.name = "KR32U";
        definition.vcp = {{0xE3, {pictureMode, 0x20FF}}, {0x10, {50, 100}}};
        monitor = std::make_shared<lumora::platform::SimulatedMonitor>(definition);
        device = std::make_shared<lumora::sdk::LumoraDevice>(
            "KR32U", "S1", "KR32U",
            withHandle ? std::make_shared<lumora::sdk::ChannelCell>(monitor) : nullptr);
        row = std::make_unique<SubModeRowController>(which, work, settings, device, ProductLine::Velmor,
                                                     nullptr, clock);
    }
    void drain() {
        // Work on one queue may post to the other, so both run until a full round does nothing.
        // The sum runs both queues each time; a short-circuit "or" would skip the second one.
        while (monitorQueue->runUntilIdle() + mainQueue.runUntilIdle() > 0) {
        }
    }
    std::vector<std::uint16_t> pictureModeWrites() const { return vcpWritesOf(*monitor, 0xE3); }
    void modelPreset(double value) {
        modify(settings.presetMode, [value](SettingValue& v) { v.curValue = value; });
    }
};

}  // namespace

TEST(SubModeRowsTest, SelectionComesFromTheRead) {
    const struct {
        // The hdr row selects by the low byte: 0x1002 gives 2, while 0x10 in 0x1410 is no sub-mode
        // and gives none. The p3 row selects by the high byte: 0x1F is 31 and 0x0A is 10, while
        // 0x21 is none of its presets.
        Row row;
        std::uint16_t read;
        std::optional<std::uint32_t> selected;
    } cases[] = {
        {Row::hdr, 0x1002, 2u},  // HDR Basic
        {Row::hdr, 0x0F00, 0u},  // HDR Optimal
        {Row::hdr, 0x1403, 3u},  // a Dolby Vision sub-mode: no button of the row
        {Row::hdr, 0x1410, std::nullopt}, {Row::p3, 0x1FFF, 31u},  // Display-P3
        {Row::p3, 0x0AFF, 10u},                                    // DCI-P3
        {Row::p3, 0x21FF, std::nullopt},
    };
    for (const auto& c : cases) {
        RowFixture f(c.row, c.read);
        f.row->appear();
        f.drain();
        EXPECT_EQ(f.row->selectedButton.get(), c.selected) << std::hex << c.read;
    }
}

// A read that fails must not pass for a monitor in sub-mode 0 ("HDR Optimal").
TEST(SubModeRowsTest, AFailedReadSelectsNoButton) {
    for (const auto which : {Row::hdr, Row::p3}) {
        RowFixture f(which, 0x1000, /*withHandle=*/false);
        f.row->appear();
        f.drain();
        EXPECT_EQ(f.row->selectedButton.get(), std::nullopt);
    }
}

TEST(SubModeRowsTest, PressWritesTheSubModeIntoTheModelsPresetAndReReads) {
    RowFixture f(Row::hdr, 0x1002);
    f.modelPreset(0x1002);
    ASSERT_TRUE(f.row->press(0));
    // Checked before drain(): the button changes with the press, not with the monitor's answer.
    EXPECT_EQ(f.row->selectedButton.get(), 0u);
    f.drain();
    // The high byte 0x10 is kept from the model and the low byte 0x02 is replaced by 0.
    EXPECT_EQ(f.pictureModeWrites(), (std::vector<std::uint16_t>{0x1000}));
    EXPECT_EQ(f.settings.presetMode.get().curValue, 0x1000);  // the re-read reached the model

    // Only the model changes here; the monitor still holds 0x1000. The write of 0x0F01 shows that
    // the preset byte comes from the model.
    f.modelPreset(0x0F00);
    ASSERT_TRUE(f.row->press(1));
    f.drain();
    EXPECT_EQ(f.pictureModeWrites().back(), 0x0F01);
}

TEST(SubModeRowsTest, P3PressWritesThePresetInTheHighByte) {
    RowFixture f(Row::p3, 0x1FFF);
    // The model's preset is not set here, since a p3 press replaces the whole preset. The second,
    // equal press is written too, not dropped as a repeat.
    ASSERT_TRUE(f.row->press(0));
    ASSERT_TRUE(f.row->press(0));
    f.drain();
    EXPECT_EQ(f.pictureModeWrites(), (std::vector<std::uint16_t>{0x0A00, 0x0A00}));
}

// With a preset never read, or any preset without HDR sub-modes, the bare sub-mode number would go out
// as preset 0, 1 or 2: the press does nothing.
TEST(SubModeRowsTest, HDRPressNeedsAnHDRPresetInTheModel) {
    for (const double preset : {0.0, double(0x01FF), double(0x11FF), double(0x0AFF)}) {
        RowFixture f(Row::hdr, 0x1000);
        f.modelPreset(preset);
        EXPECT_FALSE(f.row->press(2));
        f.drain();
        EXPECT_TRUE(f.pictureModeWrites().empty());
        // A refused press leaves the selection alone as well, so no button claims a mode that was
        // not sent.
        EXPECT_EQ(f.row->selectedButton.get(), std::nullopt);
    }
}

// The press reaches the monitor even when the page goes before the monitor queue gets to it.
TEST(SubModeRowsTest, APressBeforeThePageWentAwayStillReachesTheMonitor) {
    RowFixture f(Row::hdr, 0x1000);
    f.modelPreset(0x1000);
    ASSERT_TRUE(f.row->press(1));  // HDR Clip
    // Destroys the controller while its write is still queued, so the queued work must not depend
    // on the controller being alive.
    f.row.reset();
    f.drain();
    EXPECT_EQ(f.pictureModeWrites(), std::vector<std::uint16_t>{0x1001});
}
