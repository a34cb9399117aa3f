// The KVM switch hotkey on a real X server of the test's own: the hotkey service over the X11 key
// source, xdotool pressing the keys through XTest, the monitor a simulated one whose VCP 0xF3 is read.
#include <gtest/gtest.h>

#include "kvm/kvm_controller.h"
#include "lumora/platform/x11/x11_input.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/testing/guarded_run.h"
#include "lumora/x_test_server.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using testing::simulatedDevice;

class KVMHotkeyOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        connection = platform::X11Connection::open(server.display());
        ASSERT_TRUE(connection && connection->xinputOpcode());
        keys = std::make_shared<platform::X11KeyEventSource>(connection, keyQueue);
        // A second listener on the same events, on the same queue after the hotkey service: once it has
        // seen a key, the service has seen every key before it.
        marker = std::make_shared<platform::X11KeyEventSource>(connection, keyQueue);
        ASSERT_TRUE(
            marker->start(platform::keyEventMaskBit(platform::KeyEventType::keyUp),
                          [this](const platform::KeyEvent& event) { markerKeys.push_back(event.keyCode); }));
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
        });
    }
    void TearDown() override {
        if (connection) connection->close();
    }

    void apply(KVMHotkey hotkey) {
        controller->tempIsKVMEnable.set(false);
        controller->tempHotkey.set(hotkey);
        controller->isUserConfigChanged = true;
        controller->applyUserConfig();
        fixture.drain();
    }

    // Presses the keys, then the marker key (F12), and runs the key queue until the marker came through;
    // then the monitor's queue.
    void press(const std::string& keysToPress) {
        const std::size_t before = markerKeys.size();
        ASSERT_EQ(server.xdotool({"key", keysToPress, "F12"}), 0);
        waitForMarker(before);
        ASSERT_TRUE(lumora::testing::runGuarded(*keyQueue, std::chrono::seconds(20)))
            << "the keys never arrived";
        fixture.drain();
    }

    std::uint16_t kvmMode() const { return monitor->vcp(sdk::vcp::kKVMMode)->current; }

    lumora::testing::XTestServer server;
    std::shared_ptr<platform::X11Connection> connection;
    std::shared_ptr<platform::RunLoopQueue> keyQueue = std::make_shared<platform::RunLoopQueue>();
    std::shared_ptr<platform::X11KeyEventSource> keys;
    std::shared_ptr<platform::X11KeyEventSource> marker;
    std::vector<std::int64_t> markerKeys;
    testing::TessalyFixture fixture;
    std::unique_ptr<sdk::HotkeyManager> hotkeyManager;
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI;
    std::shared_ptr<KVMController> controller;
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
    int presses = 0;

private:
    void waitForMarker(std::size_t before) {
        keyQueue->post([this, before] {
            constexpr std::int64_t kF12 = 111;
            if (markerKeys.size() > before && markerKeys.back() == kF12) {
                keyQueue->quit();
            } else {
                waitForMarker(before);
            }
        });
    }
};

// A window of another client, mapped and focused, as another program in front.
void focusWindowOfAnotherClient(const std::string& display, xcb_connection_t*& other) {
    other = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_window_t window = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(other, window);
    xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
}

TEST_F(KVMHotkeyOnX11, TheHotkeySwitchesOncePerPressWhicheverWindowHasTheFocus) {
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::command, KVMHotkey::left});  // "Option + Command + Left"
    ASSERT_EQ(kvmMode(), 2);

    xcb_connection_t* other = nullptr;
    focusWindowOfAnotherClient(server.display(), other);
    const auto setsBefore = fixture.vcpAPI->sets().size();
    press("alt+super+Left");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(kvmMode(), 3);
    press("alt+super+Left");
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(kvmMode(), 2);
    EXPECT_EQ(fixture.vcpAPI->sets().size(), setsBefore + 2) << "one write of VCP 0xF3 per press";
    xcb_disconnect(other);

    // Keys that are not the hotkey write nothing.
    const auto writes = fixture.vcpAPI->sets().size();
    press("alt+Left");
    press("super+Left");
    press("Left");
    press("alt+super+Right");
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(kvmMode(), 2);
    EXPECT_EQ(fixture.vcpAPI->sets().size(), writes);
}

TEST_F(KVMHotkeyOnX11, AHotkeyChangedOnThePageActsAtOnce) {
    apply(KVMHotkey{KVMHotkey::option, KVMHotkey::command, KVMHotkey::left});
    press("alt+super+Left");
    ASSERT_EQ(kvmMode(), 3);

    apply(KVMHotkey{KVMHotkey::command, KVMHotkey::shift, KVMHotkey::left});  // writes mode 2 again
    ASSERT_EQ(kvmMode(), 2);
    press("alt+super+Left");
    EXPECT_EQ(kvmMode(), 2) << "the old hotkey is gone";
    press("super+shift+Left");
    EXPECT_EQ(kvmMode(), 3);

    apply(KVMHotkey{});  // no hotkey: nothing is registered
    press("super+shift+Left");
    EXPECT_EQ(kvmMode(), 2);
    EXPECT_EQ(presses, 2);
}

}  // namespace
}  // namespace lumora::multimonitor
