#include "model/picture_page_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "lumora/monitor/display_detection.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/meeting_clock.h"
#include "lumora/testing/recording_main_app_service.h"
#include "model/monitor_work_queue.h"
#include "model/pellora.h"
#include "model/pellora_context.h"
#include "model/preset_catalogue.h"
#include "model/preset_change.h"
#include "model/sub_mode_rows.h"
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
    static lumora::sdk::LumoraDevicePtr deviceOf(const std::string& displayName, const std::string& serial,
                                                 std::shared_ptr<lumora::platform::I2CChannel> monitor) {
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

// A wholly silent monitor (DDC/CI off): the load ends at its first unanswered request and says so,
// without the popup for another maker's monitor; a monitor the start's check found silent costs that
// request only (one write, refused, with no wait), not the transport's retries.
TEST(PicturePageTest, AWhollySilentMonitorEndsTheLoadAtItsFirstRequestAndSaysSo) {
    for (const bool probedSilent : {false, true}) {
        SCOPED_TRACE(probedSilent ? "found silent at start" : "not checked at start");
        PageFixture f("NK27QG");
        f.monitor->setSilent(true);
        if (probedSilent) {
            EXPECT_FALSE(lumora::sdk::probeMonitor(f.device->handle(), f.clock));
        }
        f.clock.resetSleeps();
        const auto writesBefore = f.monitor->statistics().writes;  // the start's check, where it ran
        ::testing::internal::CaptureStdout();
        f.page->appear();
        f.drain();
        ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(f.page->showPopup.get()) << "not called another maker's monitor";
        EXPECT_EQ(f.page->settings().notice.get(), MonitorNotice::didNotAnswer);
        EXPECT_EQ(f.monitor->statistics().writes - writesBefore,
                  probedSilent ? 1 : lumora::sdk::SiliconDDC::kCycles * lumora::sdk::SiliconDDC::kWritesPerCycle)
            << "one request, asked once";
        EXPECT_EQ(f.clock.sleepCount(), probedSilent ? 0 : 110);
        EXPECT_EQ(f.monitor->statistics().capabilityRequests, 0);
        EXPECT_EQ(f.host->busyViews(), (std::vector<bool>{true, false}));
        DeviceStatus::Series.store(ProductLine::NONE);
    }
}

// A capability string the monitor cuts short is asked once per run, however often the page loads; the
// page says the capabilities could not be read whole and Reset and Compare are off.
TEST(PicturePageTest, ACutCapabilityStringIsAskedOnceAndThePageSaysSo) {
    PageFixture f("NK27QG");
    const std::string whole = f.monitor->capabilities();
    ASSERT_TRUE(f.monitor->setCapabilities(whole.substr(0, whole.size() / 2)));
    ::testing::internal::CaptureStdout();
    f.page->appear();
    f.drain();
    const auto requests = f.monitor->statistics().capabilityRequests;
    EXPECT_GT(requests, 0);
    EXPECT_EQ(f.page->settings().notice.get(), MonitorNotice::capabilitiesCut);
    EXPECT_FALSE(f.context->capabilitiesWhole.get());
    EXPECT_TRUE(f.context->isSupportedMonitor.get());
    f.page->appear();
    f.drain();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.monitor->statistics().capabilityRequests, requests) << "not asked again in this run";
    EXPECT_EQ(f.page->settings().notice.get(), MonitorNotice::capabilitiesCut);
    DeviceStatus::Series.store(ProductLine::NONE);
}

namespace {

// A monitor's faults as a user meets them, in front of the simulated monitor: after `replies` more
// replies it stops answering (its firmware hangs: requests are taken, nothing comes back) or is
// unplugged (nothing is taken at all); or it takes VCP set requests without acting on them.
class FaultyChannel final : public lumora::platform::I2CChannel {
public:
    enum class Stop { never, hangs, unplugged };

    FaultyChannel(std::shared_ptr<lumora::platform::SimulatedMonitor> monitor, const ManualClock& clock)
        : monitor_(std::move(monitor)), clock_(clock) {}

    void stopAfter(Stop stop, int replies) {
        stop_ = stop;
        repliesLeft_ = replies;
        waitsAtStop_.reset();
    }
    void refuseWrites(bool refuse) { refuseWrites_ = refuse; }
    // The protocol's waits counted since the monitor first left a transfer unanswered.
    std::int64_t waitsSinceStop() const { return waitsAtStop_ ? clock_.sleepCount() - *waitsAtStop_ : 0; }

    bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) override {
        if (stopped() && stop_ == Stop::unplugged) {
            return noAnswer();
        }
        constexpr std::uint8_t kVcpSet = 0x03;
        if (refuseWrites_ && bytes.size() > 1 && bytes[1] == kVcpSet) {
            return true;
        }
        return monitor_->write(chip, dataAddress, bytes);
    }
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override {
        if (stopped()) {
            return noAnswer();
        }
        const bool read = monitor_->read(chip, offset, buffer);
        if (read && chip == lumora::platform::kDDCCIChipAddress && stop_ != Stop::never) {
            --repliesLeft_;
        }
        return read;
    }
    std::string path() const override { return monitor_->path(); }

private:
    bool stopped() const { return stop_ != Stop::never && repliesLeft_ <= 0; }
    bool noAnswer() {
        if (!waitsAtStop_) {
            waitsAtStop_ = clock_.sleepCount();
        }
        return false;
    }

    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor_;
    const ManualClock& clock_;
    Stop stop_ = Stop::never;
    int repliesLeft_ = 0;
    bool refuseWrites_ = false;
    std::optional<std::int64_t> waitsAtStop_;
};

// The picture page of one monitor as the user drives it: its load, a preset click, Reset and a
// sub-mode press, over a monitor in front of which faults are put.
struct PageDriver {
    enum class Action { load, presetChange, reset, subModePress };
    enum class Fault {
        silentFromTheStart,
        silentAfterReplies,
        unpluggedMidLoad,
        unsupportedPictureMode,
        refusedWrites
    };

    // One unanswered DDC/CI read: ten cycles of ten unacknowledged writes and one read, 50 ms each. Each
    // code is tried up to three times, so the first silent code costs three of them, and the reading
    // asks nothing after it.
    static constexpr std::int64_t kOneUnansweredExchange = 110;
    static constexpr std::int64_t kOneUnansweredCode = 3 * kOneUnansweredExchange;

    PageFixture f{"NK27QG"};
    std::shared_ptr<FaultyChannel> channel = std::make_shared<FaultyChannel>(f.monitor, f.clock);
    lumora::sdk::LumoraDevicePtr device = PageFixture::deviceOf("NK27QG", "SN9", channel);
    std::unique_ptr<PicturePageController> page;
    std::unique_ptr<PresetChangeController> change;
    std::unique_ptr<SubModeRowController> rows;

    PageDriver() {
        // A first visit stores the capability string, as any later start finds it.
        open();
        page->appear();
        f.drain();
    }
    void open() {
        rows.reset();
        change.reset();
        page = std::make_unique<PicturePageController>(
            f.context, f.work, device, f.host, f.logger, shippedBundle(), f.clock,
            [](std::uint32_t value) { return value == kMakersSeries; });
        change = std::make_unique<PresetChangeController>(f.context, f.work, page->settings(), device,
                                                          ProductLine::Gaming, f.host, f.logger, f.clock);
        // The row's exchanges are those of every line; the Gaming monitor stands in for the Velmor one.
        rows = std::make_unique<SubModeRowController>(SubModeRowController::Row::p3, f.work, page->settings(),
                                                      device, ProductLine::Gaming, f.logger, f.clock, f.host);
    }
    void leave() {
        rows.reset();
        change.reset();
        page.reset();
    }
    void inject(Fault fault) {
        switch (fault) {
            case Fault::silentFromTheStart:
                f.monitor->setSilent(true);
                break;
            case Fault::silentAfterReplies:
                channel->stopAfter(FaultyChannel::Stop::hangs, 2);
                break;
            case Fault::unpluggedMidLoad:
                channel->stopAfter(FaultyChannel::Stop::unplugged, 2);
                break;
            case Fault::unsupportedPictureMode:
                f.monitor->removeVcp(0xDC);  // still listed: the monitor answers "unsupported"
                break;
            case Fault::refusedWrites:
                channel->refuseWrites(true);
                break;
        }
    }
    void start(Action action) {
        switch (action) {
            case Action::load:
                open();
                page->appear();
                break;
            case Action::presetChange:
                change->choose(PresetTile{rawValue(GamingPreset::fps), false, "FPS", true});
                break;
            case Action::reset:
                page->reset();
                break;
            case Action::subModePress:
                rows->press(0);
                break;
        }
    }
};

const char* nameOf(PageDriver::Action action) {
    constexpr const char* kNames[] = {"page load", "preset change", "Reset", "sub-mode press"};
    return kNames[static_cast<int>(action)];
}
const char* nameOf(PageDriver::Fault fault) {
    constexpr const char* kNames[] = {"silent from the start", "silent after 2 replies", "unplugged mid-load",
                                      "unsupported 0xDC", "refused writes"};
    return kNames[static_cast<int>(fault)];
}

