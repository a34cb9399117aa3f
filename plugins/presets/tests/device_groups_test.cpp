/*
 * Checks how DisplayDeviceManager sorts monitors into groups by name and how a write to one
 * monitor spreads through its group while the group's sync switch is on. The tests feed devices in
 * through notifiedDeviceChanged, whose first list adds and whose second removes, and then call
 * setColorSyncVCPFunction with a setter that records its arguments. The recorded handles show
 * which monitors were written and in what order. The last test makes the same calls from two
 * threads at once.
 */
#include "model/device_groups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::LumoraDevice;
using lumora::sdk::LumoraDevicePtr;
using lumora::sdk::MonitorHandle;

namespace {

// Handles stand for monitors: the recording setter notes which one it was called with.
struct GroupFixture {
    DisplayDeviceManager manager;
    // Raw pointers serve for identity comparison; the tests keep the devices, and with them the
    // handles, alive until they have compared.
    std::vector<std::pair<const lumora::sdk::ChannelCell*, std::uint32_t>> calls;
    // The lambda captures this, so a copy of the fixture would go on recording into the object it
    // was copied from. Returning true reports success, which ends the retries after one attempt.
    lumora::sdk::VCPSetFunction setter = [this](const MonitorHandle& handle, std::uint32_t value) {
        calls.emplace_back(handle.get(), value);
        return true;
    };

