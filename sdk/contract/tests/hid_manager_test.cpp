/*
 * Drives HIDManager through HIDManagerAPI against a simulated HID service and checks which plug-in
 * hears of which device and report, and when devices are opened and closed. Arrivals, removals and
 * input reports wait in a manual queue, so a test attaches or sends something, runs the queue
 * until it is idle and then looks at the outcome. The fixture's two callbacks record what they are
 * given in changes and inputs; some tests replace them or build a manager of their own. Since a
 * manager reports its open devices when destroyed, whatever its callbacks refer to has to outlive
 * it or be unregistered first.
 */
#include "lumora/contract/hid_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/contract/function_plugin.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"

using namespace lumora::sdk;
using lumora::platform::HIDDeviceInfo;
using lumora::platform::HIDMatch;
using lumora::platform::HIDReportType;
using lumora::platform::ManualQueue;
using lumora::platform::SimulatedHIDDevice;
using lumora::platform::SimulatedHIDService;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A dial-like accessory and a second, unrelated device.
constexpr std::int64_t kDialVendor = 0x2E8A;
constexpr std::int64_t kDialProduct = 0x1041;
// Shares the dial's vendor, so matching by vendor alone would show up as a report at the wrong
// plug-in.
constexpr std::int64_t kOtherProduct = 0x1042;

// Devices within a test differ by location, and the text built from it differs with them: location
// 1 gives "sim-1". Passing nullopt as the product makes a device without a name.
HIDDeviceInfo deviceInfo(std::uint32_t location, std::int64_t vid, std::int64_t pid,
                         std::optional<std::string> product = "Kavo Dial") {
    return HIDDeviceInfo{location, vid, pid, std::move(product), "sim-" + std::to_string(location), {}, {}, {}, {}, {}, {}};
}

// One call of the changed callback. It keeps the shared record itself, not a copy of its contents,
// so a test can later see its device handle become null.
struct Changed {
    HIDDeviceEvent type;
    std::string plugin;
    LumoraHIDDevicePtr device;
};

struct Input {
    std::string plugin;
    LumoraHIDDevicePtr device;
    Bytes data;
};

class HIDManagerTest : public ::testing::Test {
protected:
    HIDManagerTest() {
        // Both callbacks capture the fixture and stay registered after the test body ends, unless
        // the test replaces them.
        api.registerHIDDeviceChangedCallback(
            [this](HIDDeviceEvent type, const std::string& plugin, const LumoraHIDDevicePtr& device) {
                changes.push_back({type, plugin, device});
            });
        api.registerHIDDeviceInputReceivedCallback(
            [this](const std::string& plugin, const LumoraHIDDevicePtr& device, const Bytes& data) {
                inputs.push_back({plugin, device, data});
            });
    }

    // Runs the queue as well, so the arrival has been handled on return. Tests that must act
    // between attaching and arrival call the service directly.
    std::shared_ptr<SimulatedHIDDevice> attachDial(std::uint32_t location = 0x14100000) {
        auto dial = service->attach(deviceInfo(location, kDialVendor, kDialProduct));
        queue->runUntilIdle();
        return dial;
    }

    // Keeps the order of the calls and any repeats, so the comparisons check both.
    std::vector<std::string> changedPlugins(HIDDeviceEvent type) const {
        std::vector<std::string> names;
        for (const auto& change : changes) {
            if (change.type == type) names.push_back(change.plugin);
        }
        return names;
    }

    // Declared before the manager: its destruction reports the devices still open.
    std::vector<Changed> changes;
    std::vector<Input> inputs;
    // Work put here runs only inside runUntilIdle, on the test's own thread, which makes the order
    // of events repeatable.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<SimulatedHIDService> service = std::make_shared<SimulatedHIDService>(queue);
    HIDManager manager{service};
    // Declared after the manager it refers to, so it is destroyed before it.
    HIDManagerAPI api{manager};
};

