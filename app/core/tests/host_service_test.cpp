/*
 * Checks HostService, the object plug-ins call back into: it merges device reports into a shared
 * list, hands input events to plug-ins by name, and passes display, notification and refresh calls
 * on to the parts given at creation. Device reports and refreshes take effect once the manual
 * queue runs, while input callbacks and window notifications are checked right after the call. One
 * test loads plug-in libraries from a temporary folder instead of using fakes. The closing tests
 * cover the selection mark stored in a device record and the row titles built from such records.
 */
#include "lumora/app/host_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

#include "lumora/app/device_selection_mark.h"
#include "lumora/app/main_app_view_notification.h"
#include "lumora/contract/hid_manager.h"
#include "lumora/contract/hotkey_manager.h"
#include "lumora/contract/mouse_event_monitor.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/display_settings.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "lumora/platform/sim/simulated_key_event_source.h"
#include "lumora/platform/sim/simulated_pointer_event_source.h"
#include "test_support.h"

using lumora::app::HostService;
using lumora::app::HostServiceParts;
using lumora::app::MainAppViewNotificationType;
using lumora::app::Notification;
using lumora::platform::PanelDisplay;
using lumora::sdk::LoggerLevel;
using lumora::sdk::LumoraDevice;
using lumora::sdk::LumoraDevicePtr;
using namespace lumora::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds a record with exactly the given information. By default it has no "isSelected" entry, so
// a mark seen later in a test was written by the host's merge and not by the setup.
LumoraDevicePtr monitor(const std::string& name, const std::string& serial, const std::string& display,
                        std::map<std::string, std::string> information = {}) {
    auto device = std::make_shared<LumoraDevice>(name, serial, display, nullptr);
    device->setDeviceInformation(std::move(information));
    return device;
}

// "display: key=value ..." for every listed record, in list order.
std::vector<std::string> describe(const std::vector<LumoraDevicePtr>& list) {
    std::vector<std::string> lines;
    for (const auto& device : list) {
        std::string line = device->displayName() + ":";
        // The expected strings depend on the order of the keys. The information comes from a
        // std::map, which sorts capitals before small letters, so "DisplayId" stands before
        // "isSelected".
        for (const auto& [key, value] : device->deviceInformation()) line += " " + key + "=" + value;
        lines.push_back(line);
    }
    return lines;
}

// The host over fake plug-ins "A", "B" and a second "A", the SDK's input services over their
// simulations, simulated displays, a notification centre and console of its own, and a manual queue.
class Host : public ::testing::Test {
protected:
    FakePluginSet fakes;
    // The host gets the address of `center` and a console callback that captures the fixture. Both
    // members are declared before `host`, so they are destroyed after it; keep that order when
    // adding members the host refers to.
    lumora::app::LocalNotificationCenter center;
    std::vector<std::string> console;
    std::shared_ptr<lumora::platform::SimulatedDisplaySettings> displays =
        std::make_shared<lumora::platform::SimulatedDisplaySettings>();
    std::shared_ptr<lumora::sdk::MouseEventMonitor> mouse = std::make_shared<lumora::sdk::MouseEventMonitor>(
        std::make_shared<lumora::platform::SimulatedPointerEventSource>(fakes.queue));
    // Tests fire the callbacks of these two services directly, while the host sees them only
    // through the API objects built in SetUp. Both sides have to end at the same callbacks for the
    // event tests to work.
    lumora::sdk::HotkeyManager hotkeys{
        std::make_shared<lumora::platform::SimulatedKeyEventSource>(fakes.queue)};
    lumora::sdk::HIDManager hid{std::make_shared<lumora::platform::SimulatedHIDService>(fakes.queue)};
    std::shared_ptr<HostService> host;