    static LumoraDevicePtr monitor(const std::string& name, const std::string& serial,
                                   bool withHandle = true) {
        // A cell built from nullptr still has its own address, so two monitors count as different
        // targets. Without a handle the device carries a null pointer instead, which is the case a
        // fan-out has to skip.
        return std::make_shared<LumoraDevice>(
            name, serial, name, withHandle ? std::make_shared<lumora::sdk::ChannelCell>(nullptr) : nullptr);
    }
    // Drops the values and keeps the handles in call order, repeats included, so one comparison
    // checks targets, order and number of writes together.
    std::vector<const lumora::sdk::ChannelCell*> written() const {
        std::vector<const lumora::sdk::ChannelCell*> handles;
        for (const auto& call : calls) {
            handles.push_back(call.first);
        }
        return handles;
    }
};

TEST(DeviceGroupsTest, ASyncedGroupWritesEveryMonitorInReportOrder) {
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A");
    const auto b = GroupFixture::monitor("JN27", "B");
    // B is reported before A, so the order b, a expected below can come neither from the serial
    // numbers nor from the monitor that the call names.
    f.manager.notifiedDeviceChanged({b, a}, {});
    // The switch is still off here, so the write stays with the named monitor.
    f.manager.setColorSyncVCPFunction(*a, f.setter, 70, nullptr, "[Pellora]Set Brightness");
    EXPECT_EQ(f.written(), std::vector<const lumora::sdk::ChannelCell*>{a->handle().get()});
    f.calls.clear();
    f.manager.setColorSyncSwitch("JN27", true);
    EXPECT_TRUE(f.manager.getColorSyncSwitch("JN27"));
    f.manager.setColorSyncVCPFunction(*a, f.setter, 70, nullptr, "[Pellora]Set Brightness");
    EXPECT_EQ(f.written(),
              (std::vector<const lumora::sdk::ChannelCell*>{b->handle().get(), a->handle().get()}));
    EXPECT_EQ(f.calls[0].second, 70u);
}

TEST(DeviceGroupsTest, NamesDifferingInCaseNeverShare) {
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A");
    const auto b = GroupFixture::monitor("jn27", "B");
    f.manager.notifiedDeviceChanged({a, b}, {});
    f.manager.setColorSyncSwitch("JN27", true);
    f.manager.setColorSyncVCPFunction(*a, f.setter, 1, nullptr, "x");
    EXPECT_EQ(f.written(), std::vector<const lumora::sdk::ChannelCell*>{a->handle().get()});
    // The two spellings make two groups of one monitor. A lone monitor has nothing to sync with,
    // so the row stays hidden although the switch is on.
    EXPECT_FALSE(f.manager.getDeviceGroup("JN27")->isColorSyncSwitchVisible());
    EXPECT_FALSE(f.manager.getColorSyncSwitch("nothing"));
    // The null result also shows that asking for the switch of an unknown name just above did not
    // create a group.
    EXPECT_EQ(f.manager.getDeviceGroup("nothing"), nullptr);
}

TEST(DeviceGroupsTest, ASyncedPairLosingOneKeepsTheSwitchAndHidesTheRow) {
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A");
    const auto b = GroupFixture::monitor("JN27", "B");
    // Three devices are reported but the third repeats serial A in a new object, so the group ends
    // up with two members.
    f.manager.notifiedDeviceChanged({a, b, GroupFixture::monitor("JN27", "A")}, {});
    // The group is held across the removal below, so the same object shows its switch and
    // visibility before and after.
    const auto group = f.manager.getDeviceGroup("JN27");
    ASSERT_EQ(group->devices().size(), 2u);
    EXPECT_EQ(group->devices()[0], a);  // the first object of a serial number stays
    EXPECT_TRUE(group->isColorSyncSwitchVisible());
    std::vector<bool> seen;
    auto connection =
        group->observeColorSyncSwitchVisible([&](const bool& visible) { seen.push_back(visible); });
    f.manager.setColorSyncSwitch("JN27", true);
    // The removed device is a new object that shares just name and serial with b, so the match
    // goes by those and not by pointer.
    f.manager.notifiedDeviceChanged({}, {GroupFixture::monitor("JN27", "B")});
    EXPECT_TRUE(group->isColorSyncSwitchOn());
    EXPECT_FALSE(group->isColorSyncSwitchVisible());
    // A single entry shows that subscribing does not replay the current true, and that turning the
    // switch on, which leaves the visibility as it was, sends nothing.
    EXPECT_EQ(seen, std::vector<bool>{false});
    f.manager.setColorSyncVCPFunction(*b, f.setter, 1, nullptr, "x");  // the removed one writes itself only
    f.manager.setColorSyncVCPFunction(*a, f.setter, 2, nullptr, "x");
    EXPECT_EQ(f.written(),
              (std::vector<const lumora::sdk::ChannelCell*>{b->handle().get(), a->handle().get()}));

    // The last one gone and back: a new group with its switch off.
    f.manager.notifiedDeviceChanged({}, {a});
    EXPECT_EQ(f.manager.getDeviceGroup("JN27"), nullptr);
    f.manager.notifiedDeviceChanged({a}, {});
    // The switch was on when the group left, so false shows that its state went with it and was
    // not kept under the name.
    EXPECT_FALSE(f.manager.getColorSyncSwitch("JN27"));
}

// The table holds the only reference: the group is freed as it leaves, with nothing of it touched
// afterwards (seen under a memory checker).
TEST(DeviceGroupsTest, TheLastMonitorOfAGroupNothingElseHoldsLeaves) {
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A");
    // A second group stays behind, so the listing can show that removing one group leaves the
    // other as it was.
    const auto k = GroupFixture::monitor("KR32U", "K1");
    f.manager.notifiedDeviceChanged({a, k}, {});
    f.manager.notifiedDeviceChanged({}, {a});
    EXPECT_EQ(f.manager.getDeviceGroup("JN27"), nullptr);
    EXPECT_EQ(f.manager.listing(),
              "Device Group: KR32U\nIs User Switch On: false\n"
              "Is ColorSync Switch Visible: false\n"
              "  SN: K1, Name: KR32U\n");
    // The monitor belongs to no group now, yet the write still reaches the handle of the device
    // passed in.
    f.manager.setColorSyncVCPFunction(*a, f.setter, 1, nullptr, "x");
    EXPECT_EQ(f.written(), std::vector<const lumora::sdk::ChannelCell*>{a->handle().get()});
}

TEST(DeviceGroupsTest, MembersWithoutHandleAreSkippedSilently) {
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A", false);
    const auto b = GroupFixture::monitor("JN27", "B");
    f.manager.notifiedDeviceChanged({a, b}, {});
    f.manager.setColorSyncSwitch("JN27", true);
    RecordingLogger logger;
    f.manager.setColorSyncVCPFunction(*a, f.setter, 5, &logger, "[Pellora]Set Gamma");
    EXPECT_EQ(f.written(), std::vector<const lumora::sdk::ChannelCell*>{b->handle().get()});
    // One line for two members: the monitor without a handle makes no attempt and logs nothing,
    // even though it is the one the call names.
    EXPECT_EQ(logger.messages(), std::vector<std::string>{"SetVCPValue (attempt 1): [Pellora]Set Gamma"});
    f.manager.setColorSyncSwitch("JN27", false);
    // With the switch off the sole target has no handle. A skipped monitor is not a failure, so
    // the result is 0 and the call count stays at the one write to b.
    EXPECT_EQ(f.manager.setColorSyncVCPFunction(*a, f.setter, 5, &logger, "x"), 0);
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST(DeviceGroupsTest, RetryNumbersItsAttemptsAndTheFanOutCountsFailures) {
    int calls = 0;
    const lumora::sdk::VCPSetFunction failTwice = [&](const MonitorHandle&, std::uint32_t) {
        // The counter rises before the comparison, so calls one and two fail and the third
        // succeeds, which gives three numbered log lines.
        return ++calls == 3;
    };
    RecordingLogger logger;
    const auto handle = std::make_shared<lumora::sdk::ChannelCell>(nullptr);
    EXPECT_TRUE(setVCPValueWithRetry(handle, 1, &logger, "[Pellora]Reset", failTwice));
    EXPECT_EQ(logger.messages(), (std::vector<std::string>{"SetVCPValue (attempt 1): [Pellora]Reset",
                                                           "SetVCPValue (attempt 2): [Pellora]Reset",
                                                           "SetVCPValue (attempt 3): [Pellora]Reset"}));
    GroupFixture f;
    const auto a = GroupFixture::monitor("JN27", "A");
    const auto b = GroupFixture::monitor("JN27", "B");
    f.manager.notifiedDeviceChanged({a, b}, {});
    f.manager.setColorSyncSwitch("JN27", true);
    int attempts = 0;
    const lumora::sdk::VCPSetFunction firstFails = [&](const MonitorHandle& h, std::uint32_t) {
        ++attempts;
        // Fails for a at each attempt and succeeds at once for b.
        return h != a->handle();
    };
    // The result counts monitors, not attempts: a fails three times and counts once. It also comes
    // first in the group, so its failure must not keep b from being written.
    EXPECT_EQ(f.manager.setColorSyncVCPFunction(*b, firstFails, 1, nullptr, "x"), 1);
    EXPECT_EQ(attempts, 4);  // three for the failing monitor, one for the other
}

// The listing of every group after each change is a diagnostic for the system log at debug level: a
// desktop session's journal of standard output would take a copy of it at every change.
TEST(DeviceGroupsTest, TheListingNamesEveryGroupAndStaysOffStandardOutput) {
    GroupFixture f;
    ::testing::internal::CaptureStdout();
    f.manager.notifiedDeviceChanged(
        {GroupFixture::monitor("JN27", "A"), GroupFixture::monitor("KR32U", "K1")}, {});
    // B arrives in a change of its own and joins the existing group, which turns the visible flag
    // to true and lists B after A.
    f.manager.notifiedDeviceChanged({GroupFixture::monitor("JN27", "B")}, {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto output = f.manager.listing();
    const std::string second =
        "Device Group: JN27\nIs User Switch On: false\nIs ColorSync Switch Visible: true\n"
        "  SN: A, Name: JN27\n  SN: B, Name: JN27\n"
        "Device Group: KR32U\nIs User Switch On: false\nIs ColorSync Switch Visible: false\n"
        "  SN: K1, Name: KR32U\n";
    EXPECT_EQ(output, second);
}

// Fan-outs from a monitor thread against device changes on another: the fan-out copies its targets
// under the lock, so neither side sees a list being changed (run under ThreadSanitizer by hand).
TEST(DeviceGroupsTest, FanOutsRaceDeviceChangesSafely) {
    DisplayDeviceManager manager;
    const auto a = GroupFixture::monitor("JN27", "A");
    const auto b = GroupFixture::monitor("JN27", "B");
    manager.notifiedDeviceChanged({a, b}, {});
    manager.setColorSyncSwitch("JN27", true);
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    std::thread monitorThread([&] {
        // The setter runs on the monitor thread while the main thread reads the counter in its
        // loop condition, so the counter has to be atomic.
        const lumora::sdk::VCPSetFunction count = [&](const MonitorHandle&, std::uint32_t) {
            ++writes;
            return true;
        };
        while (!done.load()) {
            manager.setColorSyncVCPFunction(*a, count, 1, nullptr, "x");
        }
    });
    ::testing::internal::CaptureStdout();
    // At least 300 changes, and on until the monitor thread has written a good number of times.
    for (int i = 0; i < 300 || writes.load() < 200; ++i) {
        // Only b leaves and returns. Since a stays, the group shrinks to one member but is not
        // emptied, so it keeps its switch on through the loop.
        manager.notifiedDeviceChanged({}, {b});
        manager.notifiedDeviceChanged({b}, {});
    }
    ::testing::internal::GetCapturedStdout();
    // The flag must be set before the join, or the thread would loop on and the join would not
    // return.
    done.store(true);
    monitorThread.join();
    EXPECT_GT(writes.load(), 0);
    // A pass ends with b added back, so two members are expected however many passes ran.
    EXPECT_EQ(manager.getDeviceGroup("JN27")->devices().size(), 2u);
}

}  // namespace
