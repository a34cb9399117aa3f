#include "model/picture_page_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/meeting_clock.h"
#include "lumora/testing/recording_main_app_service.h"
#include "model/monitor_work_queue.h"
#include "model/pellora.h"
#include "model/pellora_context.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::ManualClock;
using lumora::platform::ManualQueue;
using lumora::sdk::DeviceStatus;
using lumora::sdk::ProductLine;
using lumora::testing::MeetingClock;
using lumora::testing::RecordingMainAppService;

namespace {

constexpr std::uint16_t kMakersSeries = 0x07;

struct PageFixture {
    TemporaryFolder dataFolder;
    ManualClock clock;
    std::shared_ptr<ManualQueue> monitorQueue = std::make_shared<ManualQueue>();
    ManualQueue mainQueue;
    MonitorWorkQueue work{monitorQueue, mainQueue};
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
    std::shared_ptr<RecordingMainAppService> host = std::make_shared<RecordingMainAppService>();
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor;
    lumora::sdk::LumoraDevicePtr device;
    std::unique_ptr<PicturePageController> page;

    // A monitor of `series` that answers every picture code but lists only some of them.
    static std::shared_ptr<lumora::platform::SimulatedMonitor> makeMonitor(const std::string& displayName,
                                                                           const std::string& serial,
                                                                           std::uint16_t series) {
        std::map<std::uint8_t, lumora::platform::SimulatedVcpValue> vcp;
        for (const std::uint8_t code : {0x87, 0xE0, 0xE6, 0x10, 0x12, 0x8A, 0x90, 0x16, 0x18, 0x1A,
                                        0x6C, 0x6E, 0x70, 0xF2, 0x14, 0x72, 0x6B, 0xE5, 0xFD, 0xFF}) {
            vcp[code] = {1, 100};
        }
        vcp[0xDC] = {3, 10};
        vcp[0xEF] = {series, 0xFF};
        return lumora::sdk::testing::makeMonitor(lumora::sdk::testing::monitorFacts(displayName, serial),
                                                 "(prot(monitor)type(LCD)model(" + displayName +
                                                     ")vcp(10 12 14(01 02) 87 E0 E5 DC(01 02 03) FD(02)))",
                                                 std::move(vcp));
    }
    static lumora::sdk::LumoraDevicePtr deviceOf(
        const std::string& displayName, const std::string& serial,
        std::shared_ptr<lumora::platform::SimulatedMonitor> monitor) {
        return std::make_shared<lumora::sdk::LumoraDevice>(
            displayName, serial, displayName, std::make_shared<lumora::sdk::ChannelCell>(std::move(monitor)));
    }

    explicit PageFixture(const std::string& displayName, std::uint16_t series = kMakersSeries) {
        host->setDataFolder(dataFolder.path().string());
        monitor = makeMonitor(displayName, "SN9", series);
        device = deviceOf(displayName, "SN9", monitor);
        page = std::make_unique<PicturePageController>(
            context, work, device, host, logger, shippedBundle(), clock,
            [](std::uint32_t value) { return value == kMakersSeries; });
    }
    void drain() {
        while (monitorQueue->runUntilIdle() + mainQueue.runUntilIdle() > 0) {
        }
    }
};

TEST(PicturePageTest, AppearReadsInOrderAndAppliesEverythingOnTheMainQueue) {
    PageFixture f("NK27QG");
    ::testing::internal::CaptureStdout();
    f.page->appear();
    EXPECT_EQ(f.host->busyViews(), std::vector<bool>{true});
    f.drain();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "diagnostics go to the log";
    const auto& logged = f.logger->messages();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "self.deviceSeries:Gaming"), logged.end());
    EXPECT_EQ(DeviceStatus::Series.load(), ProductLine::Gaming);

    std::vector<std::string> steps;
    for (const auto& message : f.logger->messages()) {
        if (message.rfind("GetVCPValue: ", 0) == 0 || message.rfind("[Pellora]DeviceSeries", 0) == 0 ||
            message.rfind("[Pellora] paserCapabilityStringMain", 0) == 0) {
            steps.push_back(message.substr(0, message.find(':')));
        }
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(f.logger->messages()[0], "GetVCPValue: [Pellora]GetMonitorSupport");
    EXPECT_EQ(steps[1], "[Pellora]DeviceSeries");
    EXPECT_EQ(steps[2], "[Pellora] paserCapabilityStringMain capabilitiesString");
    // Only what the capability string lists, each once, in the reading's order: the picture mode,
    // the listed common settings and the dark-area level; its unlisted codes are never asked for.
    std::vector<std::string> reads;
    for (const auto& message : f.logger->messages()) {
        if (message.rfind("GetVCPValue: [Pellora]get ", 0) == 0) reads.push_back(message.substr(26));
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"presetMode", "sharpness", "glidaraValue", "brightness",
                                               "contrast", "colorTemp", "umbrex"}));
    auto gets = f.monitor->statistics().vcpGetsByCode;
    gets.erase(lumora::sdk::vcp::kFirmware);  // the capability cache's key
    EXPECT_EQ(gets,
              (std::map<std::uint8_t, std::int64_t>{
                  {0xEF, 1}, {0xDC, 1}, {0x87, 1}, {0xE0, 1}, {0x10, 1}, {0x12, 1}, {0x14, 1}, {0xE5, 1}}));

    const auto& settings = f.page->settings();
    EXPECT_EQ(settings.presetMode.get().curValue, 3);
    EXPECT_TRUE(settings.brightness.get().isVisible);
    EXPECT_TRUE(settings.umbrex.get().isVisible);
    EXPECT_FALSE(settings.sharpness.get().isVisible);  // listed, hidden on the Gaming line
    EXPECT_TRUE(f.context->presetRows().row(GamingPreset::sRGB)->isVisible);
    EXPECT_TRUE(settings.dnlr.get().isVisible);
    EXPECT_EQ(settings.colorTemp.get().isEnable, false);  // the shipped sRGB mode locks colour temperature
    EXPECT_TRUE(settings.brightness.get().isEnable);
    EXPECT_TRUE(f.page->isLoaded.get());
    EXPECT_FALSE(f.page->showPopup.get());
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
    DeviceStatus::Series.store(ProductLine::NONE);
}

