/*
 * Follows a preset change from the click to its result on two hand-driven queues. The monitor
 * queue carries the slow part, which is an HDR switch if one is needed and then the write of the
 * preset; the result is delivered through the main queue. Nothing runs until a test drains a
 * queue, so a test can stop between the steps, for example to destroy the controller half way.
 * Whether a preset counts as selected depends on what the monitor reports, not on the click.
 */
#include "model/preset_change.h"

#include <gtest/gtest.h>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/recording_main_app_service.h"
#include "model/monitor_work_queue.h"
#include "model/pellora_context.h"
#include "model/picture_settings.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::ManualClock;
using lumora::platform::ManualQueue;
using lumora::sdk::DeviceStatus;
using lumora::sdk::ProductLine;
using lumora::testing::RecordingMainAppService;

namespace {

constexpr std::uint32_t kDisplay = 2;

// Holds everything the controller is given, declared before it so that it is destroyed later. The
// two queues are separate so that a test can run the monitor side alone.
struct ChangeFixture {
    ManualClock clock;
    std::shared_ptr<ManualQueue> monitorQueue = std::make_shared<ManualQueue>();
    ManualQueue mainQueue;
    MonitorWorkQueue work{monitorQueue, mainQueue};
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
    TavoUIModeControlSettings settings{context};
    std::shared_ptr<RecordingMainAppService> host = std::make_shared<RecordingMainAppService>();
    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor;
    lumora::sdk::LumoraDevicePtr device;
    ProductLine line;
    std::unique_ptr<PresetChangeController> controller;
    std::vector<PresetChangeResult> results;

    explicit ChangeFixture(ProductLine productLine, bool withHandle = true) : line(productLine) {
        lumora::platform::SimulatedMonitorDefinition definition;
        definition.name = "KR32U";
        // Brightness starts at 50 on the monitor. Tests that seed the model with 40 use the
        // difference to see whether a re-read took place.
        definition.vcp = {{0xDC, {1, 10}}, {0xE3, {0x01FF, 0x20FF}}, {0x10, {50, 100}}};
        definition.velmorPictureModeReadBack = productLine == ProductLine::Velmor;
        monitor = std::make_shared<lumora::platform::SimulatedMonitor>(definition);
        device = std::make_shared<lumora::sdk::LumoraDevice>(
            "KR32U", "S1", "KR32U",
            withHandle ? std::make_shared<lumora::sdk::ChannelCell>(monitor) : nullptr);
        // The HDR step takes its display number from this text, so it has to be a plain number.
        device->deviceInformation()["DisplayId"] = std::to_string(kDisplay);
        controller = std::make_unique<PresetChangeController>(context, work, settings, device, line, host,
                                                              nullptr, clock);
    }
    bool choose(std::uint32_t code, bool hdr = false, bool enabled = true) {
        return controller->choose({code, hdr, "Preset", enabled},
                                  [this](const PresetChangeResult& result) { results.push_back(result); });
    }
    void drain() {
        // Work on one queue can post to the other, so both are run again until neither had
        // anything to do.
        while (monitorQueue->runUntilIdle() + mainQueue.runUntilIdle() > 0) {
        }
    }
    std::vector<std::uint16_t> writesOf(std::uint8_t code) const { return vcpWritesOf(*monitor, code); }
};

// Picture modes of the professional line carry their sub-mode byte; the preset value goes out in the
// high byte of 0xE3 whatever line the process recorded last.
TEST(PresetChangeTest, VelmorModeValuesAndWrites) {
    ChangeFixture f(ProductLine::Velmor);
    DeviceStatus::Series.store(ProductLine::Gaming);
    f.context->presetRows().row(VelmorPreset::displayP3)->isVisible = true;
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0x14, 0x1400}, {0x0A, 0x0AFF}, {0x01, 0x01FF}};
    // Mode value and written value can differ in the low byte: preset 0x0A becomes mode 0x0AFF but
    // is written as 0x0A00. Preset 0x14 carries sub-mode 0, so there both are 0x1400.
    for (const auto& [code, mode] : cases) {
        ASSERT_TRUE(f.choose(code));
        f.drain();
        ASSERT_FALSE(f.results.empty());
        EXPECT_EQ(f.results.back().modeValue, mode);
        EXPECT_TRUE(f.results.back().selected) << code;
        EXPECT_EQ(f.context->currentPresetValue(), mode);
        EXPECT_EQ(f.settings.velmorHDR_isVisible.get(), code == 0x14);
        EXPECT_EQ(f.settings.velmorP3_isVisible.get(), code == 0x0A);
    }
    EXPECT_EQ(f.writesOf(0xE3), (std::vector<std::uint16_t>{0x1400, 0x0A00, 0x0100}));
    EXPECT_TRUE(f.writesOf(0xDC).empty());
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false, true, false, true, false}));
    // The series is process-wide, so it is put back for the tests that run later.
    DeviceStatus::Series.store(ProductLine::NONE);
}

