/*
 * Wires a plug-in to simulated platform services, so that a test can play the host, run the queues
 * by hand and read back what was sent. The constructor fills the services with the fixture's own
 * members, and makePlugin hands them on. Work posted to the manual queues waits until they are
 * run, which hostSays does itself; after work posted another way, call drain before looking at
 * results.
 */
#pragma once

#include <memory>

#include "lumora/platform/child_process.h"
#include "lumora/platform/color_profiles.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/system_events.h"
#include "lumora/testing/recording_logger.h"
#include "model/veyra_plugin.h"
#include "veyra_fixture.h"

namespace lumora::veyra::testing {

// The plug-in object over simulations: manual main and background queues, an in-memory store, a
// centre that records posts, a scripted spawner, simulated displays, wake-ups and colour profiles.
class PluginFixture {
public:
    PluginFixture() {
        services.settings = &settings;
        services.channel = &channel;
        services.spawner = &spawner;
        services.displays = &displays;
        services.systemEvents = &events;
        services.colorProfiles = &profiles;
        services.mainQueue = mainQueue;
        services.backgroundQueue = background;
        services.hostExecutable = "/app/Contents/Resources/VeyraHost/veyra-host";
        services.supportSite = "https://support.example";
        services.applicationBusName = ":1.self";
    }

    // The services carry addresses of this fixture's members, so the plug-in must not be used once
    // the fixture is gone.
    std::shared_ptr<VeyraUserInterfacePlugin> makePlugin() {
        return VeyraUserInterfacePlugin::create(logger, nullptr, nullptr, nullptr, services);
    }

    static sdk::LumoraDevicePtr glasses(const std::string& name = "K7", const std::string& serial = "1") {
        auto device = std::make_shared<sdk::LumoraDevice>(name, serial, name, nullptr);
        device->deviceInformation()["DisplayFinder"] =
            R"({"Bounds":[[1920,0],[1920,1080]],"DisplayId":7,"VendorId":"2ecf","ProductId":"4b37"})";
        device->deviceInformation()["DisplayId"] = "7";
        return device;
    }

    // A message from the host application's relay, handled at once.
    void hostSays(const platform::BusUserInfo& info) {
        bus->postAs(RecordingBus::kHost, kVeyraToLCX, info);
        drain();
    }

    // Runs both queues until neither has work left.
    void drain() {
        // Work on one queue may post to the other, so the passes repeat until one finds both idle.
        // The sum makes both calls each time, where a logical or could skip the second.
        while (mainQueue->runUntilIdle() + background->runUntilIdle() > 0) {
        }
    }

    // Members are built in this order: the queues and the store must precede settings, and the bus
    // must precede channel.
    std::shared_ptr<platform::ManualQueue> mainQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> background = std::make_shared<platform::ManualQueue>();
    platform::MemoryUserDefaults store;
    GlassesSettings settings{store, mainQueue};
    std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
    VeyraIPC channel{bus, mainQueue};
    platform::ScriptedProcessSpawner spawner;
    platform::SimulatedDisplayConfiguration displays{{{1, 2u}, {2, std::nullopt}}};
    platform::SimulatedSystemEvents events;
    platform::SimulatedColorProfiles profiles;
    std::shared_ptr<lumora::testing::RecordingLogger> logger =
        std::make_shared<lumora::testing::RecordingLogger>();
    VeyraServices services;
};

}  // namespace lumora::veyra::testing
