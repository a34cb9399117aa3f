/*
 * Drives the KVM controller through loaded settings, applied page choices and injected key events,
 * and checks what reaches a simulated monitor. A key event goes through the fixture's hotkey
 * manager to the controller, which queues its monitor work; that work takes effect when the
 * fixture is drained, so checks of the mode or the recorded writes come after a drain. Loading
 * goes through setUserConfig and is expected to write nothing, while applying goes through the
 * temporary values and applyUserConfig and writes VCP 0xF3. Later tests put several monitors on
 * one desk to check which of them a switch, a stored choice or a Nimble KVM flag belongs to.
 */
#include "kvm/kvm_controller.h"

#include <gtest/gtest.h>

#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using testing::simulatedDevice;

// The key code that the injected events carry for the key a hotkey record names "Left".
constexpr std::int64_t kLeftArrow = 123;

// Holds one controller with one NK27QG as both the shown and the only connected monitor. Tests
// that need another desk replace the controller, or its device and connectedDevices, before they
// load or apply anything.
class KVMControllerTest : public ::testing::Test {
protected:
    // The monitor starts with mode 2 as the current value of 0xF3, so the first switch in a test
    // is expected to give 3 and the second to give 2 again.
    KVMControllerTest() {
        std::tie(device, monitor) = simulatedDevice("NK27QG", "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
        controller->device = device;
        controller->connectedDevices = {device};
        // The callback looks up the controller member when a hotkey fires and does not capture the
        // object, so a test that assigns a new controller gets its presses delivered there. The
        // name check drops hotkeys registered by other plug-ins.
        fixture.hotkeyManager->setOnHotkeyTriggered([this](const std::string& plugin, const sdk::Uuid& id) {
            if (plugin == kPluginName) controller->hotkeyTriggered(id);
        });
    }

    // Does what a page does on Apply: fills the temporary values, marks them as changed, commits
    // them and runs the queued write. The mark has to be set before applyUserConfig, which does
    // nothing without it.
    void apply(bool enable, KVMHotkey hotkey) {
        controller->tempIsKVMEnable.set(enable);
        controller->tempHotkey.set(hotkey);
        controller->isUserConfigChanged = true;
        controller->applyUserConfig();
        fixture.drain();
    }

    // One full keystroke of the Left key with the given modifier flags. The drain comes after both
    // events, so a switch the press started has finished when this returns.
    void press(std::uint64_t flags) {
        fixture.keys->inject({platform::KeyEventType::keyDown, kLeftArrow, flags});
        fixture.keys->inject({platform::KeyEventType::keyUp, kLeftArrow, flags});
        fixture.drain();
    }

    // Reads the simulated monitor directly, not through the controller, so the read adds nothing
    // to the writes recorded in vcpAPI.
    std::uint16_t kvmMode() const { return monitor->vcp(sdk::vcp::kKVMMode)->current; }
    // Returns a copy of this plug-in's registrations only; a hotkey held by another plug-in is not
    // counted. Callers may remove entries from the service while looping over the result.
    sdk::HotkeyMap registrations() const {
        try {
            return fixture.hotkeyAPI->getHotkey(kPluginName);
        } catch (const sdk::HotkeyError&) {
            // The service reports a failed lookup by throwing, and the tests treat that as nothing
            // registered, so they can compare sizes without a special case.
            return {};
        }
    }

    // Must stay declared before the controller, whose initializer calls fixture.services();
    // members are built in declaration order and destroyed in reverse.
    testing::TessalyFixture fixture;
    std::shared_ptr<KVMController> controller = std::make_shared<KVMController>(fixture.services());
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
};

// The raw value is a sum of bits: command 1, option 2, shift 4 and Left 8, so 15 holds all four.
// The description names only the bits that are set, which is why command with shift reads "Super +
// Shift" without a key, although the record made from such a value does get the Left key.
TEST(KVMHotkeyTest, DescriptionAndHotkeyRecord) {
    EXPECT_EQ(KVMHotkey().description(), "");
    EXPECT_EQ(KVMHotkey(15).description(), "Alt + Super + Shift + Left");
    EXPECT_EQ((KVMHotkey{KVMHotkey::command, KVMHotkey::shift}).description(), "Super + Shift");
    struct Case {
        std::int64_t raw;
        std::set<std::string> keys;
        sdk::ModifierKey modifiers;
    };
    // Each row gives a stored value and the record expected from it. For example 10 is 8 + 2, Left
    // with option, and 2 alone gives the same record because the key is added. Only 0 stays
    // without keys.
    const std::vector<Case> cases{
        {10, {"Left"}, sdk::ModifierKey::option},
        {4 | 8, {"Left"}, sdk::ModifierKey::shift},  // member by member: Shift is 8, never control (4)
        {8, {"Left"}, sdk::ModifierKey::none},
        // A modifier alone (which the file may hold) goes with the table's key, never with no key.
        {2, {"Left"}, sdk::ModifierKey::option},
        {1, {"Left"}, sdk::ModifierKey::command},
        {0, {}, sdk::ModifierKey::none},
        {15, {"Left"}, sdk::ModifierKey::command | sdk::ModifierKey::option | sdk::ModifierKey::shift},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto record = hotkeyRecord(KVMHotkey(c.raw));
        EXPECT_EQ(record.keys, c.keys);
        EXPECT_EQ(record.modifiers, c.modifiers);
        // Holds for the empty hotkey too: a record has an id even when it has no keys to register.
        EXPECT_FALSE(record.id.isNil());
    }
}

TEST_F(KVMControllerTest, OptionLeftFromTheFileFlipsTheSourcesOnEachPress) {
    // 10 is option (2) plus Left (8).
    controller->setUserConfig(false, 10);
    ASSERT_TRUE(controller->nimbleKVMID().has_value());
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_TRUE(fixture.vcpAPI->sets().empty()) << "loading writes nothing to the monitor";

    press(platform::key_flags::option);
    EXPECT_EQ(kvmMode(), 3);
    press(platform::key_flags::option);
    EXPECT_EQ(kvmMode(), 2);
    press(platform::key_flags::command);  // another combination: not the plug-in's hotkey
    EXPECT_EQ(kvmMode(), 2);

    // Mode 1 is the automatic one. It is set on the monitor itself, so it does not count among the
    // recorded writes, and the total below stays at the two from the earlier presses.
    monitor->setVcp(sdk::vcp::kKVMMode, {1, 3});
    press(platform::key_flags::option);
    EXPECT_EQ(kvmMode(), 1) << "automatic switching is left alone";
    EXPECT_EQ(fixture.vcpAPI->sets().size(), 2u);

    // Another monitor of the same run finds the registration and adds no second one.
    controller->setUserConfig(false, 10);
    EXPECT_EQ(registrations().size(), 1u);
}

// The file changed under the running program (by hand, or another process's merge): the registration
// follows the committed hotkey, so the keys the page shows are the keys that switch.
TEST_F(KVMControllerTest, AHotkeyChangedInTheFileIsRegisteredInPlaceOfTheOldOne) {
    constexpr std::uint64_t kShift = platform::key_flags::shift;
    constexpr std::uint64_t kOption = platform::key_flags::option;
    controller->setUserConfig(false, 10);  // Option + Left
    ASSERT_EQ(registrations().size(), 1u);
    // The size check above guards this dereference. The id is kept to show that the change of
    // hotkey edits the registration and does not replace it with a new one.
    const auto id = *controller->nimbleKVMID();

    controller->setUserConfig(false, 12);  // Shift + Left
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(registrations().begin()->second.modifiers, sdk::ModifierKey::shift);
    EXPECT_EQ(controller->nimbleKVMID(), id) << "the service keeps the registration's id";
    // No apply has run, so the mode is still the 2 the monitor started with; a press that wrongly
    // switched would show as 3.
    press(kOption);
    EXPECT_EQ(kvmMode(), 2) << "the old combination no longer switches";
    press(kShift);
    EXPECT_EQ(kvmMode(), 3);

    // Automatic switching on, or no hotkey, in the file: nothing stays registered.
    controller->setUserConfig(true, 12);
    EXPECT_TRUE(registrations().empty());
    EXPECT_FALSE(controller->nimbleKVMID().has_value());
    // Registers the hotkey again, so that the next load, with hotkey 0, has a live registration to
    // remove.
    controller->setUserConfig(false, 12);
    ASSERT_EQ(registrations().size(), 1u);
    controller->setUserConfig(false, 0);
    EXPECT_TRUE(registrations().empty());
    EXPECT_EQ(fixture.vcpAPI->sets().size(), 1u) << "only the press wrote: loading writes nothing";
}

// What a hand-edited file's hotkey registers, and which keystrokes then switch the source.
TEST_F(KVMControllerTest, StrayBitsAndModifiersAloneFromTheFile) {
    constexpr std::int64_t kA = 0;  // the "a" key
    constexpr std::int64_t kC = 8;  // the "c" key
    struct Keystroke {
        std::int64_t keyCode;
        std::uint64_t flags;
        bool switches;
    };
    struct Case {
        std::int64_t stored;
        bool registered;
        std::vector<Keystroke> keystrokes;
    };
    // Only the low four bits count. 16 leaves 0, so nothing is registered and neither plain key
    // may switch; 16 | 10 is 26 and leaves 10, option with Left. The rows with a modifier alone
    // check that it switches together with Left and not together with another key.
    const std::vector<Case> cases{
        {16, false, {{kA, 0, false}, {kLeftArrow, 0, false}}},
        {16 | 10, true, {{kA, 0, false}, {kLeftArrow, platform::key_flags::option, true}}},
        {1,
         true,
         {{kC, platform::key_flags::command, false}, {kLeftArrow, platform::key_flags::command, true}}},
        {2,
         true,
         {{kC, platform::key_flags::option, false}, {kLeftArrow, platform::key_flags::option, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Controller, registrations and monitor mode are all renewed for each row, because the
        // hotkey service and the monitor outlive the row and would carry its state into the next
        // one.
        controller = std::make_shared<KVMController>(fixture.services());
        controller->device = device;
        controller->connectedDevices = {device};
        for (const auto& [id, hotkey] : registrations()) fixture.hotkeyAPI->removeHokey(id);
        monitor->setVcp(sdk::vcp::kKVMMode, {2, 3});
        controller->setUserConfig(false, c.stored);
        EXPECT_EQ(controller->nimbleKVMID().has_value(), c.registered);
        EXPECT_EQ(registrations().size(), c.registered ? 1u : 0u);
        // The controller keeps the masked value, not the stored one: 26 from the file reads back
        // as 10.
        EXPECT_EQ(controller->kvmHotkey().rawValue, c.stored & 15);
        if (c.registered) {
            EXPECT_EQ(hotkeyRecord(controller->kvmHotkey()).keys, std::set<std::string>{"Left"});
        }
        for (const auto& keystroke : c.keystrokes) {
            SCOPED_TRACE(keystroke.keyCode);
            // Taken anew before each keystroke, so the check asks whether this key changed the
            // mode, whatever the earlier ones did.
            const std::uint16_t before = kvmMode();
            fixture.keys->inject({platform::KeyEventType::keyDown, keystroke.keyCode, keystroke.flags});
            fixture.keys->inject({platform::KeyEventType::keyUp, keystroke.keyCode, keystroke.flags});
            fixture.drain();
            EXPECT_EQ(kvmMode() != before, keystroke.switches);
        }
    }
}

TEST_F(KVMControllerTest, PressIgnoresOtherIdsAndUnreadableModes) {
    controller->setUserConfig(false, 10);
    // An id that belongs to no registration of this controller must not start a switch.
    controller->hotkeyTriggered(sdk::Uuid::random());
    fixture.drain();
    // 0 is neither a source (2 or 3) nor the automatic mode (1), so there is no other source to
    // flip to and nothing is written.
    monitor->setVcp(sdk::vcp::kKVMMode, {0, 3});
    controller->hotkeyTriggered(*controller->nimbleKVMID());
    fixture.drain();
    // Back to a mode that would be flipped if it could be read, so that only the failing reads
    // below can explain the missing write.
    monitor->setVcp(sdk::vcp::kKVMMode, {2, 3});
    EXPECT_TRUE(fixture.vcpAPI->sets().empty());
    // Far more failures than one request retries, so no later attempt gets through.
    monitor->failNextReads(1000);
    controller->hotkeyTriggered(*controller->nimbleKVMID());
    fixture.drain();
    EXPECT_TRUE(fixture.vcpAPI->sets().empty()) << "a failed read writes nothing";
}

TEST_F(KVMControllerTest, ApplyTable) {
    struct Case {
        bool enable;
        KVMHotkey hotkey;
        std::uint32_t written;
        bool registered;
    };
    // The rows run in order on one controller. Enabling writes 1 and drops the registration, while
    // manual mode writes 2 and registers the hotkey unless it is empty.
    const std::vector<Case> cases{
        {false, {KVMHotkey::option, KVMHotkey::left}, 2, true},
        {false, {KVMHotkey::command, KVMHotkey::left}, 2, true},  // edits the registration in place
        {true, {KVMHotkey::option, KVMHotkey::left}, 1, false},
        {false, {}, 2, false},
    };
    // Set by the first registered row and compared in the second, which changes the keys but must
    // keep the id.
    std::optional<sdk::Uuid> firstId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hotkey.rawValue);
        apply(c.enable, c.hotkey);
        EXPECT_EQ(fixture.vcpAPI->sets().back(), std::make_pair(sdk::vcp::kKVMMode, c.written));
        EXPECT_EQ(controller->nimbleKVMID().has_value(), c.registered);
        EXPECT_EQ(registrations().size(), c.registered ? 1u : 0u);
        EXPECT_FALSE(controller->isUserConfigChanged);
        if (c.registered && !firstId) firstId = controller->nimbleKVMID();
        if (c.registered) {
            EXPECT_EQ(controller->nimbleKVMID(), firstId);
        }
    }
    // One write per apply, also for the rows that end without a registration.
    EXPECT_EQ(fixture.vcpAPI->sets().size(), cases.size());
}

TEST_F(KVMControllerTest, ApplyWithoutChangeDoesNothing) {
    // The temporary value is changed but isUserConfigChanged is not set, so the apply must neither
    // commit nor write it.
    controller->tempIsKVMEnable.set(true);
    controller->applyUserConfig();
    fixture.drain();
    EXPECT_FALSE(controller->isKVMEnable());
    EXPECT_TRUE(fixture.vcpAPI->sets().empty());
    // A file without the flag and with hotkey 0 loads without registering anything.
    controller->setUserConfig(std::nullopt, 0);
    EXPECT_TRUE(registrations().empty());
}

TEST_F(KVMControllerTest, RefusedRegistrationsAreLoggedAndNeverLeaveAStaleCombination) {
    // Another plug-in holds Command + Left.
    fixture.hotkeyAPI->addNewHotkey("Other", hotkeyRecord({KVMHotkey::command, KVMHotkey::left}));

    apply(false, {KVMHotkey::command, KVMHotkey::left});
    EXPECT_FALSE(controller->nimbleKVMID().has_value());
    EXPECT_EQ(kvmMode(), 2) << "the mode is written all the same";
    EXPECT_TRUE(
        fixture.logger->contains("[Tessaly] KVM switch hotkey Super + Left was refused: " +
                                 std::string(sdk::HotkeyError(sdk::HotkeyError::hotkeyConflict).what())));

    // First gives the plug-in a registration of its own, so the following apply has to edit an
    // existing one and not add the first.
    apply(false, {KVMHotkey::option, KVMHotkey::left});
    ASSERT_TRUE(controller->nimbleKVMID().has_value());
    // Editing to the other plug-in's combination fails: the old Option + Left must not stay active.
    apply(false, {KVMHotkey::command, KVMHotkey::left});
    EXPECT_FALSE(controller->nimbleKVMID().has_value());
    // The other plug-in still holds its hotkey; registrations() sees only this plug-in's, and that
    // one was removed when the edit was refused.
    EXPECT_TRUE(registrations().empty());
    // The choice is committed although it could not be registered, so the page keeps showing what
    // the user picked.
    EXPECT_EQ(controller->kvmHotkey(), (KVMHotkey{KVMHotkey::command, KVMHotkey::left}));
    const auto before = fixture.vcpAPI->sets().size();
    press(platform::key_flags::option);
    EXPECT_EQ(fixture.vcpAPI->sets().size(), before);
}

TEST_F(KVMControllerTest, WithoutAHandleNothingIsWrittenButTheChoiceIsCommitted) {
    // Only the shown device is replaced. The fixture's monitor stays in connectedDevices, so the
    // empty list of writes also shows that apply does not turn to another monitor.
    controller->device = testing::deviceWithoutHandle("NK27QG");
    apply(false, {KVMHotkey::option, KVMHotkey::left});
    EXPECT_TRUE(fixture.vcpAPI->sets().empty());
    EXPECT_TRUE(controller->nimbleKVMID().has_value());
    // -1 stands for a mode that could not be read; the modes used by these tests are 1 to 3.
    EXPECT_EQ(controller->getKVMMode(), -1.0);
}

// The desk of the field: a KR32U without KVM and two NK27QG, told apart by serial and display number.
struct Desk {
    // Both pointers lead to the same monitor: the device reaches it through its channel, and the
    // test sets and reads its values through simulated.
    struct Monitor {
        sdk::LumoraDevicePtr device;
        std::shared_ptr<platform::SimulatedMonitor> simulated;
    };
    static Monitor make(const std::string& name, const std::string& serial, int display,
                        const std::string& capabilities,
                        std::map<std::uint8_t, platform::SimulatedVcpValue> vcp) {
        auto simulated =
            sdk::testing::makeMonitor(sdk::testing::monitorFacts(name, serial), capabilities, std::move(vcp));
        auto record = std::make_shared<sdk::LumoraDevice>(name, serial, name,
                                                          std::make_shared<sdk::ChannelCell>(simulated));
        // Kept as text in the device information; together with the serial it is what tells two
        // monitors of one model apart.
        record->deviceInformation()["DisplayId"] = std::to_string(display);
        return {record, simulated};
    }
    // Its capabilities do not list F3, which makes it the monitor without KVM on this desk.
    Monitor kr32u = make("KR32U", "KR0001", 71, "vcp(10 12)", {});
    Monitor nkA = make("NK27QG", "NK0001", 72, "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
    Monitor nkB = make("NK27QG", "NK0002", 73, "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
    std::vector<sdk::LumoraDevicePtr> all() const { return {kr32u.device, nkA.device, nkB.device}; }
    // Only for monitors that have a value for 0xF3, as the result is dereferenced unchecked; kr32u
    // has none.
    std::uint16_t mode(const Monitor& m) const { return m.simulated->vcp(sdk::vcp::kKVMMode)->current; }
};

// The hotkey set on the first NK27QG's page switches that monitor, whichever monitor is shown when it
// is pressed or asked for, and says what it did.
TEST_F(KVMControllerTest, TheSwitchActsOnTheHotkeysMonitorWhicheverIsShown) {
    // A table key outside the real modes, meaning that the monitor's reads are made to fail.
    constexpr int kUnreadable = -1;
    struct Expected {
        std::uint16_t after;
        KVMSwitchOutcome outcome;
    };
    // Named as its row names it beside the other NK27QG: by its serial's tail.
    const std::string nkA = "NK27QG (\xE2\x80\xA6" "0001)";
    // Maps the mode before the switch to the mode and message after it. For the unreadable monitor
    // the mode stays 2, the value apply wrote, because a switch that cannot read the current
    // source writes nothing.
    const std::map<int, Expected> byModeBefore{
        {1, {1, {false, nkA + " switches by itself: Nimble KVM is on"}}},
        {2, {3, {true, nkA + " switched to source B"}}},
        {3, {2, {true, nkA + " switched to source A"}}},
        {kUnreadable, {2, {false, nkA + " did not answer"}}},
    };
    for (const char* shown : {"KR32U", "NK27QG A", "NK27QG B"}) {
        for (const auto& [before, expected] : byModeBefore) {
            for (const bool byHotkey : {true, false}) {
                SCOPED_TRACE(std::string(shown) + " shown, F3 " + std::to_string(before) +
                             (byHotkey ? ", hotkey" : ", request"));
                Desk desk;
                for (const auto& [id, hotkey] : registrations()) fixture.hotkeyAPI->removeHokey(id);
                controller = std::make_shared<KVMController>(fixture.services());
                controller->connectedDevices = desk.all();
                // The first NK27QG has to be the shown one while the hotkey is applied, since that
                // ties the hotkey to it; the shown monitor is changed only afterwards.
                controller->device = desk.nkA.device;
                apply(false, {KVMHotkey::option, KVMHotkey::command, KVMHotkey::left});  // writes 2
                ASSERT_EQ(controller->kvmMonitor(), kvmMonitorOf(*desk.nkA.device));
                // Another monitor chosen: its page reloads the file the apply wrote.
                const KVM stored{false, controller->kvmHotkey().rawValue, controller->kvmMonitor(), {}};
                controller->device = std::string(shown) == "KR32U"      ? desk.kr32u.device
                                     : std::string(shown) == "NK27QG A" ? desk.nkA.device
                                                                        : desk.nkB.device;
                // Passes the stored monitor along with the hotkey, which keeps the switch on the
                // first NK27QG although another monitor may now be shown.
                controller->setUserConfig(stored.nimble_kvm, stored.hotkey, stored.monitor);
                if (before == kUnreadable) {
                    desk.nkA.simulated->failNextReads(1000);
                } else {
                    // Set after apply and reload, because apply has just written 2 and would
                    // overwrite an earlier value.
                    desk.nkA.simulated->setVcp(sdk::vcp::kKVMMode, {static_cast<std::uint16_t>(before), 3});
                }
                std::vector<KVMSwitchOutcome> heard;
                if (byHotkey) {
                    press(platform::key_flags::option | platform::key_flags::command);
                } else {
                    // The callback holds a reference to heard, so the drain that delivers the
                    // answer has to run before the end of this pass.
                    controller->switchSource([&heard](const KVMSwitchOutcome& o) { heard.push_back(o); });
                    fixture.drain();
                    ASSERT_EQ(heard.size(), 1u);
                    EXPECT_EQ(heard.front(), expected.outcome);
                }
                // Ends the forced read failures before the checks below look at the modes.
                desk.nkA.simulated->failNextReads(0);
                EXPECT_EQ(desk.mode(desk.nkA), expected.after);
                EXPECT_EQ(desk.mode(desk.nkB), 2) << "the other NK27QG is left alone";
                EXPECT_TRUE(fixture.logger->contains("[Tessaly] KVM switch: " + expected.outcome.text));
            }
        }
    }
}

TEST(KVMMonitorChoice, StoredMonitorElseTheOneWithKVM) {
    const KVMMonitor kr{"KR0001", "KR32U", 71};
    const KVMMonitor nkA{"NK0001", "NK27QG", 72};
    const KVMMonitor nkB{"NK0002", "NK27QG", 73};
    const KVMMonitor nkAElsewhere{"NK0001", "NK27QG", 80};
    const KVMMonitor noSerial{"", "NK27QG", 73};
    // chosen is an index into connected, and empty when no monitor may be picked.
    struct Case {
        const char* why;
        std::optional<KVMMonitor> stored;
        std::vector<KVMMonitor> connected;
        std::optional<std::size_t> chosen;
    };
    // Two candidates are treated differently depending on the file. With a stored monitor that is
    // gone, nkA and nkB together give none, as either would be a guess; with no stored monitor the
    // first with KVM is taken, index 1 behind the KR32U.
    const std::vector<Case> cases{
        {"the stored one", nkB, {kr, nkA, nkB}, 2},
        {"the stored one on another connector", nkA, {kr, nkAElsewhere}, 1},
        {"two giving one serial: the display number decides", nkA, {nkAElsewhere, nkA}, 1},
        {"no serial: model and display", noSerial, {kr, {"", "NK27QG", 72}, {"", "NK27QG", 73}}, 2},
        {"the stored one gone: the one other with KVM", nkB, {kr, nkA}, 1},
        {"the stored one gone, two others with KVM: none", KVMMonitor{"X", "NK27QG", 9}, {nkA, nkB}, {}},
        {"an older file: the first with KVM", std::nullopt, {kr, nkA, nkB}, 1},
        {"nothing with KVM", std::nullopt, {kr}, {}},
        {"nothing connected", nkA, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Receives an index into this row's connected list; here only the NK27QG model counts as
        // having KVM.
        const auto offers = [&c](std::size_t i) { return c.connected[i].model == "NK27QG"; };
        EXPECT_EQ(chooseKVMMonitor(c.stored, c.connected, offers), c.chosen);
    }
}

// A burst of requests while one switch is queued joins it: one switch, every asker hears it; a monitor
// queue stopped at quit drops what is still queued.
TEST_F(KVMControllerTest, ABurstOfRequestsSwitchesOnceAndAStoppedQueueSkipsQueuedWork) {
    controller->setUserConfig(false, 10);
    std::vector<KVMSwitchOutcome> heard;
    for (int i = 0; i < 200; ++i) {
        controller->switchSource([&heard](const KVMSwitchOutcome& o) { heard.push_back(o); });
    }
    // runUntilIdle returns the number of tasks it ran, so 200 requests must have queued a single
    // one.
    EXPECT_EQ(fixture.monitorQueue->runUntilIdle(), 1u) << "one switch in flight";
    fixture.drain();
    ASSERT_EQ(heard.size(), 200u);
    EXPECT_EQ(heard.front(), (KVMSwitchOutcome{true, "NK27QG switched to source B"}));
    EXPECT_EQ(heard.back(),
              (KVMSwitchOutcome{true, "Joined the switch in progress: NK27QG switched to source B"}))
        << "a request that joined does not claim a switch of its own";
    EXPECT_EQ(fixture.vcpAPI->sets().size(), 1u);

    // The stop flag is put into this copy of the services before the controller is made from it.
    // The flag is shared, so the test can raise it later.
    auto services = fixture.services();
    services.monitorWorkStopped = std::make_shared<std::atomic<bool>>(false);
    controller = std::make_shared<KVMController>(services);
    controller->connectedDevices = {device};
    controller->setUserConfig(false, 10);
    controller->switchSource();
    // Raised after the request was queued and before the queue runs, the moment at which queued
    // work has to be skipped.
    services.monitorWorkStopped->store(true);
    fixture.drain();
    // 3 is left from the burst above; had the second switch run, the mode would be 2 again.
    EXPECT_EQ(kvmMode(), 3) << "the queued switch was dropped";
}


// A monitor that ignores VCP 0xF3 costs one request's retries per switch (the transport's ten cycles),
// not ten tries of the plug-in each retried again by the transport.
TEST_F(KVMControllerTest, AMonitorIgnoringTheKVMCodeCostsOneRequestPerSwitch) {
    Desk desk;
    controller = std::make_shared<KVMController>(fixture.services());
    controller->connectedDevices = {desk.nkA.device};
    controller->device = desk.nkA.device;
    controller->setUserConfig(false, 10, kvmMonitorOf(*desk.nkA.device));
    // The monitor stays connected and leaves only this code unanswered.
    desk.nkA.simulated->setSilentCode(sdk::vcp::kKVMMode, true);
    std::vector<KVMSwitchOutcome> heard;
    controller->switchSource([&heard](const KVMSwitchOutcome& o) { heard.push_back(o); });
    fixture.drain();
    ASSERT_EQ(heard.size(), 1u);
    // The plain model name is enough here, as no second NK27QG is connected; with two on the desk
    // the message adds the end of the serial.
    EXPECT_EQ(heard.front(), (KVMSwitchOutcome{false, "NK27QG did not answer"}));
    // The count equals the cycles of a single request. If the plug-in repeated the request itself,
    // it would be a multiple of that.
    EXPECT_EQ(desk.nkA.simulated->statistics().vcpGetsByCode[sdk::vcp::kKVMMode], sdk::SiliconDDC::kCycles);
    EXPECT_EQ(fixture.logger->count("Retry "), 1);
}

// Nimble KVM is each monitor's own: the second NK27QG in manual mode is not shown on because the first
// has it on; a file written before monitors had their own flag reads as its one flag for all.
TEST_F(KVMControllerTest, NimbleKVMIsEachMonitorsOwn) {
    Desk desk;
    controller = std::make_shared<KVMController>(fixture.services());
    controller->connectedDevices = desk.all();
    controller->device = desk.nkA.device;
    controller->setUserConfig(false, 0);
    // Changes the flag alone, without the apply helper, which would also set a temporary hotkey.
    controller->tempIsKVMEnable.set(true);
    controller->isUserConfigChanged = true;
    controller->applyUserConfig();
    fixture.drain();
    EXPECT_EQ(desk.mode(desk.nkA), 1);
    // A copy of the section as it would be stored, reused in the rows below after the controller
    // has loaded other sections.
    const KVM written = controller->nimbleKVM();
    ASSERT_EQ(written.nimble_kvm_monitors.size(), 1u);
    EXPECT_FALSE(written.nimble_kvm) << "the flag for monitors without their own is left as it was";

    struct Case {
        const char* why;
        KVM section;
        sdk::LumoraDevicePtr shown;
        bool nimble;
    };
    // A monitor's own entry comes first, and the single flag serves monitors without one. The
    // written section has an entry for the first NK27QG only, so that one reads on and the second
    // falls back to the flag, which is off. The older sections have no entries, so their flag
    // decides for either monitor.
    const std::vector<Case> cases{
        {"the monitor that turned it on", written, desk.nkA.device, true},
        {"its namesake keeps its own", written, desk.nkB.device, false},
        {"an older file: one flag for all", KVM{true, 0, std::nullopt, {}}, desk.nkB.device, true},
        {"an older file, off", KVM{false, 0, std::nullopt, {}}, desk.nkA.device, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The shown monitor is set before the section is loaded, since isKVMEnable answers for
        // that monitor.
        controller->device = c.shown;
        controller->setUserConfig(c.section.nimble_kvm, c.section.hotkey, c.section.monitor,
                                  c.section.nimble_kvm_monitors);
        EXPECT_EQ(controller->isKVMEnable(), c.nimble);
    }
}

}  // namespace
}  // namespace lumora::multimonitor