TEST(PresetChangeTest, HDRMatrix) {
    const struct {
        bool supported;
        bool preferred;
        bool needs;
        bool switches;
    } cases[] = {
        {true, false, true, true},   {true, true, false, true},   {true, true, true, false},
        {true, false, false, false}, {false, false, true, false}, {false, true, false, false},
    };
    // A switch is expected exactly when the display supports HDR and its preferred state differs
    // from what the preset needs. Without support nothing is switched, even when the two differ.
    for (const auto& c : cases) {
        ChangeFixture f(ProductLine::Gaming);
        f.host->setHDRStatus(kDisplay, {c.supported, c.preferred});
        ASSERT_TRUE(f.choose(3, c.needs));
        // The monitor queue alone is enough: the HDR request, the wait and the write all happen
        // there.
        f.monitorQueue->runUntilIdle();
        const auto requests = f.host->hdrRequests();
        EXPECT_EQ(requests.size(), c.switches ? 1u : 0u);
        if (c.switches) {
            EXPECT_EQ(requests[0], std::make_pair(kDisplay, c.needs));
        }
        // One 6-second settling wait for a switch; the preset is written after it.
        EXPECT_EQ(f.clock.sleptTotal() >= std::chrono::seconds(6), c.switches);
        EXPECT_EQ(f.writesOf(0xDC), std::vector<std::uint16_t>{3});
    }
}

TEST(PresetChangeTest, WithoutDisplayNumberOrHostNoHDRStep) {
    ChangeFixture f(ProductLine::Gaming);
    // This text is no number, so the HDR step is skipped although the host has a switchable
    // display 2. The preset is still written.
    f.device->deviceInformation()["DisplayId"] = "display-2";
    f.host->setHDRStatus(kDisplay, {true, false});
    ASSERT_TRUE(f.choose(3, true));
    f.drain();
    EXPECT_TRUE(f.host->hdrRequests().empty());
    EXPECT_EQ(f.writesOf(0xDC), std::vector<std::uint16_t>{3});
}

TEST(PresetChangeTest, SelectedOnlyWhenTheMonitorReportsThePreset) {
    ChangeFixture f(ProductLine::Gaming);
    f.monitor->setVcp(0xDC, {1, 4});  // firmware that does not take preset 5 (its set is clamped to 4)
    ASSERT_TRUE(f.choose(5));
    f.drain();
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_FALSE(f.results[0].selected);
    EXPECT_EQ(f.settings.presetMode.get().curValue, 4);  // what the monitor reports
}

TEST(PresetChangeTest, IgnoredWhileRunningDisabledOrWithoutAMonitor) {
    ChangeFixture f(ProductLine::Gaming);
    EXPECT_FALSE(f.choose(3, false, false));
    EXPECT_TRUE(f.choose(3));
    EXPECT_FALSE(f.choose(4));  // a change is under way
    f.drain();
    // The refused 4 was dropped and not kept for later. Once the first change has ended, the same
    // choice is accepted.
    EXPECT_EQ(f.writesOf(0xDC), std::vector<std::uint16_t>{3});
    EXPECT_TRUE(f.choose(4));
    f.drain();

    ChangeFixture noHandle(ProductLine::Gaming, false);
    modify(noHandle.settings.brightness, [](SettingValue& v) { v.curValue = 40; });
    // Without a handle the choice is refused before the busy view is shown, so no overlay is left
    // standing.
    EXPECT_FALSE(noHandle.choose(3));
    EXPECT_TRUE(noHandle.host->busyViews().empty());
    EXPECT_EQ(noHandle.settings.brightness.get().curValue, 40);
}