// Every action over every fault: the overlay goes within the waits of one unanswered exchange, the page
// says once what happened (a monitor that answered anything is not sent to its DDC/CI setting), the
// selection is what the monitor reported, and a page the user leaves meanwhile lets go of the overlay
// at once, its late results touching nothing.
TEST(PageDriverTest, EveryActionOverEveryFault) {
    using Action = PageDriver::Action;
    using Fault = PageDriver::Fault;
    const MonitorNotice kNone = MonitorNotice::none;
    const MonitorNotice kSilent = MonitorNotice::didNotAnswer;
    const MonitorNotice kStopped = MonitorNotice::stoppedAnswering;
    const MonitorNotice kRefused = MonitorNotice::didNotTakeChange;
    const struct {
        Fault fault;
        Action action;
        MonitorNotice notice;
        bool modeShown;  // the page holds a picture mode of this monitor afterwards
    } rows[] = {
        // Silent at the support check: the load ends there and the page says the monitor did not answer.
        {Fault::silentFromTheStart, Action::load, kSilent, false},
        {Fault::silentFromTheStart, Action::presetChange, kSilent, true},
        {Fault::silentFromTheStart, Action::reset, kSilent, true},
        {Fault::silentFromTheStart, Action::subModePress, kSilent, true},
        // Two replies into a load are the support check and the firmware version: the mode goes unread.
        {Fault::silentAfterReplies, Action::load, kStopped, false},
        {Fault::silentAfterReplies, Action::presetChange, kStopped, true},
        {Fault::silentAfterReplies, Action::reset, kStopped, true},
        {Fault::silentAfterReplies, Action::subModePress, kStopped, true},
        {Fault::unpluggedMidLoad, Action::load, kStopped, false},
        {Fault::unpluggedMidLoad, Action::presetChange, kStopped, true},
        {Fault::unpluggedMidLoad, Action::reset, kStopped, true},
        {Fault::unpluggedMidLoad, Action::subModePress, kStopped, true},
        {Fault::unsupportedPictureMode, Action::load, kNone, false},
        {Fault::unsupportedPictureMode, Action::presetChange, kRefused, true},
        {Fault::unsupportedPictureMode, Action::reset, kNone, true},
        {Fault::unsupportedPictureMode, Action::subModePress, kRefused, true},
        {Fault::refusedWrites, Action::load, kNone, true},
        {Fault::refusedWrites, Action::presetChange, kRefused, true},
        {Fault::refusedWrites, Action::reset, kNone, true},
        {Fault::refusedWrites, Action::subModePress, kRefused, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.fault)) + ", " + nameOf(row.action));
        {
            PageDriver d;
            ::testing::internal::CaptureStdout();
            const auto modeBefore = d.page->settings().presetMode.get().curValue;
            const auto viewsBefore = d.f.host->busyViews().size();
            d.f.clock.resetSleeps();
            d.inject(row.fault);
            d.start(row.action);
            d.f.drain();
            const auto waits = d.f.clock.sleepCount();
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            std::printf("[ waits    ] %-22s %-15s %4lld waits (%5.2f s), %4lld after the monitor stopped\n",
                        nameOf(row.fault), nameOf(row.action), static_cast<long long>(waits),
                        static_cast<double>(d.f.clock.sleptTotal().count()) / 1e6,
                        static_cast<long long>(d.channel->waitsSinceStop()));

            const auto views = d.f.host->busyViews();
            EXPECT_FALSE(views.empty() || views.back()) << "the overlay ends";
            EXPECT_EQ(views.size() - viewsBefore, 2u);
            EXPECT_LE(d.channel->waitsSinceStop(), PageDriver::kOneUnansweredCode);
            if (row.fault == Fault::silentFromTheStart) {
                EXPECT_LE(waits, PageDriver::kOneUnansweredCode) << "the first silent code ends the reading";
            } else if (row.fault == Fault::unsupportedPictureMode || row.fault == Fault::refusedWrites) {
                EXPECT_LE(waits, 60) << "an answering monitor costs two waits a code";
            }
            const auto& settings = d.page->settings();
            EXPECT_EQ(settings.notice.get(), row.notice);
            EXPECT_EQ(settings.presetModeWasRead.get(), row.modeShown);
            EXPECT_LE(d.f.logger->count("did not answer 0x"), 1) << "said once";
            if (row.modeShown) {
                // What the monitor holds; where it no longer reports its mode, what it last reported.
                const auto held = d.f.monitor->vcp(0xDC);
                EXPECT_EQ(settings.presetMode.get().curValue, held ? held->current : modeBefore);
                if (row.fault == Fault::refusedWrites) {
                    EXPECT_EQ(settings.presetMode.get().curValue, modeBefore);
                }
            }
            if (row.action == Action::load && row.fault == Fault::silentFromTheStart) {
                EXPECT_FALSE(d.page->showPopup.get()) << "a silent monitor is no unsupported one";
            }
            if (row.action == Action::subModePress) {
                EXPECT_NE(d.rows->selectedButton.get(),
                          std::optional<std::uint32_t>(
                              SubModeRowController::buttons(SubModeRowController::Row::p3)[0].rawValue))
                    << "the press the monitor did not take is not shown as selected";
            }
        }
        // The user goes to another page while the monitor is still being asked.
        {
            PageDriver d;
            ::testing::internal::CaptureStdout();
            d.inject(row.fault);
            d.start(row.action);
            d.leave();
            EXPECT_FALSE(d.f.host->busyViews().back()) << "the page that went lets go of the overlay";
            const auto views = d.f.host->busyViews().size();
            d.f.drain();
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(d.f.host->busyViews().size(), views) << "late results touch nothing";
        }
    }
    DeviceStatus::Series.store(ProductLine::NONE);
}

}  // namespace
