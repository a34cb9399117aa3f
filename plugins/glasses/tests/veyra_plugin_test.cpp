/*
 * Drives the plug-in through attach, detach, wake events, host messages and Extend Mode, with a
 * scripted process spawner, a recorded bus and simulated displays in place of the real ones. A
 * start crosses queues: the background queue spawns the child, the main queue records the result,
 * and the background queue then waits for the host to listen before the settings go out. Most
 * tests let all of this finish with drain(); those about interrupted starts run one queue at a
 * time to stop between two steps. The last test uses a real worker thread, because it is about the
 * plug-in being destroyed during the wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "lumora/contract/plugin_builder.h"
#include "lumora/platform/serial_queue.h"
#include "plugin_fixture.h"

using namespace lumora;
using namespace lumora::veyra;
using lumora::veyra::testing::Message;

namespace {

// The fixture base is constructed before the plugin member and destroyed after it, so what
// makePlugin() takes from the fixture is there for the plug-in's whole life.
class VeyraPluginTest : public ::testing::Test, public lumora::veyra::testing::PluginFixture {
protected:
    std::shared_ptr<VeyraUserInterfacePlugin> plugin = makePlugin();
};

}  // namespace

TEST_F(VeyraPluginTest, SixFeaturesForTheGlassesOnly) {
    EXPECT_EQ(plugin->pluginMetadata().pluginName, "VeyraUserInterfacePlugin");
    EXPECT_EQ(plugin->pluginMetadata().versionText, "1.0.0");
    EXPECT_EQ(plugin->precedence(), 11);
    // The device name is matched with its case: "k7" gets no features, and neither does a null
    // device.
    EXPECT_TRUE(plugin->getFeatures(glasses("k7")).empty());
    EXPECT_TRUE(plugin->getFeatures(nullptr).empty());

    const auto features = plugin->getFeatures(glasses());
    ASSERT_EQ(features.size(), 6u);
    const char* names[] = {"Virtual Screen Setting", "Distance Settings", "Display Settings",
                           "Gesture Tutorial",       "System Settings",   "About K7 Device"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(features[i].featureName, names[i]);
        // The identifier equals the position in the list, so reordering the features would change
        // their identifiers too.
        EXPECT_EQ(features[i].identifier, static_cast<std::int64_t>(i));
        EXPECT_EQ(features[i].pluginName, "VeyraUserInterfacePlugin");
        EXPECT_EQ(features[i].featureType, i == 5 ? sdk::FeatureType::hyperlink : sdk::FeatureType::view);
        ASSERT_EQ(features[i].themedFeatureIconSet.size(), 3u);
    }
    EXPECT_EQ(features[5].hyperlink, "https://support.example/support/faq/1054069/");
    EXPECT_FALSE(features[0].hyperlink);
    // Each feature has one icon set per theme, in a fixed order. The theme is the folder in the
    // image name, and the ending tells the state: _n for the default icon, _s for the selected
    // one.
    const auto& icons = features[0].themedFeatureIconSet;
    EXPECT_EQ(icons[0].theme, sdk::ThemeKey::qorTheme);
    EXPECT_EQ(icons[0].iconSet->defaultIcon.get().name, "qor/kavo_qnc_sidebar_icon_screen_layout_n");
    EXPECT_EQ(icons[1].iconSet->selectedIcon.get().name, "kavo/kavo_qnc_sidebar_icon_screen_layout_s");
    EXPECT_EQ(icons[2].theme, sdk::ThemeKey::velmorTheme);
    EXPECT_EQ(features[5].themedFeatureIconSet[2].iconSet->defaultIcon.get().name,
              "velmor/kavo_qnc_sidebar_icon_about_k7_n");
}

TEST_F(VeyraPluginTest, AttachWithTheGlassesSecondStartsTheHostWithItsArgumentsAndPushes) {
    auto monitor = glasses("Monitor");
    auto k7 = glasses();
    // The glasses come second on purpose: the plug-in has to look through the whole list and not
    // just take the first device.
    plugin->notifiedDeviceChanged({monitor, k7}, {});
    EXPECT_EQ(plugin->lastDevice(), k7);
    // This holds before any queue has run. The flag is set within the call itself, which is what
    // lets a second call be turned away.
    EXPECT_TRUE(plugin->isLaunching());
    drain();
    ASSERT_EQ(spawner.requests().size(), 1u);
    EXPECT_EQ(spawner.requests()[0].arguments,
              (std::vector<std::string>{"/app/Contents/Resources/VeyraHost/veyra-host", "-monitor", "2"}));
    // The host watches the application's bus name, so that it ends with the application.
    EXPECT_EQ(spawner.requests()[0].environment,
              (std::vector<std::pair<std::string, std::string>>{{"LUMORA_APPLICATION_BUS_NAME", ":1.self"}}));
    ASSERT_TRUE(plugin->hostProcess());
    EXPECT_EQ(displays.mirrors().at(1), std::nullopt) << "un-mirrored before the start";
    EXPECT_EQ(displays.counts().completed, 1);
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Information),
              std::vector<std::string>{"VeyraPlugin;Veyra Process launched: 4000"});
    // Checked before front() is used, since front() on an empty list is undefined.
    ASSERT_FALSE(bus->messages().empty());
    EXPECT_EQ(bus->messages().front(), (Message{"SetDistance", "2.5"}));
}

TEST_F(VeyraPluginTest, OneLaunchAtATimeAndAnExitedHostStartsAgainOnWake) {
    auto k7 = glasses();
    plugin->notifiedDeviceChanged({k7}, {});
    // The two repeated calls meet different guards: here only the launching flag can stop a second
    // start, while after the drain it is the recorded process.
    plugin->invokeVeyraUnity(k7, false);  // while the first start is on its way: nothing
    drain();
    plugin->invokeVeyraUnity(k7, false);  // while it runs: nothing
    drain();
    EXPECT_EQ(spawner.requests().size(), 1u);

    spawner.exit(plugin->hostProcess()->pid());
    drain();
    EXPECT_FALSE(plugin->hostProcess()) << "the record goes with the host";
    // The glasses are still attached, so the wake event alone is enough to start a second host.
    events.simulateScreensDidWake();
    drain();
    EXPECT_EQ(spawner.requests().size(), 2u);
    EXPECT_TRUE(plugin->hostProcess());
}

TEST_F(VeyraPluginTest, AHostThatEndsBeforeItsStartIsReportedIsNotRecorded) {
    plugin->invokeVeyraUnity(glasses(), false);
    background->runUntilIdle();  // spawned; the result waits on the main queue
    // The exit is known before the main queue has handled the start's result. If that late result
    // were recorded, the plug-in would hold a dead process and refuse later starts.
    spawner.exit(4000);
    drain();
    EXPECT_FALSE(plugin->hostProcess());
    plugin->invokeVeyraUnity(glasses(), false);
    drain();
    // A second spawn shows that neither the launching flag nor a process record was left behind.
    EXPECT_EQ(spawner.requests().size(), 2u);
}

TEST_F(VeyraPluginTest, AttachAndDetachInOneCallQuitsTheOldHostThenStartsANewOne) {
    auto old = glasses("K7", "old");
    plugin->notifiedDeviceChanged({old}, {});
    drain();
    const int oldPid = plugin->hostProcess()->pid();
    bus->clear();

    auto fresh = glasses("K7", "new");
    // The first list holds the attached devices and the second the detached ones. With both in one
    // call, the detach must not clear the device that the attach has just set.
    plugin->notifiedDeviceChanged({fresh}, {old});
    EXPECT_EQ(plugin->lastDevice(), fresh);
    // Nothing has been drained yet, so the old host is told to quit and terminated within the
    // call, ahead of the new start.
    EXPECT_EQ(spawner.terminated(), std::vector<int>{oldPid});
    ASSERT_FALSE(bus->messages().empty());
    EXPECT_EQ(bus->messages().front(), (Message{"Quit", ""}));
    // Other debug lines may be present, so the text is searched for instead of being compared with
    // the whole log.
    const auto debug = logger->messages(sdk::LoggerLevel::Debug);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "VeyraUserInterfacePlugin;4000 is terminated"),
              debug.end());
    drain();
    EXPECT_EQ(spawner.requests().size(), 2u);
    EXPECT_NE(plugin->hostProcess()->pid(), oldPid);
}

TEST_F(VeyraPluginTest, GlassesOffOnlyUnmirrorAndWakeDoesNothingUntilTheyAreOn) {
    settings.setBool(GlassesKey::veyraIsEnable, false);
    plugin->notifiedDeviceChanged({glasses()}, {});
    drain();
    EXPECT_TRUE(spawner.requests().empty());
    EXPECT_EQ(displays.mirrors().at(1), std::nullopt);
    // The observer is needed even though no host was started: it is what starts one later, once
    // the setting is on.
    EXPECT_TRUE(plugin->isWakeObserverActive());
    events.simulateScreensDidWake();
    drain();
    EXPECT_TRUE(spawner.requests().empty());
    // No device change follows, so the second wake must read the setting afresh.
    settings.setBool(GlassesKey::veyraIsEnable, true);
    events.simulateScreensDidWake();
    drain();
    EXPECT_EQ(spawner.requests().size(), 1u);
}

TEST_F(VeyraPluginTest, MonitoringOffIgnoresDetachAndExtendModeQuitsAndTurnsItBackOn) {
    auto k7 = glasses();
    plugin->notifiedDeviceChanged({k7}, {});
    drain();
    hostSays({{"method", "SetDeviceMonitoring"}, {"param", "0"}});
    EXPECT_FALSE(plugin->isDeviceMonitoring());
    plugin->notifiedDeviceChanged({}, {k7});
    EXPECT_TRUE(plugin->hostProcess()) << "a detach while monitoring is off changes nothing";
    EXPECT_EQ(plugin->lastDevice(), k7);

    // Drops the messages of the start, so that "Quit" can be compared as the only one.
    bus->clear();
    plugin->enterExtendMode(nullptr);
    EXPECT_EQ(bus->messages(), (std::vector<Message>{{"Quit", ""}}));
    EXPECT_FALSE(plugin->hostProcess());
    EXPECT_TRUE(spawner.terminated().empty()) << "released, not terminated";
    // Extend Mode also restores monitoring, which the host had switched off; otherwise later
    // detaches would still be ignored.
    EXPECT_TRUE(plugin->isDeviceMonitoring());
}

TEST_F(VeyraPluginTest, DetachOfTheLastDeviceStopsTheWakeObserver) {
    auto k7 = glasses();
    plugin->notifiedDeviceChanged({k7}, {});
    drain();
    plugin->notifiedDeviceChanged({}, {k7});
    // There is no drain after the detach: the device, the observer and the process record are all
    // dropped within the call.
    EXPECT_FALSE(plugin->lastDevice());
    EXPECT_FALSE(plugin->isWakeObserverActive());
    EXPECT_EQ(events.observerCount(), 0u);
    EXPECT_FALSE(plugin->hostProcess());
}

TEST_F(VeyraPluginTest, FailedStartsAreLoggedAndLeaveNothingRecorded) {
    auto broken = glasses();
    // This start fails before anything is spawned, because the device's text cannot be parsed. The
    // next one gets as far as the spawner and fails there.
    broken->deviceInformation()["DisplayFinder"] = "not json";
    plugin->invokeVeyraUnity(broken, true);
    drain();
    EXPECT_TRUE(spawner.requests().empty());
    spawner.failNextSpawn("No such file or directory");
    plugin->invokeVeyraUnity(glasses(), true);
    drain();
    EXPECT_FALSE(plugin->hostProcess());
    EXPECT_FALSE(plugin->isLaunching());
    const auto lines = logger->messages(sdk::LoggerLevel::Information);
    // One line for each of the two failed starts.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "VeyraPlugin;Veyra Process launched failed: No such file or directory");
    EXPECT_TRUE(bus->messages().empty()) << "no push after a failed start";

    auto noFinder = glasses();
    noFinder->deviceInformation().erase("DisplayFinder");
    plugin->invokeVeyraUnity(noFinder, true);
    // No drain is needed: without the "DisplayFinder" entry the launching flag is already down
    // when the call returns.
    EXPECT_FALSE(plugin->isLaunching());
}

TEST_F(VeyraPluginTest, UnmirroringCancelsWhenTheDisplaysCannotBeListed) {
    displays.setFailListing(true);
    // The configuration is begun before the displays are listed, so a failed listing must cancel
    // it. Display 1 then keeps its mirror entry of 2.
    plugin->unmirrorDisplays();
    EXPECT_EQ(displays.counts().begun, 1);
    EXPECT_EQ(displays.counts().cancelled, 1);
    EXPECT_EQ(displays.mirrors().at(1), 2u);
    displays.setFailBegin(true);
    plugin->unmirrorDisplays();
    // The count stays at 1 because a begin that fails is not counted.
    EXPECT_EQ(displays.counts().begun, 1);
}

TEST_F(VeyraPluginTest, ThePushWaitsForTheHostToListen) {
    std::set<std::int64_t> waitedFor;
    std::chrono::milliseconds waited{0};
    // The plug-in waits in slices and calls this once for each. Adding up the limits it asks for
    // gives the full wait without spending that time.
    services.waitForHost = [&](std::int64_t processId, std::chrono::milliseconds limit) {
        // A set, so that however many slices there are, a single process id must remain.
        waitedFor.insert(processId);
        waited += limit;
        return false;
    };
    std::vector<std::size_t> startsBeforeFreeName;
    services.waitForNoHost = [&](std::chrono::milliseconds) {
        // Notes how many children had been spawned at the time of the call. The expected single 0
        // means one call, made before the spawn.
        startsBeforeFreeName.push_back(spawner.requests().size());
        return true;
    };
    auto waiting = makePlugin();
    waiting->invokeVeyraUnity(glasses(), true);
    drain();
    EXPECT_EQ(startsBeforeFreeName, std::vector<std::size_t>{0}) << "the name is free before the start";
    EXPECT_EQ(waitedFor, std::set<std::int64_t>{4000}) << "for the host it started, not any owner";
    EXPECT_EQ(waited, std::chrono::seconds(10));
    EXPECT_EQ(logger->messages(sdk::LoggerLevel::Information).back(),
              "VeyraPlugin;The host application did not listen within 10 s; the settings go out anyway");
    EXPECT_FALSE(bus->messages().empty());
}

TEST_F(VeyraPluginTest, TheBuilderMakesANewObjectEachTimeAndTheLastOneReceives) {
    // Making the second plug-in takes the receiver's place from the fixture's own, so the message
    // below switches off monitoring in the second one only.
    auto second = makePlugin();
    hostSays({{"method", "SetDeviceMonitoring"}, {"param", "0"}});
    EXPECT_TRUE(plugin->isDeviceMonitoring());
    EXPECT_FALSE(second->isDeviceMonitoring());
    second.reset();
    hostSays({{"method", "SetDeviceMonitoring"}, {"param", "0"}});  // the receiver is gone
    // The first plug-in does not get the receiver's place back when the second one goes.
    EXPECT_TRUE(plugin->isDeviceMonitoring());
}

TEST_F(VeyraPluginTest, ExtendModeWhileAStartIsOnItsWayLeavesNoHost) {
    // Extend Mode pressed at each step of a start: before the worker ran, after the child started
    // but before the main queue heard of it, and while the push waits for the host to listen.
    struct Case {
        const char* when;
        bool runWorker;    // the background queue's start worker
        bool runFinished;  // the main queue's record of the start
        // Also tells whether a termination is expected, since a child that was spawned must be
        // ended.
        std::size_t spawned;
    };
    const Case cases[] = {{"before the start", false, false, 0},
                          {"while it starts", true, false, 1},
                          {"before it listens", true, true, 1}};
    // The host never listens, so a settings push here could come only from a wait that was allowed
    // to run out.
    services.waitForHost = [](std::int64_t, std::chrono::milliseconds) { return false; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // A new spawner for each case starts its counts afresh, and its first child has pid 4000.
        // It is declared before the plug-in and so outlives it.
        platform::ScriptedProcessSpawner fresh;
        services.spawner = &fresh;
        auto target = makePlugin();
        target->invokeVeyraUnity(glasses(), true);
        if (c.runWorker) background->runUntilIdle();
        if (c.runFinished) mainQueue->runUntilIdle();
        bus->clear();
        target->enterExtendMode(nullptr);
        // Lets the interrupted start run on. In the first case the worker runs only now and must
        // not spawn; in the second the result of the spawn arrives only now.
        drain();
        EXPECT_EQ(fresh.requests().size(), c.spawned);
        // Unlike a host that is up and gets released, a child caught during its start is
        // terminated, even when the main queue had not yet recorded it.
        EXPECT_EQ(fresh.terminated(), c.spawned ? std::vector<int>{4000} : std::vector<int>{});
        EXPECT_FALSE(target->hostProcess());
        EXPECT_FALSE(target->isLaunching());
        EXPECT_EQ(bus->messages(), (std::vector<Message>{{"Quit", ""}})) << "no settings push";
    }
}

// The plug-in's end while its start waits for a host that never listens, on a queue of its own as in the
// program: the wait stops at its next slice, the plug-in is gone only once its queue is done, and no
// settings go out after it (the push once read the process's channel and settings after they went).
TEST_F(VeyraPluginTest, ThePluginsEndEndsTheWaitForTheHost) {
    // Atomic because the plug-in's queue thread counts while the test's thread reads.
    std::atomic<int> slices{0};
    services.waitForHost = [&](std::int64_t, std::chrono::milliseconds) {
        ++slices;
        // Makes each slice take real time, so that the plug-in can be destroyed before the slices
        // run out.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    };
    services.backgroundQueue = std::make_shared<platform::SerialQueue>("veyra-plugin-test");
    auto ending = makePlugin();
    ending->invokeVeyraUnity(glasses(), true);
    // The start's result comes to the main queue, which then hands the wait to the plug-in's queue.
    for (int turn = 0; turn < 10'000 && slices == 0; ++turn) {
        mainQueue->runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(slices, 0) << "the wait for the host never began";
    ending.reset();
    const int atTheEnd = slices;
    // Long enough for several more slices of 2 ms, should the wait still be running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slices, atTheEnd) << "the wait went on after the plug-in's end";
    EXPECT_LT(atTheEnd, 100) << "the plug-in's end waited for the whole wait";
    // Runs whatever the plug-in left on the main queue, which must cope with the plug-in being
    // gone.
    mainQueue->runUntilIdle();
    for (const auto& message : bus->messages()) {
        EXPECT_NE(message.first, "SetDistance") << "a settings push after the plug-in's end";
    }
}