TEST_F(HIDManagerTest, RegistrationTableKeepsOneRecordPerPluginAndIds) {
    struct Registration {
        std::string plugin;
        std::int64_t vid;
        std::int64_t pid;
    };
    struct Case {
        const char* name;
        std::vector<Registration> registrations;
        // Counts one record for each pair of ids within a plug-in, whereas the match list below
        // holds each pair once across all plug-ins.
        std::map<std::string, std::size_t> recordsPerPlugin;
        std::vector<HIDMatch> matchList;
    };
    const std::vector<Case> cases = {
        {"same ids twice for one plug-in",
         {{"ChromasetPlugin", kDialVendor, kDialProduct}, {"ChromasetPlugin", kDialVendor, kDialProduct}},
         {{"ChromasetPlugin", 1}},
         {{kDialVendor, kDialProduct}}},
        {"same ids for two plug-ins",
         {{"ChromasetPlugin", kDialVendor, kDialProduct}, {"Tessaly", kDialVendor, kDialProduct}},
         {{"ChromasetPlugin", 1}, {"Tessaly", 1}},
         {{kDialVendor, kDialProduct}}},
        {"same vendor, different products",
         {{"ChromasetPlugin", kDialVendor, kDialProduct}, {"ChromasetPlugin", kDialVendor, kOtherProduct}},
         {{"ChromasetPlugin", 2}},
         {{kDialVendor, kDialProduct}, {kDialVendor, kOtherProduct}}},
    };
    for (const auto& c : cases) {
        // A new service and manager for each case, so that no registration carries over; only the
        // queue is shared.
        auto caseService = std::make_shared<SimulatedHIDService>(queue);
        HIDManager caseManager(caseService);
        HIDManagerAPI caseApi(caseManager);
        for (const auto& r : c.registrations) {
            caseApi.registerDevice(r.plugin, r.vid, r.pid, true);
        }
        std::map<std::string, std::size_t> counts;
        for (const auto& [plugin, set] : caseManager.registeredTable()) counts[plugin] = set.size();
        EXPECT_EQ(counts, c.recordsPerPlugin) << c.name;
        EXPECT_EQ(caseManager.matchList(), c.matchList) << c.name;
        // The service must have been handed the same list, or it would report the wrong devices.
        EXPECT_EQ(caseService->matching(), c.matchList) << c.name;
    }
}

