// veyra-application-stand-in: the application as the glasses' host sees it, for the host lifetime
// tests. It owns the application's bus name and builds the glasses plug-in over the real spawner and
// channel; with --launch HOST it attaches simulated glasses, which starts HOST and pushes the settings
// to it; with --cycles N as well it then goes N times from Extend Mode to a started host and back,
// each time once the host listens and until that host has ended. It then runs its main queue until it
// is killed. Its status file gets a line "bus NAME" at once, "host PID" once the first host has
// started and "cycled N" after the cycles; the hosts' output goes to --output.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

namespace {

// Runs the main queue until the plug-in has recorded its host (30 s at most); the host's pid, or 0.
// Only the pid: the plug-in's handle stays the only one, as in the application.
int runUntilStarted(veyra::VeyraUserInterfacePlugin& plugin, platform::ManualQueue& mainQueue) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!plugin.hostProcess() && std::chrono::steady_clock::now() < deadline) {
        mainQueue.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return plugin.hostProcess() ? plugin.hostProcess()->pid() : 0;
}

// Waits (30 s at most, a bound for a fault) until the process is gone or has ended unreaped: the next
// host can only take the relay's name once this one has let it go.
void waitUntilEnded(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text) || text.find(") Z ") != std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An application killed a moment ago may still hold the name while the bus notices its end: asked
// again for 30 s at most.
bool claimApplicationName(platform::MessageBus& bus) {
    const auto claimDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool claimed = bus.claimName("com.kavo.LumoraCenter");
    while (!claimed && std::chrono::steady_clock::now() < claimDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        claimed = bus.claimName("com.kavo.LumoraCenter");
    }
    return claimed;
}

// Goes `count` times from Extend Mode to a started host and back, each time once the host listens and
// until that host has ended; false, with the status line that says so, when a host never listened.
bool runCycles(veyra::VeyraUserInterfacePlugin& plugin, veyra::VeyraIPC& channel,
               platform::ManualQueue& mainQueue, const sdk::LumoraDevicePtr& glasses, int count,
               std::ostream& status) {
    for (int cycle = 0; cycle < count; ++cycle) {
        if (cycle > 0) {
            plugin.invokeVeyraUnity(glasses, true);  // "Working Mode"
        }
        const int pid = runUntilStarted(plugin, mainQueue);
        if (pid == 0 || !channel.waitForHost(pid, std::chrono::seconds(30))) {
            std::fprintf(stderr, "veyra-application-stand-in: cycle %d: no host listened\n", cycle);
            status << "cycled " << cycle << " of " << count << ", then no host listened" << std::endl;
            return false;
        }
        plugin.enterExtendMode(glasses);  // "Extend Mode"
        waitUntilEnded(pid);
    }
    if (count > 0) {
        status << "cycled " << count << std::endl;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: veyra-application-stand-in --status FILE [--output FILE] [--launch HOST [--cycles N]]\n";
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", usage);
        return 0;
    }
    std::string statusFile, outputFile, host, cycles;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value ||
            (option != "--status" && option != "--output" && option != "--launch" && option != "--cycles")) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        (option == "--status"   ? statusFile
         : option == "--output" ? outputFile
         : option == "--launch" ? host
                                : cycles) = value;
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
    if (!claimApplicationName(*bus)) {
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
    veyra::waitForHostThroughChannel(services);  // as the application's own services wait
    auto plugin = veyra::VeyraUserInterfacePlugin::create(nullptr, nullptr, nullptr, nullptr, services);

    std::ofstream status(statusFile);
    status << "bus " << bus->uniqueName() << std::endl;
    if (!host.empty()) {
        auto glasses = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
        glasses->deviceInformation()["DisplayFinder"] =
            R"({"Bounds":[[1920,0],[1920,1080]],"DisplayId":7,"VendorId":"2ecf","ProductId":"4b37"})";
        plugin->notifiedDeviceChanged({glasses}, {});
        if (!runCycles(*plugin, channel, *mainQueue, glasses, std::atoi(cycles.c_str()), status)) {
            return 1;
        }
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
