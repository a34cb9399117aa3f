// veyra-application-stand-in: the application as the glasses' host sees it, for the host lifetime
// tests. It owns the application's bus name and builds the glasses plug-in over the real spawner and
// channel; with --launch HOST it attaches simulated glasses, which starts HOST and pushes the settings
// to it. It then runs its main queue until it is killed. Its status file gets a line "bus NAME" at
// once and "host PID" once the host has started; the host's output goes to --output.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "lumora/platform/child_process.h"
#include "lumora/platform/color_profiles.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/system_events.h"
#include "lumora/platform/user_defaults.h"
#include "model/veyra_plugin.h"

using namespace lumora;

int main(int argc, char** argv) {
    const char* usage = "usage: veyra-application-stand-in --status FILE [--output FILE] [--launch HOST]\n";
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", usage);
        return 0;
    }
    std::string statusFile, outputFile, host;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value || (option != "--status" && option != "--output" && option != "--launch")) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        (option == "--status" ? statusFile : option == "--output" ? outputFile : host) = value;
    }
    auto bus = platform::sessionMessageBus();
    if (statusFile.empty() || !bus) {
        std::fprintf(stderr, "veyra-application-stand-in: needs --status and a session bus\n");
        return 2;
    }
    if (!outputFile.empty()) {
        // The host shares this standard output, as it shares the application's.
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
            return 2;
        }
    }
    if (!bus->claimName("com.kavo.LumoraCenter")) {
        std::fprintf(stderr, "veyra-application-stand-in: the application's name is taken\n");
        return 2;
    }
    auto mainQueue = std::make_shared<platform::ManualQueue>();
    platform::MemoryUserDefaults store;
    veyra::GlassesSettings settings(store, mainQueue);
    veyra::VeyraIPC channel(bus, mainQueue);
    platform::PosixProcessSpawner spawner;
    platform::SimulatedDisplayConfiguration displays{{{1, std::nullopt}}};
    platform::SimulatedSystemEvents events;
    platform::SimulatedColorProfiles profiles;
    veyra::VeyraServices services;
    services.settings = &settings;
    services.channel = &channel;
    services.spawner = &spawner;
    services.displays = &displays;
    services.systemEvents = &events;
    services.colorProfiles = &profiles;
    services.mainQueue = mainQueue;
    services.backgroundQueue = std::make_shared<platform::SerialQueue>("veyra-application-stand-in");
    services.hostExecutable = host;
    services.applicationBusName = bus->uniqueName();
    services.waitForHost = [&channel](std::int64_t processId, std::chrono::milliseconds limit) {
        return channel.waitForHost(processId, limit);
    };
    auto plugin = veyra::VeyraUserInterfacePlugin::create(nullptr, nullptr, nullptr, nullptr, services);

    std::ofstream status(statusFile);
    status << "bus " << bus->uniqueName() << std::endl;
    if (!host.empty()) {
        auto glasses = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
        glasses->deviceInformation()["DisplayFinder"] =
            R"({"Bounds":[[1920,0],[1920,1080]],"DisplayId":7,"VendorId":"2ecf","ProductId":"4b37"})";
        plugin->notifiedDeviceChanged({glasses}, {});
    }
    bool reported = false;
    for (;;) {
        mainQueue->runUntilIdle();
        if (!reported && plugin->hostProcess()) {
            status << "host " << plugin->hostProcess()->pid() << std::endl;
            reported = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