TEST_F(HIDManagerTest, DialReachesOnlyThePluginThatRegisteredIt) {
    // A stand-in for the host's dispatch: every function plug-in whose name equals the carried name.
    struct FakePlugin : IFunctionPlugin {
        // Only the name matters to this test; the other values just fill the metadata.
        explicit FakePlugin(std::string name) : metadata(std::move(name), "1.0", 1, {}, 1, "") {}
        const PluginMetadata& pluginMetadata() const override { return metadata; }
        std::int64_t precedence() const override { return 0; }
        std::vector<FeatureInfo> getFeatures(const LumoraDevicePtr&) override { return {}; }
        QWidget* getFeatureContent(const LumoraDevicePtr&, std::int64_t, ThemeEnvironment&) override {
            return nullptr;
        }
        void notifiedHIDDeviceChanged(HIDDeviceEvent type, const LumoraHIDDevicePtr& device) override {
            events.emplace_back(type, device);
        }
        void notifiedHIDDeviceInputReceived(const LumoraHIDDevicePtr&, const Bytes& data) override {
            reports.push_back(data);
        }
        PluginMetadata metadata;
        std::vector<std::pair<HIDDeviceEvent, LumoraHIDDevicePtr>> events;
        std::vector<Bytes> reports;
    };
    // These objects are locals that the callbacks below capture by reference, which is why both
    // callbacks are cleared at the end.
    auto calibration = std::make_shared<FakePlugin>("ChromasetPlugin");
    auto presets = std::make_shared<FakePlugin>("Pellora");
    const std::vector<std::shared_ptr<FakePlugin>> plugins{calibration, presets};
    // Takes the place of the fixture's callback, so changes stays empty in this test and the
    // plug-ins do the recording.
    api.registerHIDDeviceChangedCallback(
        [&](HIDDeviceEvent type, const std::string& name, const LumoraHIDDevicePtr& device) {
            for (const auto& plugin : plugins) {
                if (plugin->pluginMetadata().pluginName == name)
                    plugin->notifiedHIDDeviceChanged(type, device);
            }
        });
    api.registerHIDDeviceInputReceivedCallback(
        [&](const std::string& name, const LumoraHIDDevicePtr& device, const Bytes& data) {
            for (const auto& plugin : plugins) {
                if (plugin->pluginMetadata().pluginName == name)
                    plugin->notifiedHIDDeviceInputReceived(device, data);
            }
        });

    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    api.registerDevice("Pellora", kDialVendor, kOtherProduct, true);
    auto dial = attachDial();
    auto other = service->attach(deviceInfo(0x14200000, kDialVendor, kOtherProduct));
    queue->runUntilIdle();

    // Sending only queues the report; it is delivered by the next run of the queue.
    dial->sendInputReport({0x01, 0x02, 0x03});
    queue->runUntilIdle();
    // Two devices have arrived by now, but this plug-in registered the ids of only one.
    ASSERT_EQ(calibration->events.size(), 1u);
    EXPECT_EQ(calibration->events[0].first, HIDDeviceEvent::add);
    EXPECT_EQ(calibration->events[0].second->description(), "Kavo Dial");
    EXPECT_THAT(calibration->reports, ElementsAre(Bytes{0x01, 0x02, 0x03}));
    EXPECT_TRUE(presets->reports.empty());

    service->detach(dial);
    queue->runUntilIdle();
    ASSERT_EQ(calibration->events.size(), 2u);
    EXPECT_EQ(calibration->events[1].first, HIDDeviceEvent::remove);
    EXPECT_EQ(presets->events.size(), 1u) << "Pellora saw only its own device arrive";
    EXPECT_EQ(dial->closeCount(), 1);
    // Only the dial was detached, so the second device is still known and open.
    EXPECT_TRUE(manager.knownDevices().size() == 1 && manager.knownDevices().begin()->second == other);
    // The fixture's manager reports its open devices when destroyed; the plug-ins go first.
    api.registerHIDDeviceChangedCallback(nullptr);
    api.registerHIDDeviceInputReceivedCallback(nullptr);
}

TEST_F(HIDManagerTest, TwoPluginsOnOneDeviceBothReceiveEveryReport) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    api.registerDevice("Tessaly", kDialVendor, kDialProduct, true);
    auto dial = attachDial();
    EXPECT_THAT(changedPlugins(HIDDeviceEvent::add), ElementsAre("ChromasetPlugin", "Tessaly"));
    // Two registrations share a single opening of the device; the manager passes events on to each
    // plug-in.
    EXPECT_EQ(dial->openCount(), 1);

    dial->sendInputReport({0xAA});
    queue->runUntilIdle();
    // One report gives two calls, one for each plug-in.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].plugin, "ChromasetPlugin");
    EXPECT_EQ(inputs[1].plugin, "Tessaly");
    // Each plug-in holds its own record, filled with the device.
    EXPECT_NE(inputs[0].device, inputs[1].device);
    // The records differ, yet both lead to the same device object.
    EXPECT_EQ(inputs[1].device->hidDevice(), dial);

    service->detach(dial);
    queue->runUntilIdle();
    EXPECT_THAT(changedPlugins(HIDDeviceEvent::remove), ElementsAre("ChromasetPlugin", "Tessaly"));
}

TEST_F(HIDManagerTest, DescriptionIsTheProductOrUnkown) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, false);
    // The device gives no product name, so the record falls back to a fixed text, which is
    // compared letter for letter.
    service->attach(deviceInfo(1, kDialVendor, kDialProduct, std::nullopt));
    queue->runUntilIdle();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].device->description(), "Unkown");
}

