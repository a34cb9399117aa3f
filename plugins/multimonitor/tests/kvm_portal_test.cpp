// The KVM switch hotkey bound through the desktop's GlobalShortcuts portal: the real frontend
// (xdg-desktop-portal) on a bus of the test's own, a backend of the test's as the desktop, and a
// simulated monitor whose VCP 0xF3 is read back.
#include <gtest/gtest.h>

#include "kvm/kvm_controller.h"
#include "lumora/platform/portal/portal_global_shortcuts.h"
#include "lumora/portal_test_bus.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using lumora::testing::PortalTestBus;
using testing::simulatedDevice;
using namespace std::chrono_literals;

// Members are destroyed in reverse order of declaration, so the test lets go of its controller and
// fixture before the bus whose client connection the shortcuts were opened on. Keep bus first.
class KVMHotkeyThroughThePortal : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before the readiness check, so a machine without the portal reports a
        // skipped test and not a failed one. A bus that does not come up fails with the portal's
        // log as the message.
        if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
        ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
        auto services = fixture.services();
        services.globalShortcuts = platform::PortalGlobalShortcuts::open(
            std::make_shared<platform::PortalRequests>(bus.clientConnection()), 5s, 5s);
        ASSERT_TRUE(services.globalShortcuts);
        services.desktopCapabilities = [] {
            platform::DesktopCapabilities capabilities;
            // Keys cannot be watched but shortcuts can be bound: with this pair the hotkey has to
            // go through the portal service set above.
            capabilities.watchesGlobalKeys = false;
            capabilities.bindsGlobalShortcuts = true;
            return capabilities;
        };
        controller = std::make_shared<KVMController>(services);
        std::tie(device, monitor) = simulatedDevice("NK27QG", "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
        controller->device = device;
        controller->connectedDevices = {device};
    }

    // Does by hand what an edit and a press of Apply would do: the working values first, then the
    // changed flag, then the apply itself. Automatic switching is turned off because with it on
    // the shortcut is unbound. The drain runs the queued work, so the state can be read on return.
    void apply(KVMHotkey hotkey) {
        controller->tempIsKVMEnable.set(false);
        controller->tempHotkey.set(hotkey);
        controller->isUserConfigChanged = true;
        controller->applyUserConfig();
        fixture.drain();
    }

    // The desktop reports the switch pressed; the activation reaches the main queue from the bus.
    void press() {
        bus.backend().activate(kKVMGlobalShortcutId);
        // The activation crosses the bus asynchronously, so draining at once could find an empty
        // queue and the mode would be read too early.
        ASSERT_TRUE(PortalTestBus::waitFor([this] { return fixture.mainQueue->pendingCount() > 0; }))
            << "no activation arrived";
        fixture.drain();
    }

    std::uint16_t kvmMode() const { return monitor->vcp(sdk::vcp::kKVMMode)->current; }

    PortalTestBus bus{PortalTestBus::Options{true, false, true, false}};
    testing::TessalyFixture fixture;
    std::shared_ptr<KVMController> controller;
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
};

TEST_F(KVMHotkeyThroughThePortal, ThePagesCombinationIsAskedForAndItsActivationSwitches) {
    // The granted trigger is spelled unlike the preferred one, which proves that the state shows
    // the desktop's answer and not an echo of the request.
    bus.backend().change([](auto& state) { state.grantedTrigger = "Alt+Super+Left"; });
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::command, KVMHotkey::left});
    EXPECT_EQ(bus.backend().state().preferredTriggers, std::vector<std::string>{"ALT+LOGO+Left"});
    const auto state = controller->globalShortcut->state.get();
    EXPECT_EQ(state.phase, KVMGlobalShortcutState::Phase::bound);
    EXPECT_EQ(state.trigger, "Alt+Super+Left");
    ASSERT_EQ(kvmMode(), 2);

    // Each activation moves to the other source: 2 becomes 3, then 3 becomes 2 again.
    press();
    EXPECT_EQ(kvmMode(), 3);
    press();
    EXPECT_EQ(kvmMode(), 2);

    // Automatic switching drops the binding: the old session's activations switch nothing.
    controller->tempIsKVMEnable.set(true);
    controller->isUserConfigChanged = true;
    controller->applyUserConfig();
    fixture.drain();
    EXPECT_EQ(controller->globalShortcut->state.get().phase, KVMGlobalShortcutState::Phase::unbound);
}

TEST_F(KVMHotkeyThroughThePortal, ARefusalIsSaidAndApplyAsksAgain) {
    bus.backend().change([](auto& state) { state.refuseShortcuts = true; });
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::left});
    auto state = controller->globalShortcut->state.get();
    EXPECT_EQ(state.phase, KVMGlobalShortcutState::Phase::refused);
    EXPECT_EQ(state.failure, "the desktop refused the shortcut (BindShortcuts)");

    bus.backend().change([](auto& desktop) { desktop.refuseShortcuts = false; });
    // The same combination is applied a second time: an unchanged hotkey must still be asked for
    // again after a refusal.
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::left});
    state = controller->globalShortcut->state.get();
    EXPECT_EQ(state.phase, KVMGlobalShortcutState::Phase::bound);
    EXPECT_EQ(state.trigger, "ALT+Left");
}

}  // namespace
}  // namespace lumora::multimonitor