TEST(PresetChangeTest, AChangeFinishingAfterItsPageWentAwayOnlyEndsTheOverlay) {
    ChangeFixture f(ProductLine::Gaming);
    ASSERT_TRUE(f.choose(3));
    f.monitorQueue->runUntilIdle();
    // The monitor side has run and its completion waits on the main queue. With the controller
    // gone, that completion must not call back into the page, yet it still has to end the busy
    // view.
    f.controller.reset();
    f.drain();
    EXPECT_TRUE(f.results.empty());
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
}

// The user's choice reaches the monitor even when the page goes before the monitor queue gets to it.
TEST(PresetChangeTest, AChoiceMadeBeforeThePageWentAwayStillReachesTheMonitor) {
    ChangeFixture f(ProductLine::Gaming);
    ASSERT_TRUE(f.choose(3));
    // One step earlier than in the test above: the write is still queued, so the queued work must
    // not depend on a living controller.
    f.controller.reset();
    f.drain();
    EXPECT_EQ(f.writesOf(0xDC), std::vector<std::uint16_t>{3});
    EXPECT_TRUE(f.results.empty());
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
}

// The HDR and P3 rows show what the monitor reports, not the tile that was clicked.
TEST(PresetChangeTest, AnHDRPresetTheMonitorDidNotTakeLeavesTheHDRRowHidden) {
    ChangeFixture f(ProductLine::Velmor);
    f.monitor->setVcp(0xE3, {0x01FF, 0x0BFF});  // firmware without the HDR presets: 0x1400 is clamped
    ASSERT_TRUE(f.choose(0x14, false));
    f.drain();
    ASSERT_EQ(f.results.size(), 1u);
    // The read back is 0x0BFF, whose high byte 0x0B is neither the chosen 0x14 nor the 0x0A that
    // shows the P3 row.
    EXPECT_FALSE(f.results[0].selected);
    EXPECT_FALSE(f.settings.velmorHDR_isVisible.get());
    EXPECT_FALSE(f.settings.velmorP3_isVisible.get());
    EXPECT_EQ(f.settings.presetMode.get().curValue, 0x0BFF);
}

// A monitor that stops answering costs one unanswered exchange, not the whole re-read: the overlay goes
// and the user can leave the page.
TEST(PresetChangeTest, ASilentMonitorEndsTheChangeAtItsFirstUnansweredExchange) {
    const struct {
        const char* what;
        bool silent;
        bool pictureModeSilent;
    } cases[] = {{"silent", true, false}, {"picture mode unanswered", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeFixture f(ProductLine::Gaming);
        modify(f.settings.brightness, [](SettingValue& v) { v.curValue = 40; });
        f.monitor->setSilent(c.silent);
        // In the second case 0xDC alone is silent and brightness would still answer 50, so the 40
        // kept below proves that the other codes were not read.
        f.monitor->setSilentCode(0xDC, c.pictureModeSilent);
        ASSERT_TRUE(f.choose(3));
        f.drain();
        // Measured on the manual clock, so this limits the waits asked for, not the running time
        // of the test.
        EXPECT_LE(f.clock.sleptTotal(), std::chrono::seconds(20));
        EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
        ASSERT_EQ(f.results.size(), 1u);
        EXPECT_FALSE(f.results[0].selected);
        EXPECT_EQ(f.settings.brightness.get().curValue, 40) << "nothing read, nothing changed";
        EXPECT_FALSE(f.controller->isRunning());
    }
}

TEST(PresetChangeTest, AppearCheckPerLine) {
    // On Velmor the preset sits in the high byte and the low byte counts too: 0x14 matches with
    // sub-mode 01 but not with FF, whereas 0x01 matches with FF. Gaming compares the whole value,
    // so 0x03FF is not preset 3.
    EXPECT_TRUE(presetMatches(0x14, 0x1401, ProductLine::Velmor));
    EXPECT_FALSE(presetMatches(0x14, 0x14FF, ProductLine::Velmor));
    EXPECT_TRUE(presetMatches(0x01, 0x01FF, ProductLine::Velmor));
    EXPECT_FALSE(presetMatches(0x14, 0x01FF, ProductLine::Velmor));
    EXPECT_TRUE(presetMatches(3, 3, ProductLine::Gaming));
    EXPECT_FALSE(presetMatches(3, 0x03FF, ProductLine::Gaming));
}

}  // namespace