TEST_F(HIDManagerTest, InputReportsOnlyWhenAskedAndAtMostFiveBytes) {
    // The last argument says whether the plug-in wants input reports: false for the dial, true for
    // the other product.
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, false);
    api.registerDevice("ChromasetPlugin", kDialVendor, kOtherProduct, true);
    auto quiet = attachDial();
    auto loud = service->attach(deviceInfo(2, kDialVendor, kOtherProduct));
    queue->runUntilIdle();
    // The reports are not merely filtered out later: no handler is installed on the device at all.
    EXPECT_FALSE(quiet->hasInputHandler());
    quiet->sendInputReport({1, 2, 3});
    loud->sendInputReport({1, 2, 3, 4, 5, 6, 7});
    queue->runUntilIdle();
    // The dial's three bytes reach nobody, and of the seven bytes from the other device the first
    // five arrive.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].data, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(HIDManagerTest, FeatureReports) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, false);
    // Has the registered ids but was made by the test, so it holds no device. Matching ids alone
    // are not enough to send or read.
    auto neverSeen = std::make_shared<LumoraHIDDevice>(kDialVendor, kDialProduct, false);
    EXPECT_FALSE(api.sendHIDReport(neverSeen, {0x0A, 0xC1, 0x04, 0x00, 0x00}));
    EXPECT_TRUE(api.readHIDReport(neverSeen, 0x0A, 5).empty());

    auto dial = attachDial();
    ASSERT_EQ(changes.size(), 1u);
    // The record handed to the callback is the one to use for reports, since the manager has
    // filled it with the device.
    const auto record = changes[0].device;
    EXPECT_TRUE(api.sendHIDReport(record, {0x0A, 0xC1, 0x04, 0x00, 0x00}));
    EXPECT_THAT(dial->sentReports(), ElementsAre(SimulatedHIDDevice::SentReport{
                                         HIDReportType::feature, {0x0A, 0xC1, 0x04, 0x00, 0x00}}));
    // An empty report is refused even though the device is open.
    EXPECT_FALSE(api.sendHIDReport(record, {}));

    // The device answers with two bytes while four are asked for; the result keeps the length
    // asked.
    dial->answerFeatureReport(0x0B, {0x0B, 0x07});
    EXPECT_EQ(api.readHIDReport(record, 0x0B, 4), (Bytes{0x0B, 0x07, 0x00, 0x00}))
        << "unfilled bytes stay zero";
    // A length of zero or less gives an empty result, the same answer as a failed read.
    EXPECT_TRUE(api.readHIDReport(record, 0x0B, 0).empty());
    EXPECT_TRUE(api.readHIDReport(record, 0x0B, -1).empty());
    EXPECT_TRUE(api.readHIDReport(record, 0x0C, 4).empty()) << "the device does not answer";
    // Taken just before the call, so the comparison shows that the read stopped before reaching
    // the device.
    const int callsBefore = dial->getReportCount();
    EXPECT_TRUE(api.readHIDReport(neverSeen, 0x0B, 4).empty());
    EXPECT_EQ(dial->getReportCount(), callsBefore) << "a record without a device never calls the system";

    // A removed device's record holds no handle and sends nothing.
    service->detach(dial);
    queue->runUntilIdle();
    // The test still holds the record, so the manager has to clear the handle inside it rather
    // than just drop its own pointer.
    EXPECT_EQ(record->hidDevice(), nullptr);
    EXPECT_FALSE(api.sendHIDReport(record, {0x0A, 0x00}));
}

