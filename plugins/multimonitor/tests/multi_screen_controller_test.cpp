#include "shell/multi_screen_controller.h"

#include <gtest/gtest.h>

#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using testing::simulatedDevice;

constexpr const char* kOffersBoth = "(prot(monitor)vcp(10 60(0F 11) F3(01 02 03) F4(01 02 03)))";

class MultiScreenControllerTest : public ::testing::Test {
protected:
    testing::TessalyFixture fixture;
    std::shared_ptr<MultiScreenController> controller = MultiScreenController::create(fixture.services());
};

TEST_F(MultiScreenControllerTest, RefreshReadsTheCapabilitiesOffTheMainQueue) {
    auto [device, monitor] = simulatedDevice("NK27QG", kOffersBoth, {{0x10, {50, 100}}});
    controller->setDevice(device);
    controller->refreshCapabilities();
    EXPECT_EQ(fixture.host->busyViews(), std::vector<bool>{true});
    EXPECT_FALSE(controller->isPIPPBPSupported.get());
    EXPECT_EQ(monitor->statistics().capabilityRequests, 0) << "nothing runs before the monitor queue";
    fixture.drain();
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(controller->isPIPPBPSupported.get());
    EXPECT_TRUE(controller->isKVMSupported.get());
    EXPECT_TRUE(controller->kvmSupportNimbleKVM);
    EXPECT_EQ(controller->pippbpSupportedModes, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(controller->deviceCapabilities, std::optional<std::string>(kOffersBoth));
}

TEST_F(MultiScreenControllerTest, NoHandleOrGlassesMeansNoBusyOverlayAndNoTraffic) {
    auto [glasses, glassesMonitor] = simulatedDevice("Veyra-k7", kOffersBoth, {});
    for (const auto& device : {testing::deviceWithoutHandle("NK27QG"), glasses}) {
        SCOPED_TRACE(device->deviceName());
        controller->isKVMSupported.set(true);
        controller->setDevice(device);
        controller->refreshCapabilities();
        fixture.drain();
        EXPECT_FALSE(controller->isKVMSupported.get());
        EXPECT_FALSE(controller->isPIPPBPSupported.get());
    }
    EXPECT_TRUE(fixture.host->busyViews().empty());
    EXPECT_EQ(glassesMonitor->statistics().writes, 0);
    EXPECT_TRUE(isGlassesDisplay("VEYRA K7 PRO"));
    EXPECT_FALSE(isGlassesDisplay("NK27QG"));
}

TEST_F(MultiScreenControllerTest, AStaleRefreshIsDroppedAndBusyStaysPaired) {
    auto [first, firstMonitor] = simulatedDevice("NK27QG", kOffersBoth, {});
    controller->setDevice(first);
    controller->refreshCapabilities();
    controller->setDevice(testing::deviceWithoutHandle("JN24"));
    fixture.drain();
    EXPECT_FALSE(controller->isPIPPBPSupported.get());
    EXPECT_FALSE(controller->isKVMSupported.get());
    EXPECT_EQ(controller->deviceCapabilities, std::nullopt);
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false}));

    // Two refreshes of the same monitor: both apply, each hides the overlay once.
    controller->setDevice(first);
    controller->refreshCapabilities();
    controller->refreshCapabilities();
    fixture.drain();
    EXPECT_TRUE(controller->isPIPPBPSupported.get());
    EXPECT_EQ(fixture.host->busyViews(), (std::vector<bool>{true, false, true, true, false, false}));
}

TEST_F(MultiScreenControllerTest, LoadLogsAndFeedsTheControllers) {
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    EXPECT_TRUE(
        fixture.logger->contains("[Tessaly] loadUserConfig: Not found config file, use default config"));
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{0, 1, 12}));
    EXPECT_FALSE(controller->pippbpController->userConfig.has_value());

    fixture.writeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[2]},"pip_pbp":{"enable":true,"selected_items":4},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":0}})");
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    EXPECT_EQ(controller->multiFrameController->selectedLayoutItems, (std::set<std::int64_t>{2}));
    EXPECT_TRUE(controller->pippbpController->isPIPPBPEnable);
    EXPECT_EQ(controller->pippbpController->selectedItem, 4);
    EXPECT_TRUE(controller->kvmController->isKVMEnable());
    EXPECT_EQ(fixture.host->mouseRegistrations(), std::vector<std::string>{"+Tessaly"});
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] loadUserConfig: MultiScreenConfig(multi_frame: MultiFrame(enable: true, selected_items: "
        "[2]), "
        "pip_pbp: PIPPBP(enable: true, selected_items: 4), kvm: KVM(nimble_kvm: true, hotkey: 0))"));
}

TEST_F(MultiScreenControllerTest, SaveReportsWhetherTheFileWasWritten) {
    controller->setDevice(testing::deviceWithoutHandle("NK27QG"));
    controller->kvmController->tempHotkey.set({KVMHotkey::option, KVMHotkey::left});
    controller->kvmController->isUserConfigChanged = true;
    EXPECT_TRUE(controller->saveUserConfig());
    const auto saved = readUserConfig(fixture.folder.path().string());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->kvm.hotkey, 10);
    const auto lines = fixture.logger->messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[Tessaly] saveUserConfig: Success to save JSON file to ", 0) == 0;
    }));

    std::filesystem::remove_all(fixture.folder.path() / "Settings");
    EXPECT_FALSE(controller->saveUserConfig());
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] saveUserConfig: Save config failed"));
}

}  // namespace
}  // namespace lumora::multimonitor