// Each monitor's reads run on that monitor's own queue: two pages load side by side, their DDC/CI
// waits under way at once, where behind one queue the second would wait for the whole first load.
TEST(PicturePageTest, TwoMonitorsLoadSideBySide) {
    ManualQueue mainQueue;
    MeetingClock bothAtOnce(2);  // before the plug-in, whose monitor queues may still wait on it at the end
    Pellora plugin(nullptr, nullptr, nullptr, nullptr, {}, nullptr, mainQueue);
    auto context = std::make_shared<PelloraContext>();
    std::vector<std::unique_ptr<PicturePageController>> pages;
    for (const char* serial : {"SN1", "SN2"}) {
        const auto device = PageFixture::deviceOf("NK27QG", serial,
                                                  PageFixture::makeMonitor("NK27QG", serial, kMakersSeries));
        pages.push_back(std::make_unique<PicturePageController>(
            context, plugin.monitorWork(device), device, nullptr, nullptr, shippedBundle(), bothAtOnce,
            [](std::uint32_t value) { return value == kMakersSeries; }));
    }
    ::testing::internal::CaptureStdout();
    for (auto& page : pages) page->appear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(pages[0]->isLoaded.get() && pages[1]->isLoaded.get()) &&
           std::chrono::steady_clock::now() < deadline) {
        if (mainQueue.runUntilIdle() == 0) std::this_thread::yield();
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(pages[0]->isLoaded.get() && pages[1]->isLoaded.get());
    EXPECT_EQ(bothAtOnce.mostAtOnce(), 2) << "the second monitor's reads waited for the first's";
    DeviceStatus::Series.store(ProductLine::NONE);
}

TEST(PicturePageTest, AMonitorOfAnotherSeriesGetsThePopupAndNoFurtherTraffic) {
    PageFixture f("JN27", 0x99);
    ::testing::internal::CaptureStdout();
    f.page->appear();
    f.drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(f.page->showPopup.get());
    EXPECT_EQ(f.monitor->statistics().vcpGets, 1);  // only the series identity
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, 0);
    EXPECT_TRUE(f.page->settings().brightness.get().isVisible);  // the default layout
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
    DeviceStatus::Series.store(ProductLine::NONE);
}

TEST(PicturePageTest, LinesWithoutPresetsAreNeverAsked) {
    PageFixture f("QRW1");
    ::testing::internal::CaptureStdout();
    f.page->appear();
    f.drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(f.page->showPopup.get());
    EXPECT_EQ(f.monitor->statistics().vcpGets, 0);
    DeviceStatus::Series.store(ProductLine::NONE);
}

TEST(PicturePageTest, TitlesAndRowLabelsPerLine) {
    EXPECT_STREQ(PicturePageController::pageTitle(ProductLine::Gaming), "Tavrin");
    EXPECT_STREQ(PicturePageController::pageTitle(ProductLine::Portable), "Lustrel");
    EXPECT_STREQ(PicturePageController::pageTitle(ProductLine::Velmor), "Preset");
    EXPECT_STREQ(PicturePageController::modeRowLabel(ProductLine::MainStream), "Standard mode settings");
    EXPECT_STREQ(PicturePageController::modeRowLabel(ProductLine::Gaming), "Mode settings");
    EXPECT_STREQ(PicturePageController::modeRowLabel(ProductLine::Velmor), "");
}