TEST_F(HIDManagerTest, UnregisterClosesTheDeviceOnlyWhenNoOtherPluginHoldsIt) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    api.registerDevice("Tessaly", kDialVendor, kDialProduct, true);
    auto dial = attachDial();
    ASSERT_EQ(changes.size(), 2u);
    // These copies keep both records alive after the list is cleared and after they leave the
    // manager's table.
    const auto chromaset = changes[0].device;
    const auto tessaly = changes[1].device;
    changes.clear();

    api.unregisterDevice("ChromasetPlugin", chromaset);
    queue->runUntilIdle();
    EXPECT_TRUE(dial->isOpen()) << "Tessaly still holds it";
    // The record that was unregistered loses its handle at once, while the other plug-in's record
    // keeps the shared device.
    EXPECT_EQ(chromaset->hidDevice(), nullptr);
    EXPECT_EQ(tessaly->hidDevice(), dial);
    // Unregistering is not a removal of the device, so no plug-in is told of one.
    EXPECT_TRUE(changedPlugins(HIDDeviceEvent::remove).empty());
    EXPECT_TRUE(api.sendHIDReport(tessaly, {0x0A, 0x01}));
    dial->sendInputReport({0x42});
    queue->runUntilIdle();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].plugin, "Tessaly");

    // Passed straight out of the table it is removed from.
    ASSERT_EQ(manager.registeredTable().at("Tessaly").front(), tessaly);
    // With the last registration gone, the device is closed and forgotten, and its ids leave the
    // match list.
    api.unregisterDevice("Tessaly", manager.registeredTable().at("Tessaly").front());
    queue->runUntilIdle();
    EXPECT_FALSE(dial->isOpen());
    EXPECT_TRUE(manager.knownDevices().empty());
    EXPECT_TRUE(changedPlugins(HIDDeviceEvent::remove).empty()) << "nobody is left to tell";
    EXPECT_TRUE(manager.matchList().empty());
    // The test's own pointer keeps the record valid, but it no longer has a device to send to.
    EXPECT_FALSE(api.sendHIDReport(tessaly, {0x0A, 0x01}));
}

TEST_F(HIDManagerTest, RegisteringAgainReportsAKnownDeviceWithoutReopeningIt) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, false);
    auto dial = attachDial();
    api.registerDevice("Tessaly", kDialVendor, kDialProduct, false);
    queue->runUntilIdle();
    // The arrival tells the first plug-in; the second registration then reports the known device
    // to both. A plug-in can therefore get the same add event more than once.
    EXPECT_THAT(changedPlugins(HIDDeviceEvent::add),
                ElementsAre("ChromasetPlugin", "ChromasetPlugin", "Tessaly"));
    EXPECT_EQ(dial->openCount(), 1);
}

TEST_F(HIDManagerTest, StartOpensEveryAttachedMatchingDevice) {
    auto other = std::make_shared<SimulatedHIDService>(queue);
    // The test opens the service and sets the match list itself, so both devices are attached
    // before any manager exists.
    ASSERT_TRUE(other->open());
    other->setMatching({{kDialVendor, kDialProduct}, {kDialVendor, kOtherProduct}});
    auto first = other->attach(deviceInfo(1, kDialVendor, kDialProduct));
    auto second = other->attach(deviceInfo(2, kDialVendor, kOtherProduct));
    queue->runUntilIdle();

    // The queue is not run after this line, so the counts below show that the constructor itself
    // opens devices already present.
    HIDManager restarted(other);
    EXPECT_EQ(first->openCount(), 1);
    EXPECT_EQ(second->openCount(), 1);
    EXPECT_EQ(restarted.knownDevices().size(), 2u);
}

// A report already waiting when the device opens (a key pressed as the dial is plugged in) reaches the
// plug-in: the device reads from the moment it opens.
TEST_F(HIDManagerTest, AReportWaitingAsTheDeviceOpensReachesThePlugin) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    // Attached without running the queue: the device must not open until the report has been put
    // in place.
    auto dial = service->attach(deviceInfo(0x14100000, kDialVendor, kDialProduct));
    dial->holdInputReportUntilOpen({0x00, 0x00, 0x00, 0x02});
    queue->runUntilIdle();
    // Exactly one delivery: the waiting report is neither lost nor repeated.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].plugin, "ChromasetPlugin");
    EXPECT_EQ(inputs[0].data, (Bytes{0x00, 0x00, 0x00, 0x02}));
    EXPECT_THAT(changedPlugins(HIDDeviceEvent::add), ElementsAre("ChromasetPlugin"));
}