    // The order matters: the fakes have to be prepared before their manager and logger go into the
    // parts, and the host has to exist before loading, because loadPlugins hands it to the
    // plug-ins.
    void SetUp() override {
        fakes.prepare({{"A", 1}, {"B", 2}, {"A", 3}});
        HostServiceParts parts;
        parts.dataFolder = "/data/Kavo/LumoraCenter";
        parts.logger = fakes.logger;
        parts.pluginManager = fakes.manager;
        parts.mouseEventMonitor = mouse;
        parts.hotkeyAPI = std::make_shared<lumora::sdk::HotkeyAPI>(hotkeys);
        parts.hidAPI = std::make_shared<lumora::sdk::HIDManagerAPI>(hid);
        parts.displaySettings = displays;
        parts.notificationCenter = &center;
        parts.console = [this](const std::string& line) { console.push_back(line); };
        parts.mainQueue = fakes.queue;
        host = HostService::create(std::move(parts));
        ASSERT_TRUE(fakes.manager->loadPlugins(host));
    }

    const std::vector<LumoraDevicePtr>& list() const { return host->parts().devicesList->deviceList.get(); }
    // Makes a report and runs the queue at once, for tests that care about the merged list and not
    // about the moment of merging.
    void report(std::vector<LumoraDevicePtr> added, std::vector<LumoraDevicePtr> removed) {
        host->notifyDeviceChanged(added, removed);
        fakes.queue->runUntilIdle();
    }
    // Picks out the lines about the selection rule, as the logger records other information too.
    // `rfind` with position 0 tests for a prefix. The prefix has to be spelled just as the host
    // logs it, or the result is empty.
    std::vector<std::string> selectionLog() const {
        std::vector<std::string> lines;
        for (const auto& line : fakes.logger->messages(LoggerLevel::Information)) {
            if (line.rfind("nofifyDeviceChanged", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // What the pages hear of rotations while `act` runs, once the queues have run.
    std::vector<lumora::platform::NotificationUserInfo> rotationOutcomesOf(const std::function<void()>& act) {
        // The observer writes into this local vector, so it has to be removed before the function
        // returns. It is added before `act` runs, so an outcome posted straight away is caught as
        // well.
        std::vector<lumora::platform::NotificationUserInfo> told;
        auto& notifications = lumora::platform::applicationNotificationCenter();
        const auto observer = notifications.addObserver(
            lumora::platform::kDisplayRotationOutcomeNotification,
            [&told](const std::string&, const lumora::platform::NotificationUserInfo& info) { told.push_back(info); });
        act();
        fakes.queue->runUntilIdle();
        // The process-wide main queue is separate from the fixture's. It is run second, so that
        // work passed on to it by the first queue still gets done. If it is not a manual queue the
        // cast gives null and the step is skipped.
        if (auto* main = dynamic_cast<lumora::platform::ManualQueue*>(lumora::platform::mainQueuePtr().get())) {
            main->runUntilIdle();
        }
        notifications.removeObserver(observer);
        return told;
    }
    std::vector<std::vector<std::string>> pluginEvents() const {
        return {fakes.plugins[0]->events, fakes.plugins[1]->events, fakes.plugins[2]->events};
    }
};

TEST_F(Host, DeviceReportsMergeIntoTheListOnTheMainQueueInCallOrder) {
    auto left = monitor("M27", "SN1", "Left");
    auto right = monitor("M27", "SN2", "Right");
    std::vector<std::string> published;
    auto watch =
        host->parts().devicesList->deviceList.observe([&](const std::vector<LumoraDevicePtr>& devices) {
            published.push_back(::testing::PrintToString(describe(devices)));
        });

    // From another thread, and twice from this one: nothing happens before the queue runs.
    std::thread finder([&] { host->notifyDeviceChanged({left, right}, {}); });
    // Joining here fixes the order: the report from the other thread is queued before the two that
    // follow, which the expected event lists rely on.
    finder.join();
    host->notifyDeviceChanged({}, {right});
    host->notifyDeviceChanged({}, {});
    EXPECT_THAT(list(), IsEmpty());
    EXPECT_THAT(pluginEvents()[0], IsEmpty());
    EXPECT_FALSE(host->parts().devicesList->hasFinderReport.get()) << "no finder has answered yet";

    // Three reports make three jobs, the empty one included. The first lists Left and Right, the
    // second takes Right away, and the third changes nothing, which is why `published` holds only
    // two entries.
    EXPECT_EQ(fakes.queue->runUntilIdle(), 3u);
    EXPECT_TRUE(host->parts().devicesList->hasFinderReport.get());
    EXPECT_THAT(describe(list()), ElementsAre("Left: isSelected=true"));
    // Compares pointers: the list holds the reported object itself, so a mark written by the host
    // is visible to whoever else holds that record.
    EXPECT_EQ(list()[0], left);  // the finder's own record
    // Every function plug-in hears every report as it was made, the empty one too.
    EXPECT_THAT(pluginEvents(), ElementsAre(ElementsAre("device 2+0", "device 0+1", "device 0+0"),
                                            ElementsAre("device 2+0", "device 0+1", "device 0+0"),
                                            ElementsAre("device 2+0", "device 0+1", "device 0+0")));
    // Observers see the records already marked, once per change of the list.
    EXPECT_THAT(published, ElementsAre(R"({ "Left: isSelected=true", "Right: isSelected=false" })",
                                       R"({ "Left: isSelected=true" })"));
}

TEST_F(Host, TheSelectionRuleKeepsExactlyTheFirstSelectedMonitor) {
    auto left = monitor("M27", "SN1", "Left");
    auto right = monitor("M27", "SN2", "Right");
    // Neither record is marked yet, so the rule selects the first and writes "false" into the
    // other.
    report({left, right}, {});
    EXPECT_THAT(describe(list()), ElementsAre("Left: isSelected=true", "Right: isSelected=false"));
    EXPECT_THAT(selectionLog(), ElementsAre("nofifyDeviceChanged, select the first device Left"));

    // A newcomer behind a selected record gets no flag, and nothing is logged.
    auto third = monitor("M32", "SN3", "Third");
    report({third}, {});
    EXPECT_THAT(describe(list()), ElementsAre("Left: isSelected=true", "Right: isSelected=false", "Third:"));
    EXPECT_EQ(selectionLog().size(), 1u);

    // Removing the selected one selects the first that remains; a record matching nothing changes nothing.
    report({}, {monitor("M27", "SN1", "other name"), monitor("Nope", "SN9", "")});
    // Selecting anew writes to the whole list: Right turns from "false" to "true", and Third,
    // unmarked until now, gets "false".
    EXPECT_THAT(describe(list()), ElementsAre("Right: isSelected=true", "Third: isSelected=false"));
    EXPECT_THAT(selectionLog().back(), "nofifyDeviceChanged, select the first device Right");
}

TEST_F(Host, AReportedMonitorAlreadyListedUpdatesTheListedRecord) {
    auto listed = monitor("M27", "SN1", "Left", {{"DisplayId", "1"}});
    report({listed}, {});
    ASSERT_THAT(describe(list()), ElementsAre("Left: DisplayId=1 isSelected=true"));

    auto again = monitor("M27", "SN1", "Renamed", {{"DisplayId", "2"}, {"DisplayFinder", "{}"}});
    report({again}, {});
    ASSERT_EQ(list().size(), 1u);
    // The listed object stays in place and takes over the new information, so pointers handed out
    // earlier remain good.
    EXPECT_EQ(list()[0], listed);
    // The new value of a key it had; "isSelected" is gone and comes back through the selection rule;
    // "DisplayFinder" is not copied; the name stays.
    EXPECT_THAT(describe(list()), ElementsAre("Left: DisplayId=2 isSelected=true"));
    // The update dropped the mark, so no record was selected for a moment. The rule then chose
    // Left again and logged a second time.
    EXPECT_EQ(selectionLog().size(), 2u);

    // Same serial number, another model: a different monitor.
    report({monitor("M32", "SN1", "Other")}, {});
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(Host, EventsGoToEveryFunctionPluginOfTheCarriedName) {
    host->registerHotkeyCallback();
    host->registerHIDDeviceCallbacks();
    host->registerMouseEventCallback();
    const auto id = lumora::sdk::Uuid::random();
    auto dial = std::make_shared<lumora::sdk::LumoraHIDDevice>(0x2ecf, 1, true);
    const lumora::sdk::MouseEvent press{lumora::sdk::MouseEventType::leftMouseDown, 1, 2, {}};

    // One delivery with the event text it should leave behind and the plug-ins that should record
    // it, by index in load order.
    struct Case {
        std::string what;
        std::function<void()> deliver;
        std::vector<bool> reaches;  // plug-ins A, B, second A
    };
    // The cases run in order and share the host, so the mouse cases build on each other: no client
    // at first, then B, then A in place of B. The two hotkey cases differ only in "A" and "a",
    // which shows that names are matched with regard to case.
    const std::vector<Case> cases = {
        {"hotkey " + id.toString(), [&] { hotkeys.onHotkeyTriggered()("A", id); }, {true, false, true}},
        {"hotkey " + id.toString(), [&] { hotkeys.onHotkeyTriggered()("a", id); }, {false, false, false}},
        {"hid add",
         [&] { hid.onHIDDeviceChanged()(lumora::sdk::HIDDeviceEvent::add, "B", dial); },
         {false, true, false}},
        {"hid remove",
         [&] { hid.onHIDDeviceChanged()(lumora::sdk::HIDDeviceEvent::remove, "A", dial); },
         {true, false, true}},
        {"hid input 5",
         [&] {
             // Five bytes are delivered and the fake records "hid input 5", so the whole report
             // has to arrive.
             hid.onHIDDeviceInputReceived()("A", dial, {1, 2, 3, 4, 5});
         },
         {true, false, true}},
        {"hid input 1", [&] { hid.onHIDDeviceInputReceived()("Nobody", dial, {1}); }, {false, false, false}},
        // Mouse events follow the clients registered through the host, read at each event.
        {"mouse 0", [&] { mouse->onMouseEventTriggered()(press.type, press); }, {false, false, false}},
        {"mouse 0",
         [&] {
             host->registerMouseEventClient("B");
             mouse->onMouseEventTriggered()(press.type, press);
         },
         {false, true, false}},
        {"mouse 0",
         [&] {
             host->registerMouseEventClient("A");
             host->unregisterMouseEventClient("B");
             mouse->onMouseEventTriggered()(press.type, press);
         },
         {true, false, true}},
    };
    for (const Case& c : cases) {
        // Without this the events of earlier cases would pile up and the exact comparison below
        // would fail.
        for (auto& plugin : fakes.plugins) plugin->events.clear();
        c.deliver();
        for (std::size_t i = 0; i < fakes.plugins.size(); ++i) {
            // Compares whole lists, so a plug-in reached twice fails just like one that was
            // wrongly reached or missed.
            EXPECT_EQ(fakes.plugins[i]->events,
                      c.reaches[i] ? std::vector<std::string>{c.what} : std::vector<std::string>{})
                << c.what << " at plug-in " << i;
        }
    }
    EXPECT_THAT(mouse->activeClients(), ElementsAre("A"));
}

TEST_F(Host, TheDispatchersDoNotKeepTheHostAlive) {
    host->registerHotkeyCallback();
    host->registerMouseEventCallback();
    // The registered callbacks live in services that outlast the host, so they may hold it only
    // weakly. One strong capture would keep this pointer from expiring.
    std::weak_ptr<HostService> weak = host;
    host.reset();
    // The plug-ins hold it weakly too; with the application's reference gone, nothing holds it.
    EXPECT_TRUE(weak.expired());
    // The callback is still installed and gets called. It has to notice that the host is gone and
    // return without passing the hotkey on to plug-in A, which is still loaded.
    hotkeys.onHotkeyTriggered()("A", lumora::sdk::Uuid::random());
    EXPECT_THAT(fakes.plugins[0]->events, IsEmpty());
}

TEST_F(Host, BusyViewAndPageJumpsReachTheWindowAsNotifications) {
    std::vector<Notification> seen;
    auto observer = center.observe(lumora::app::kMainAppViewNotification,
                                   [&](const Notification& notification) { seen.push_back(notification); });
    host->showBusyView(true);
    host->showBusyView(false);
    host->jumpToPage("Picture Mode");
    host->showDialog("Title", "Message");

    EXPECT_THAT(console,
                ElementsAre("Send post for busy view, visible: true",
                            "Send post for busy view, visible: false", "ShowDialog: [Title][Message]"));
    // Four calls, three notifications: showDialog only writes to the console. The page jump is the
    // reverse, as it posts a notification and prints nothing.
    ASSERT_EQ(seen.size(), 3u);  // synchronously, on the caller's thread
    using lumora::app::userInfoValue;
    const char* type = lumora::app::kMainAppViewNotificationTypeKey;
    // `userInfoValue` returns a pointer to the stored value, or null when it is asked for another
    // type, as the string lookup further down shows. Readers must therefore ask for the exact type
    // that was posted.
    EXPECT_EQ(*userInfoValue<MainAppViewNotificationType>(seen[0].userInfo, type),
              MainAppViewNotificationType::busyView);
    EXPECT_EQ(*userInfoValue<bool>(seen[0].userInfo, lumora::app::kVisibleKey), true);
    EXPECT_EQ(*userInfoValue<bool>(seen[1].userInfo, lumora::app::kVisibleKey), false);
    EXPECT_EQ(*userInfoValue<MainAppViewNotificationType>(seen[2].userInfo, type),
              MainAppViewNotificationType::jumpPageTo);
    EXPECT_EQ(*userInfoValue<std::string>(seen[2].userInfo, lumora::app::kPageNameKey), "Picture Mode");
    // The type is the value itself, not its text.
    EXPECT_EQ(userInfoValue<std::string>(seen[0].userInfo, type), nullptr);
    EXPECT_EQ(lumora::app::rawValue(MainAppViewNotificationType::jumpPageTo), "jumpPageTo");
}

TEST_F(Host, HDRAndRotationActOnTheListedDisplayOfThatNumber) {
    // The fields are, in order: display number, HDR supported, HDR on, able to turn, current
    // degrees, and the reason it cannot turn. Display 5 can do both; display 6 can do neither and
    // already stands at 180.
    displays->setDisplays({PanelDisplay{5, true, false, true, 0, {}},
                           PanelDisplay{6, false, false, false, 180, "the X server's driver offers no rotation"}});
    EXPECT_EQ(host->getHDRStatus(5), (lumora::sdk::HDRStatus{true, false}));
    // A number that is not listed reads as no HDR at all rather than as an error, up to the
    // largest 32-bit value.
    EXPECT_EQ(host->getHDRStatus(7), (lumora::sdk::HDRStatus{false, false}));
    EXPECT_EQ(host->getHDRStatus(0xFFFFFFFFu), (lumora::sdk::HDRStatus{false, false}));

    host->setHDRMode(5, true);
    host->setHDRMode(6, true);  // no HDR modes: nothing
    EXPECT_EQ(host->getHDRStatus(5), (lumora::sdk::HDRStatus{true, true}));
    EXPECT_EQ(host->getHDRStatus(6), (lumora::sdk::HDRStatus{false, false}));

    host->setDisplayRotation(5, -90);
    // The request for -90 is stored as 270, and it can be read back without running the queue.
    EXPECT_EQ(host->getDisplayRotation(5), 270);
    host->setChosenDisplayRotation(5, 90);
    // Both calls turn the display; they differ in the kind of request that reaches the display
    // settings, and the two must not be swapped.
    EXPECT_EQ(displays->requests(), (std::vector<lumora::platform::OrientationRequest>{
                                        lumora::platform::OrientationRequest::followingMonitor,
                                        lumora::platform::OrientationRequest::chosenByUser}))
        << "the poller's turns last the session, the user's pick is kept";

    // A display that cannot turn: nothing asked, the reason for the page, one log line however often.
    EXPECT_EQ(host->whyNoDisplayRotation(5), std::nullopt);
    EXPECT_EQ(host->whyNoDisplayRotation(6), "the X server's driver offers no rotation");
    // An unlisted display gets a reason of its own. `value_or` turns a missing reason into an
    // empty text, so the matcher fails normally instead of the access throwing.
    EXPECT_THAT(host->whyNoDisplayRotation(9).value_or(""), ::testing::HasSubstr("does not list display 9"));
    // Earlier steps may have logged as well, so the check counts from here: two refused turns may
    // add only one line.
    const auto logged = fakes.logger->messages().size();
    host->setDisplayRotation(6, 90);
    host->setDisplayRotation(6, 90);
    EXPECT_EQ(host->getDisplayRotation(6), 180);
    // Still the two requests made for display 5: a refusal is decided before the display settings
    // are asked to turn anything.
    EXPECT_EQ(displays->requests().size(), 2u);
    ASSERT_EQ(fakes.logger->messages().size(), logged + 1);
    EXPECT_THAT(fakes.logger->messages().back(),
                ::testing::HasSubstr("display 6 not turned to 90 degrees: the X server's driver offers no rotation"));

    // The display had HDR on a moment ago. Its status now reads as none, so the host looks at the
    // current list on each call and keeps no copy.
    displays->setDisplays({});
    EXPECT_EQ(host->getHDRStatus(5), (lumora::sdk::HDRStatus{false, false}));
}

TEST_F(Host, WhatBecameOfARotationReachesThePages) {
    displays->setDisplays({PanelDisplay{5, false, false, true, 0, {}}});
    const auto told = rotationOutcomesOf([this] { host->setChosenDisplayRotation(5, 180); });
    ASSERT_EQ(told.size(), 1u);
    // Numbers travel as text in this notification, so whoever reads it has to parse them. `at`
    // throws on a missing key, which fails the test.
    EXPECT_EQ(told[0].at(lumora::platform::kDisplayIdKey), "5");
    EXPECT_EQ(told[0].at(lumora::platform::kDegreesKey), "180");
    EXPECT_EQ(told[0].at(lumora::platform::kRotationOutcomeKey), "applied");
    EXPECT_EQ(told[0].at(lumora::platform::kRotationInForceKey), "180");
}

// A connector without a connector_id is numbered from its name with the top bit set, a number above
// every int: it is found, turned and set to HDR like any other, and its outcome names it as the pages
// read it.
TEST_F(Host, ADisplayNumberedFromItsConnectorNameTurnsAndTakesHDR) {
    // As an unsigned number this is 2654435769, above the largest 32-bit int, 2147483647. Squeezed
    // through an int it would turn negative and no longer match the listed display or the text
    // expected below.
    constexpr std::uint32_t kDerived = 0x9E3779B9u;
    displays->setDisplays(
        {PanelDisplay{5, false, false, true, 0, {}}, PanelDisplay{kDerived, true, false, true, 0, {}}});
    EXPECT_EQ(host->whyNoDisplayRotation(kDerived), std::nullopt);
    const auto told = rotationOutcomesOf([this] { host->setChosenDisplayRotation(kDerived, 90); });
    EXPECT_EQ(host->getDisplayRotation(kDerived), 90);
    // Display 5 is listed first and can turn too, so its unchanged 0 shows that the right one was
    // picked.
    EXPECT_EQ(host->getDisplayRotation(5), 0);
    host->setHDRMode(kDerived, true);
    EXPECT_EQ(host->getHDRStatus(kDerived), (lumora::sdk::HDRStatus{true, true}));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].at(lumora::platform::kDisplayIdKey), "2654435769");
    EXPECT_EQ(told[0].at(lumora::platform::kRotationOutcomeKey), "applied");
}

TEST(HostRotation, AnyIntBecomesADegreeFrom0To359) {
    // In C++ the remainder keeps the sign of the dividend: -450 % 360 is -90, and adding 360 gives
    // 270. For -360 the remainder is 0 and must stay 0, not become 360. INT_MIN leaves -128, so
    // 232 is expected; negating INT_MIN first would overflow.
    const std::vector<std::pair<int, int>> cases = {{0, 0},
                                                    {90, 90},
                                                    {-90, 270},
                                                    {360, 0},
                                                    {450, 90},
                                                    {-360, 0},
                                                    {-450, 270},
                                                    {-721, 359},
                                                    {INT_MAX, INT_MAX % 360},
                                                    {INT_MIN, 360 + INT_MIN % 360}};
    for (const auto& [degrees, expected] : cases) {
        EXPECT_EQ(HostService::normalizedRotation(degrees), expected) << degrees;
    }
}

TEST_F(Host, DataFolderAndRefreshGoToTheSharedState) {
    EXPECT_EQ(host->dataFolder(), "/data/Kavo/LumoraCenter");
    // A refresh without a current device does nothing, so one is set. Setting the field directly
    // also leaves the feature table empty, which the last check depends on.
    fakes.manager->currentDevice.set(monitor("M27", "SN1", "Left"));
    host->refreshFeatures("B");
    EXPECT_FALSE(fakes.manager->currentFeature.get());
    fakes.queue->runUntilIdle();
    // Plug-in A comes before B, yet B1 is selected: no rows were stored and only B was asked, so
    // A's rows are empty and the first feature found is B's.
    EXPECT_EQ(fakes.manager->currentFeature.get()->featureName, "B1");
}

// The real device finder library reports while it is being built; the report lands in the list
// once the main queue runs, and the function plug-in loaded after it hears of it.
TEST(HostWithLoadedPlugins, AFinderReportDuringLoadingIsMergedWhenTheMainQueueRuns) {
    lumora::platform::TemporaryFolder temp("appcore-host");
    // copy_file does not create missing folders, so the target has to exist before the libraries
    // are copied in.
    std::filesystem::create_directories(temp.path() / "Plugins");
    std::filesystem::copy_file(TEST_FINDER_PLUGIN, temp.path() / "Plugins" / "libATestFinder.so");
    std::filesystem::copy_file(TEST_FUNCTION_PLUGIN, temp.path() / "Plugins" / "libBTestFunction.so");
    std::filesystem::create_directories(temp.path() / "Frameworks");
    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    auto logger = std::make_shared<RecordingLogger>();
    auto manager = std::make_shared<lumora::app::PluginManager>(
        logger, nullptr, std::make_shared<FixedDataManager>(temp.path()),
        lumora::app::PluginManagerEnvironment{temp.path() / "Frameworks", nullptr, queue});
    // Only the parts this test needs are filled in; input services, displays and notification
    // centre keep their defaults.
    HostServiceParts parts;
    parts.dataFolder = temp.path().string();
    parts.logger = logger;
    parts.pluginManager = manager;
    // The manager was given the same queue, so one run below finishes the work of both.
    parts.mainQueue = queue;
    parts.console = [](const std::string&) {};
    auto host = HostService::create(parts);

    ASSERT_TRUE(manager->loadPlugins(host));
    // The finder has already reported by now, but the merge waits in the queue, so the list must
    // still be empty.
    EXPECT_THAT(host->parts().devicesList->deviceList.get(), IsEmpty());
    queue->runUntilIdle();
    EXPECT_THAT(describe(host->parts().devicesList->deviceList.get()),
                ElementsAre("Test Display: DisplayId=7 isSelected=true"));
    // Here the hyperlink carries the data folder, which shows that the plug-in from the library
    // really reached this host.
    const auto features = manager->functionPlugins().at(0)->getFeatures(nullptr);
    EXPECT_EQ(features.at(0).hyperlink, temp.path().string());
}

TEST(DeviceSelectionMark, QueriesChangeNothingAndMarkingKeepsWhatIsThere) {
    using namespace lumora::app;
    auto device = std::make_shared<lumora::sdk::LumoraDevice>("NK27QG", "A1", "NK27QG display", nullptr);
    // A record without any mark counts as not selected.
    EXPECT_FALSE(deviceIsSelected(*device));
    EXPECT_FALSE(device->deviceInformation().contains(kIsSelectedKey)) << "a query writes nothing";
    markUnmarkedDeviceUnselected(*device);
    EXPECT_EQ(device->deviceInformation().at(kIsSelectedKey), "false");
    // Only the exact text "true" means selected; other capitals, a number or a leading space do
    // not. Marking fills in a missing entry and nothing else, so these values survive it
    // unchanged.
    for (const char* other : {"TRUE", "1", " true"}) {
        device->deviceInformation()[kIsSelectedKey] = other;
        EXPECT_FALSE(deviceIsSelected(*device)) << other;
        markUnmarkedDeviceUnselected(*device);
        EXPECT_EQ(device->deviceInformation().at(kIsSelectedKey), other);
    }
    device->deviceInformation()["DisplayId"] = "7";
    // Unlike marking, this overwrites what is there, here the " true" left by the last round of
    // the loop. The other entries of the record have to stay.
    setDeviceIsSelected(*device, true);
    EXPECT_TRUE(deviceIsSelected(*device));
    markUnmarkedDeviceUnselected(*device);
    EXPECT_TRUE(deviceIsSelected(*device));
    EXPECT_EQ(device->deviceInformation().at("DisplayId"), "7");
}

TEST(DeviceSelectionMark, RowsOfNamesakesSayWhichIsWhich) {
    struct Monitor {
        const char* name;
        const char* serial;
        const char* displayId;  // nullptr: the record has no display number
    };
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        std::vector<std::string> titles;
    };
    // The row of an NK27QG told apart by the given last characters of its serial.
    const auto bySerial = [](const char* tail) { return "NK27QG (\xE2\x80\xA6" + std::string(tail) + ")"; };
    // A name that occurs once stays plain, even with a serial at hand. Namesakes are told apart by
    // serial tail, then by display number, and keep the bare name if they have neither. X0001234
    // and Y0001234 differ as a whole but share the tail "1234", so they fall through to the
    // number.
    const std::vector<Case> cases = {
        {"distinct names stay plain", {{"KR32U", "S1", "1"}, {"NK27QG", "A1", "2"}}, {"KR32U", "NK27QG"}},
        {"namesakes by their serials' last digits",
         {{"KR32U", "K9", "1"}, {"NK27QG", "NK00001234", "6"}, {"NK27QG", "NK00005678", "7"}},
         {"KR32U", bySerial("1234"), bySerial("5678")}},
        {"a short serial whole",
         {{"NK27QG", "A1", "6"}, {"NK27QG", "B1", "7"}},
         {bySerial("A1"), bySerial("B1")}},
        {"equal serial tails fall back to the display number",
         {{"NK27QG", "X0001234", "6"}, {"NK27QG", "Y0001234", "7"}},
         {"NK27QG (display 6)", "NK27QG (display 7)"}},
        {"no serials: the display number",
         {{"NK27QG", "", "6"}, {"NK27QG", "", "7"}},
         {"NK27QG (display 6)", "NK27QG (display 7)"}},
        {"only the one told apart by serial gets it",
         {{"NK27QG", "", "5"}, {"NK27QG", "1111", "6"}, {"NK27QG", "", "7"}},
         {"NK27QG (display 5)", bySerial("1111"), "NK27QG (display 7)"}},
        {"neither serial nor number: the name",
         {{"NK27QG", "", nullptr}, {"NK27QG", "", nullptr}},
         {"NK27QG", "NK27QG"}},
        {"an empty list", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<LumoraDevicePtr> devices;
        for (const auto& m : c.monitors) {
            auto device = std::make_shared<LumoraDevice>(m.name, m.serial, m.name, nullptr);
            // A null number leaves the entry out altogether, which is not the same as storing an
            // empty text.
            if (m.displayId) device->deviceInformation()["DisplayId"] = m.displayId;
            devices.push_back(std::move(device));
        }
        // Titles are expected in the order of the records, one for each, so an empty list gives no
        // titles.
        EXPECT_EQ(lumora::app::deviceTitles(devices), c.titles) << c.what;
        for (const auto& device : devices) {
            // Building titles may only read. A mark written here would count as an existing one
            // later, and markUnmarkedDeviceUnselected would leave it alone.
            EXPECT_FALSE(device->deviceInformation().contains(lumora::app::kIsSelectedKey))
                << "titles write nothing";
        }
    }
}

}  // namespace