TEST(PicturePageTest, ResetFansOutAndReadsOnceAndALatePageIsNotTouched) {
    PageFixture f("NK27QG");
    f.page->reset();
    f.drain();
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
    EXPECT_EQ(f.page->settings().brightness.get().curValue, 1);

    f.page->reset();
    f.monitorQueue->runUntilIdle();
    f.page.reset();
    f.drain();
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false, true, false}));
}

// Compare writes go through the monitor queue, behind the writes still waiting there, never on the
// thread of the press.
TEST(PicturePageTest, CompareWritesQueueBehindWaitingWrites) {
    PageFixture f("NK27QG");
    ::testing::internal::CaptureStdout();
    f.page->appear();
    f.drain();
    ::testing::internal::GetCapturedStdout();
    const auto brightnessWrites = [&] { return vcpWritesOf(*f.monitor, 0x10); };
    auto& settings = f.page->settings();
    ASSERT_EQ(settings.brightness.get().lastValue, 1);
    modify(settings.brightness, [](SettingValue& v) { v.curValue = 70; });
    f.work.write("brightness@SN9", [&f] {
        lumora::sdk::VCPAPI api(f.clock);
        api.SetBrightness(f.device->handle(), 70);
    });
    f.page->comparePressed();
    EXPECT_EQ(settings.brightness.get().curValue, 1);  // the model swaps at once
    EXPECT_TRUE(brightnessWrites().empty());
    f.page->compareReleased();
    EXPECT_EQ(settings.brightness.get().curValue, 70);
    EXPECT_TRUE(brightnessWrites().empty());
    f.drain();
    EXPECT_EQ(brightnessWrites(), (std::vector<std::uint16_t>{70, 1, 70}));
    DeviceStatus::Series.store(ProductLine::NONE);
}

// The overlay belongs to the host's window: it ends however far the load or Reset had got when the
// page went away.
TEST(PicturePageTest, TheOverlayEndsWhenThePageGoesDuringLoadOrReset) {
    const struct {
        const char* name;
        bool reset;
        int stepsBeforeLeaving;  // alternating monitor-queue and main-queue runs
    } cases[] = {
        {"load, before the check", false, 0}, {"load, after the check", false, 1},
        {"load, reading queued", false, 2},   {"load, reading done", false, 3},
        {"reset, before the write", true, 0}, {"reset, after the read", true, 1},
    };
    for (const auto& c : cases) {
        PageFixture f("NK27QG");
        ::testing::internal::CaptureStdout();
        if (c.reset) {
            f.page->reset();
        } else {
            f.page->appear();
        }
        for (int step = 0; step < c.stepsBeforeLeaving; ++step) {
            if (step % 2 == 0) {
                f.monitorQueue->runUntilIdle();
            } else {
                f.mainQueue.runUntilIdle();
            }
        }
        f.page.reset();
        f.drain();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false})) << c.name;
        DeviceStatus::Series.store(ProductLine::NONE);
    }
}

// A page replaced during its load (a look change rebuilds it): the old page's end does not hide the
// overlay while the new page still loads.
TEST(PicturePageTest, TheOverlayStaysWhileAReplacingPageStillLoads) {
    PageFixture f("NK27QG");
    ::testing::internal::CaptureStdout();
    f.page->appear();
    auto replacing = std::make_unique<PicturePageController>(
        f.context, f.work, f.device, f.host, f.logger, shippedBundle(), f.clock,
        [](std::uint32_t value) { return value == kMakersSeries; });
    replacing->appear();
    f.page.reset();
    f.monitorQueue->runUntilIdle();
    f.mainQueue.runUntilIdle();  // the old page's end; the new page's reading is queued
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, true}));
    f.drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(replacing->isLoaded.get());
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, true, false}));
    DeviceStatus::Series.store(ProductLine::NONE);
}

}  // namespace

// A monitor that answers everything but its picture mode: the page says it did not answer, rather
// than coming up with every control disabled and nothing said; a Reset it answers clears that.
TEST(PicturePageTest, APictureModeTheMonitorDoesNotAnswerIsReportedToThePage) {
    PageFixture f("NK27QG");
    f.monitor->setSilentCode(0xDC, true);
    ::testing::internal::CaptureStdout();
    f.page->appear();
    f.drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(f.page->isLoaded.get());
    // It answered the support check: it stopped answering, DDC/CI is on.
    EXPECT_EQ(f.page->settings().notice.get(), MonitorNotice::stoppedAnswering);
    f.monitor->setSilentCode(0xDC, false);
    f.page->reset();
    f.drain();
    EXPECT_EQ(f.page->settings().notice.get(), MonitorNotice::none);
    EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false, true, false}));
    DeviceStatus::Series.store(ProductLine::NONE);
}
