// The KVM switch hotkey on KDE Plasma, on a KWin of the test's own (kwin_wayland --virtual with its
// own session bus): the hotkey service over KDE's global shortcuts, KDE's own invokeShortcut as the
// user's press, the monitor a simulated one whose VCP 0xF3 is read.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "kvm/kvm_controller.h"
#include "lumora/kwin_test_session.h"
#include "lumora/platform/kde/kglobalaccel_keys.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/testing/guarded_run.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using lumora::testing::KWinTestSession;
using testing::simulatedDevice;

class KVMHotkeyOnKDE : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available()) GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        session = std::make_unique<KWinTestSession>();
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
        std::string why;
        keys = platform::KGlobalAccelKeySource::open(session->connection(), keyQueue, {}, &why);
        ASSERT_TRUE(keys) << why;
        hotkeyManager = std::make_unique<sdk::HotkeyManager>(keys);
        hotkeyAPI = std::make_shared<sdk::HotkeyAPI>(*hotkeyManager);
        auto services = fixture.services();
        services.hotkeyAPI = hotkeyAPI;
        controller = std::make_shared<KVMController>(services);
        std::tie(device, monitor) = simulatedDevice("NK27QG", "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
        controller->device = device;
        controller->connectedDevices = {device};
        hotkeyManager->setOnHotkeyTriggered([this](const std::string& plugin, const sdk::Uuid& id) {
            if (plugin != kPluginName) return;
            ++presses;
            controller->hotkeyTriggered(id);
            keyQueue->quit();
        });
    }
    void TearDown() override {
        if (keys) keys->shutDown();
    }

    void apply(KVMHotkey hotkey) {
        controller->tempIsKVMEnable.set(false);
        controller->tempHotkey.set(hotkey);
        controller->isUserConfigChanged = true;
        controller->applyUserConfig();
        fixture.drain();
        keys->waitForRegistrations();
    }

    // KDE presses the shortcuts in order, as a user would; the run ends with the first that reaches
    // the hotkey service, then the monitor's queue runs.
    void press(const std::vector<std::string>& actions) {
        auto component = sdbus::createProxy(*session->connection(), platform::kKGlobalAccelService,
                                            "/component/com_kavo_LumoraCenter");
        for (const auto& action : actions) {
            component->callMethod("invokeShortcut").onInterface("org.kde.kglobalaccel.Component").withArguments(action);
        }
        ASSERT_TRUE(lumora::testing::runGuarded(*keyQueue, std::chrono::seconds(20))) << "no press arrived";
        fixture.drain();
    }

    // KDE's answers to the registrations made so far, which the source posted before they ended.
    void runAnswers() {
        keyQueue->post([this] { keyQueue->quit(); });
        ASSERT_TRUE(lumora::testing::runGuarded(*keyQueue, std::chrono::seconds(20)));
    }

    std::uint16_t kvmMode() const { return monitor->vcp(sdk::vcp::kKVMMode)->current; }

    std::unique_ptr<KWinTestSession> session;
    std::shared_ptr<platform::RunLoopQueue> keyQueue = std::make_shared<platform::RunLoopQueue>();
    std::shared_ptr<platform::KGlobalAccelKeySource> keys;
    testing::TessalyFixture fixture;
    std::unique_ptr<sdk::HotkeyManager> hotkeyManager;
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI;
    std::shared_ptr<KVMController> controller;
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
    int presses = 0;
};

TEST_F(KVMHotkeyOnKDE, TheShortcutSwitchesTheInputAndFollowsThePage) {
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::shift});  // "Option + Shift + Left"
    ASSERT_EQ(kvmMode(), 2);
    const auto setsBefore = fixture.vcpAPI->sets().size();
    press({"Shift+Alt+Left"});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(kvmMode(), 3);
    press({"Shift+Alt+Left"});
    EXPECT_EQ(kvmMode(), 2);
    EXPECT_EQ(fixture.vcpAPI->sets().size(), setsBefore + 2) << "one write of VCP 0xF3 per press";

    // Changed on the page: the old shortcut is gone from KDE, the new one switches.
    apply(KVMHotkey{KVMHotkey::command, KVMHotkey::option, KVMHotkey::shift});
    ASSERT_EQ(kvmMode(), 2);
    press({"Shift+Alt+Left", "Shift+Alt+Meta+Left"});
    EXPECT_EQ(presses, 3) << "the old shortcut still switched";
    EXPECT_EQ(kvmMode(), 3);

    // A combination KWin holds itself (Alt+Meta+Left) is refused, and said so on the page as the
    // portal's refusals are.
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::command});
    const auto grants = keys->grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_FALSE(grants.front().granted);
    runAnswers();
    EXPECT_EQ(controller->globalShortcut->state.get(),
              (KVMGlobalShortcutState{KVMGlobalShortcutState::Phase::refused, {},
                                      "another KDE shortcut holds Alt+Meta+Left"}));

    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::shift});
    runAnswers();
    EXPECT_EQ(controller->globalShortcut->state.get().phase, KVMGlobalShortcutState::Phase::unbound);
}

}  // namespace
}  // namespace lumora::multimonitor
