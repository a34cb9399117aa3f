/*
 * Follows a brightness key from the event tap to a monitor's level. The first part checks the step
 * arithmetic, the second which key presses the tap swallows and posts, the third how the adjuster
 * reads, steps, writes and shows a level. Tap and adjuster meet in the manager's
 * isAdjustingBrightness mark: it goes up with a posted request and must come down when the request
 * ends, or later presses are dropped. The adjuster's work waits on a manual queue, so nothing
 * reaches a monitor until a test runs that queue.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "lumora/app/brightness_adjuster.h"
#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/platform/brightness_display.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_media_key_tap.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "test_support.h"

namespace lumora::app {
namespace {

namespace mk = platform::media_keys;
using ::testing::SizeIs;

// Down first rounds to the ten at or below, then goes one ten lower: 25 becomes 20, then 10, while
// 20 also gives 10. Up goes to the next ten above, so 89 gives 90 and 90 gives 100. Results stop
// at 0 and at the maximum, as 3 of 5 going up gives 5.
TEST(BrightnessStepTable, UpToTheNextTenDownToTheTenBelow) {
    const struct {
        std::uint32_t current, maximum;
        const char* type;
        // Empty when the level is already at its end: nothing is written, yet a level is still
        // shown.
        std::optional<std::uint32_t> write;
        std::uint32_t shown;
    } cases[] = {
        {25, 100, "down", 10, 10},         {25, 100, "up", 30, 30},   {20, 100, "down", 10, 10},
        {10, 100, "down", 0, 0},           {95, 100, "up", 100, 100}, {100, 100, "up", std::nullopt, 100},
        {0, 100, "down", std::nullopt, 0}, {5, 100, "down", 0, 0},    {3, 5, "up", 5, 5},
        {90, 100, "up", 100, 100},         {89, 100, "up", 90, 90},   {100, 100, "down", 90, 90},
    };
    for (const auto& c : cases) {
        const auto step = brightnessStep(c.current, c.maximum, c.type);
        // Stops the test here, because the next lines dereference the step.
        ASSERT_TRUE(step) << c.current << " " << c.type;
        EXPECT_EQ(step->write, c.write) << c.current << "/" << c.maximum << " " << c.type;
        EXPECT_EQ(step->shown, c.shown) << c.current << "/" << c.maximum << " " << c.type;
    }
    // An unknown type gives no step at all, unlike a step at the end of the range, which exists
    // but has no write.
    EXPECT_FALSE(brightnessStep(50, 100, "sideways"));
}

// Screen 1 is the built-in panel at the origin; screen 2 an external monitor to its right.
std::vector<platform::OnlineDisplay> twoScreens() {
    platform::OnlineDisplay panel;
    panel.displayId = 1;
    panel.builtIn = true;
    panel.bounds = {0, 0, 1440, 900};
    platform::OnlineDisplay external;
    external.displayId = 2;
    // Begins at x 1440, where the panel's width ends. The pointer at (2000, 500) is therefore on
    // this screen, (100, 100) is on the panel and (-50, -50) is on neither.
    external.bounds = {1440, 0, 2560, 1440};
    return {panel, external};
}

// Starts each test with a live tap and the pointer over the external screen, so a brightness press
// is swallowed unless the test changes something.
class TapFixture : public ::testing::Test {
protected:
    void SetUp() override {
        service->setMouseLocation(platform::ScreenPoint{2000, 500});
        manager.startEventTap();
        ASSERT_TRUE(manager.eventTap());
    }

    // Members are built in the order they are declared, so the service must come before the
    // manager that receives it.
    std::shared_ptr<platform::SimulatedMediaKeyTapService> service =
        std::make_shared<platform::SimulatedMediaKeyTapService>();
    std::vector<MediaKeyEventTapManager::UserInfo> posted;
    bool claim = true;  // whether an observer takes the posted requests
    MediaKeyEventTapManager manager{service, twoScreens, [this](const std::string& name, const auto& info) {
                                        EXPECT_EQ(name, kBrightnessNotification);
                                        posted.push_back(info);
                                        // Called while the manager is still posting. A claim keeps
                                        // the pending mark up after the post returns, until
                                        // finishBrightnessRequest takes it down.
                                        if (claim) manager.claimBrightnessRequest();
                                    }};
};

TEST_F(TapFixture, PressOverAnExternalScreenIsSwallowedAndPosted) {
    // The injected key comes back false when the tap swallows it and true when it passes on to the
    // system.
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessUp, false));
    ASSERT_THAT(posted, SizeIs(1));
    // any_cast throws unless the stored type matches exactly, so this also pins the screen number
    // to std::uint32_t.
    EXPECT_EQ(std::any_cast<std::uint32_t>(posted[0].at(kScreenIdKey)), 2u);
    EXPECT_EQ(std::any_cast<std::string>(posted[0].at(kAdjustmentTypeKey)), "up");
    EXPECT_TRUE(manager.isAdjustingBrightness);

    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessDown, false)) << "pending: swallowed";
    EXPECT_THAT(posted, SizeIs(1)) << "and dropped";
    manager.finishBrightnessRequest();
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessDown, false));
    ASSERT_THAT(posted, SizeIs(2));
    EXPECT_EQ(std::any_cast<std::string>(posted[1].at(kAdjustmentTypeKey)), "down");
}

TEST_F(TapFixture, EverythingElsePassesOn) {
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, true)) << "a release";
    EXPECT_TRUE(service->injectMediaKey(16, false)) << "another media key";
    // The data word is that of a valid brightness press, so only the subtype can be the reason it
    // passes.
    EXPECT_TRUE(service->inject({mk::kSystemDefinedEvent, 7, mk::dataWord(mk::kBrightnessUp, false)}))
        << "another subtype";
    service->setMouseLocation(platform::ScreenPoint{100, 100});
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, false)) << "over the built-in panel";
    service->setMouseLocation(platform::ScreenPoint{-50, -50});
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, false)) << "over no screen";
    service->setMouseLocation(std::nullopt);
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, false)) << "no pointer position";
    EXPECT_TRUE(posted.empty());
    // A key that passes must not leave the mark up, or the next real press would be dropped as
    // pending.
    EXPECT_FALSE(manager.isAdjustingBrightness);
}

TEST_F(TapFixture, AnUntakenRequestDoesNotBlockLaterPresses) {
    claim = false;  // no observer yet
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessUp, false));
    // Nobody claimed the post, so no one would ever finish it; the mark has to be down again at
    // once.
    EXPECT_FALSE(manager.isAdjustingBrightness);
    EXPECT_FALSE(service->injectMediaKey(mk::kBrightnessUp, false));
    EXPECT_THAT(posted, SizeIs(2));
}

TEST_F(TapFixture, TimeoutNoticeFollowsTrustAndTheWindowTurnsTheTapOff) {
    // A timeout notice turns the tap back on only while the process is trusted. Without trust the
    // notice still passes on, but the tap stays off.
    service->setTrusted(false);
    EXPECT_TRUE(service->inject({mk::kTapDisabledByTimeout, 0, 0}));
    EXPECT_FALSE(manager.eventTap()->isEnabled());
    service->setTrusted(true);
    service->inject({mk::kTapDisabledByTimeout, 0, 0});
    EXPECT_TRUE(manager.eventTap()->isEnabled());

    manager.setEventTapEnabled(false);
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, false)) << "a disabled tap sees nothing";
    EXPECT_TRUE(posted.empty());

    manager.removeEventTap();
    EXPECT_FALSE(manager.eventTap());
    EXPECT_EQ(service->tapCount(), 0u);
}

TEST(TapRefused, NoTapIsMadeAndKeysPass) {
    auto service = std::make_shared<platform::SimulatedMediaKeyTapService>();
    service->setRefused(true);
    // The null callback is never reached, since a refused service leaves no tap to post from.
    MediaKeyEventTapManager manager(service, twoScreens, nullptr);
    manager.startEventTap();
    EXPECT_FALSE(manager.eventTap());
    manager.setEventTapEnabled(true);  // nothing to turn on
    EXPECT_TRUE(service->injectMediaKey(mk::kBrightnessUp, false));
}

// Whether any logged line holds the text.
bool logged(const testing::RecordingLogger& logger, const std::string& part) {
    // Kept in a local so that begin and end belong to the same sequence.
    const auto lines = logger.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.message.find(part) != std::string::npos; });
}

std::shared_ptr<platform::SimulatedMonitor> shippedMonitor(const char* file) {
    return platform::SimulatedMonitor::fromFile(std::filesystem::path(LUMORA_SOURCE_DIR) /
                                                "resources/LumoraCenter/SimulatedMonitors" / file);
}

class AdjusterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Guards the calls below, which would dereference a null monitor if a shipped file could
        // not be loaded.
        ASSERT_TRUE(first && second);
        first->setVcp(0x10, {60, 100});
        second->setVcp(0x10, {25, 100});
        // The DisplayId text is what ties a device to the screen number in a request: screen 2 is
        // the first monitor, screen 3 the second.
        devices->deviceList.set({device("NK27QG", "2", first), device("KR32U", "3", second)});
        manager.isAdjustingBrightness = true;  // as the tap leaves it when it posts
    }

    static sdk::LumoraDevicePtr device(const std::string& name, const std::string& displayId,
                                       std::shared_ptr<platform::I2CChannel> channel) {
        // A null channel leaves the device without a channel cell, the case of a listed monitor
        // that cannot be reached.
        auto record = std::make_shared<sdk::LumoraDevice>(
            name, "", name, channel ? std::make_shared<sdk::ChannelCell>(std::move(channel)) : nullptr);
        record->deviceInformation()["DisplayId"] = displayId;
        return record;
    }

    void press(std::uint32_t screen, const std::string& type) {
        manager.isAdjustingBrightness = true;
        // The type goes in as std::string; a plain literal would be held as const char* and
        // refused as malformed.
        adjuster->handleBrightnessNotification({{kScreenIdKey, screen}, {kAdjustmentTypeKey, type}});
        // The handler only queues the step. Reading, writing and showing happen here.
        queue->runUntilIdle();
    }

    // Asks the simulated monitor itself, so a stale value in the adjuster's cache cannot hide a
    // wrong write.
    std::uint16_t level(const std::shared_ptr<platform::SimulatedMonitor>& monitor) {
        return monitor->vcp(0x10)->current;
    }

    std::shared_ptr<platform::SimulatedMonitor> first = shippedMonitor("NK27QG.json");
    std::shared_ptr<platform::SimulatedMonitor> second = shippedMonitor("KR32U.json");
    std::shared_ptr<DevicesViewModel> devices = std::make_shared<DevicesViewModel>();
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<testing::RecordingLogger> logger = std::make_shared<testing::RecordingLogger>();
    std::shared_ptr<platform::RecordingBrightnessDisplay> display =
        std::make_shared<platform::RecordingBrightnessDisplay>();
    platform::ManualClock clock;
    // Has no tap service, screens or callback; it serves only to carry the pending mark.
    MediaKeyEventTapManager manager{nullptr, nullptr, nullptr};
    // Takes the addresses of the manager and the clock, so both are declared before it.
    std::shared_ptr<BrightnessAdjuster> adjuster = std::make_shared<BrightnessAdjuster>(
        BrightnessAdjuster::Parts{devices, logger, queue, &manager, &clock, [this] { return display; }});
};

TEST_F(AdjusterFixture, UpRaisesTheMonitorToTheNextTenAndShowsIt) {
    press(2, "up");
    EXPECT_EQ(level(first), 70);
    EXPECT_EQ(level(second), 25);
    ASSERT_THAT(display->shown(), SizeIs(1));
    const auto shown = display->shown()[0];
    EXPECT_EQ(shown.image, 1);
    EXPECT_EQ(shown.displayId, 2u);
    EXPECT_EQ(shown.priority, 500);
    EXPECT_EQ(shown.msecUntilFade, 1500);
    // The display gets the level after the step, while the log line below holds the 60 read before
    // it.
    EXPECT_EQ(shown.filled, 70u);
    EXPECT_EQ(shown.total, 100u);
    EXPECT_FALSE(shown.locked);
    EXPECT_FALSE(manager.isAdjustingBrightness);
    EXPECT_TRUE(
        logged(*logger, "MainApp;Fetched latest brightness values: currentValue = 60, maxValue = 100"));

    press(3, "down");
    EXPECT_EQ(level(second), 10) << "from 25 down to 10";
}

TEST_F(AdjusterFixture, TheReadIsCachedForSixtySecondsForTheSameMonitor) {
    press(2, "up");                  // reads 60, writes 70
    first->setVcp(0x10, {40, 100});  // changed at the monitor's own buttons
    clock.advance(std::chrono::seconds(59));
    press(2, "up");
    EXPECT_EQ(level(first), 80) << "the cached 70 is stepped, the change is not seen";
    EXPECT_TRUE(logged(*logger, "MainApp;Using cached brightness values: currentValue = 70, maxValue = 100"));

    // More than sixty seconds after the second press too, so the value is stale even if that press
    // renewed its time.
    clock.advance(std::chrono::seconds(61));
    // Set again because the press above wrote 80 over the earlier 40.
    first->setVcp(0x10, {40, 100});
    press(2, "up");
    EXPECT_EQ(level(first), 50) << "stale: read again";

    press(3, "up");
    EXPECT_EQ(level(second), 30) << "another monitor is read";
    // The cache remembers one monitor, now the last one stepped.
    EXPECT_EQ(adjuster->lastSeenMediaAuxSetting().lastMonitorId, 3u);
}

TEST_F(AdjusterFixture, FirstStepAfterStartReadsWhateverTheNumber) {
    // The seed names display 0 a day ago; even a monitor numbered 0 is read.
    devices->deviceList.set({device("NK27QG", "0", first)});
    press(0, "down");
    // Going from 60 to 50 shows that the level came from the monitor, not from the seed.
    EXPECT_EQ(level(first), 50);
    EXPECT_TRUE(logged(*logger, "Fetched latest"));
}

TEST_F(AdjusterFixture, ThePendingMarkClearsOnEveryPath) {
    // Malformed requests.
    for (const MediaKeyEventTapManager::UserInfo& info :
         {MediaKeyEventTapManager::UserInfo{}, MediaKeyEventTapManager::UserInfo{{kScreenIdKey, 2}},
          MediaKeyEventTapManager::UserInfo{{kScreenIdKey, std::uint32_t{2}}, {kAdjustmentTypeKey, "up"}}}) {
        manager.isAdjustingBrightness = true;
        // The second request holds the screen as int and the third the type as const char*.
        // Neither is the exact type expected, so both count as missing.
        adjuster->handleBrightnessNotification(info);
        EXPECT_FALSE(manager.isAdjustingBrightness);
    }
    EXPECT_TRUE(logged(*logger, "MainApp;Invalid or missing userInfo in BrightnessNotification"));
    // Malformed requests are turned away before anything is queued.
    EXPECT_EQ(queue->pendingCount(), 0u);

    press(9, "up");  // no such monitor
    EXPECT_FALSE(manager.isAdjustingBrightness);

    devices->deviceList.set({device("NK27QG", "2", nullptr)});
    press(2, "up");  // no channel
    EXPECT_FALSE(manager.isAdjustingBrightness);

    devices->deviceList.set({device("NK27QG", "2", first)});
    // No press has succeeded so far, so nothing is cached and the step has to ask the silent
    // monitor.
    first->setSilent(true);
    press(2, "up");  // the read fails
    EXPECT_FALSE(manager.isAdjustingBrightness);
    EXPECT_TRUE(logged(*logger, "MainApp;Failed to get brightness value"));
    EXPECT_TRUE(display->shown().empty());

    // The monitor answers again, which leaves the empty list as the only reason for the next press
    // to fail.
    first->setSilent(false);
    devices->deviceList.set({});
    press(2, "up");  // an empty list
    EXPECT_FALSE(manager.isAdjustingBrightness);
}

TEST_F(AdjusterFixture, AFailedWriteIsNeitherCachedNorShown) {
    press(2, "up");  // 60 -> 70, cached
    ASSERT_THAT(display->shown(), SizeIs(1));
    // Far more failures than one press should need, so repeated tries cannot get the write
    // through.
    first->failNextWrites(1000);
    press(2, "up");
    EXPECT_FALSE(manager.isAdjustingBrightness);
    // Still the 70 of the last good write, not the 80 that failed. Had 80 been cached, the last
    // press would write 90.
    EXPECT_EQ(adjuster->lastSeenMediaAuxSetting().lastValue, 70u);
    EXPECT_THAT(display->shown(), SizeIs(1));
    first->failNextWrites(0);
    first->resetStatistics();
    press(2, "up");
    EXPECT_EQ(level(first), 80) << "the next press steps from the level the monitor really has";
}

// The whole text must be a number that fits 32 bits. 4294967298 is 2 to the power 32 plus 2, so a
// parser that wrapped would wrongly take it for screen 2.
TEST_F(AdjusterFixture, DisplayIdIsDecimalWithAnOptionalPlus) {
    const struct {
        const char* id;
        bool matches;
    } cases[] = {{"+2", true}, {"2", true},   {"02", true},          {"2x", false},
                 {"", false},  {"-2", false}, {"4294967298", false}, {" 2", false}};
    for (const auto& c : cases) {
        first->setVcp(0x10, {60, 100});
        devices->deviceList.set({device("NK27QG", c.id, first)});
        // Past the sixty seconds of the cache; otherwise a matching row would step the 70 cached
        // by an earlier one instead of the 60 just set.
        clock.advance(std::chrono::minutes(2));  // read every time
        press(2, "up");
        EXPECT_EQ(level(first), c.matches ? 70 : 60) << c.id;
    }
}

TEST_F(AdjusterFixture, TheStepUsesTheListAsItWasOnTheMainQueue) {
    manager.isAdjustingBrightness = true;
    // Calls the handler without press, which would run the queue before the list could change.
    adjuster->handleBrightnessNotification(
        {{kScreenIdKey, std::uint32_t{2}}, {kAdjustmentTypeKey, std::string("up")}});
    devices->deviceList.set({});  // the host changes the list before the step runs
    queue->runUntilIdle();
    // The device was picked when the request was handled, so emptying the list afterwards does not
    // stop the step.
    EXPECT_EQ(level(first), 70);
}


}  // namespace
}  // namespace lumora::app