TEST_F(HIDManagerTest, DevicesThatCannotBeOpenedOrLackALocationAreIgnored) {
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    auto info = deviceInfo(1, kDialVendor, kDialProduct);
    // Without a location the device is passed over before any opening, although its ids match.
    info.locationId.reset();
    auto unlocated = service->attach(info);
    queue->runUntilIdle();
    EXPECT_EQ(unlocated->openCount(), 0);

    auto failing = service->attach(deviceInfo(2, kDialVendor, kDialProduct));
    failing->setOpenFails(true);  // before the arrival is handled
    queue->runUntilIdle();
    EXPECT_EQ(failing->openCount(), 0);
    EXPECT_FALSE(failing->hasInputHandler()) << "a device that did not open keeps no handler";
    // Neither device leads to an event, so plug-ins never hear of a device they could not use.
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(manager.knownDevices().empty());
}

TEST_F(HIDManagerTest, ServiceThatCannotOpenReportsNothing) {
    auto refusing = std::make_shared<SimulatedHIDService>(queue);
    // Set before the manager exists, so that the refusal applies whenever the manager opens the
    // service.
    refusing->setOpenFails(true);
    HIDManager closed(refusing);
    HIDManagerAPI closedApi(closed);
    closedApi.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
    // The ids match the registration, so only the closed service keeps this device from becoming
    // known.
    refusing->attach(deviceInfo(1, kDialVendor, kDialProduct));
    queue->runUntilIdle();
    EXPECT_TRUE(closed.knownDevices().empty());
}

TEST_F(HIDManagerTest, DestroyingAManagerClosesItsDevicesAndReportsThem) {
    auto ownService = std::make_shared<SimulatedHIDService>(queue);
    // Declared outside the block, because the manager's destruction still calls the callback that
    // fills it.
    std::vector<HIDDeviceEvent> seen;
    std::shared_ptr<SimulatedHIDDevice> dial;
    {
        HIDManager own(ownService);
        HIDManagerAPI ownApi(own);
        ownApi.registerHIDDeviceChangedCallback([&](HIDDeviceEvent type, const std::string&,
                                                    const LumoraHIDDevicePtr&) { seen.push_back(type); });
        ownApi.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, true);
        dial = ownService->attach(deviceInfo(1, kDialVendor, kDialProduct));
        queue->runUntilIdle();
        // Left in the queue on purpose: the manager is destroyed before the report can be
        // delivered.
        dial->sendInputReport({1});
    }
    queue->runUntilIdle();  // the pending input report reaches nobody
    // The remove event comes from the destruction of the manager, as the device was never
    // detached.
    EXPECT_THAT(seen, ElementsAre(HIDDeviceEvent::add, HIDDeviceEvent::remove));
    EXPECT_FALSE(dial->isOpen());
    // The manager also closes the service it was given, even though the test still holds it.
    EXPECT_FALSE(ownService->isOpen());
}

TEST_F(HIDManagerTest, TheLastRegisteredCallbackWins) {
    // A second API on the fixture's manager. The manager calls one changed callback, so the
    // registration below displaces the one made by the fixture.
    HIDManagerAPI second(manager);
    int secondCalls = 0;
    second.registerHIDDeviceChangedCallback(
        [&](HIDDeviceEvent, const std::string&, const LumoraHIDDevicePtr&) { ++secondCalls; });
    api.registerDevice("ChromasetPlugin", kDialVendor, kDialProduct, false);
    attachDial();
    EXPECT_EQ(secondCalls, 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(static_cast<bool>(api.hidDeviceChangedCallback())) << "each API keeps what it registered";
    // Without this the fixture's manager would report the open dial through a callback whose
    // counter no longer exists.
    second.registerHIDDeviceChangedCallback(nullptr);  // secondCalls dies before the fixture's manager
}

}  // namespace
