// "veyra-host services": the display-services bundle's display list, placement and virtual displays,
// and "veyra-host -monitor N": the host's message loop with every bundle loaded.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_bundles.h"
#include "host_commands.h"
#include "kavoMacService.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/virtual_displays.h"

namespace lumora::veyrahost {

namespace {

template <typename Function>
bool resolve(const HostBundle& bundle, const char* name, Function& out) {
    out = bundle.function<Function>(name);
    return out != nullptr;
}

}  // namespace

int runServices(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    for (const auto& argument : arguments) {
        if (argument == "--simulate") {
            useSimulatedScreens();
        } else {
            rest.push_back(argument);
        }
    }
    HostBundle bundle("libkavoMacService.so");
    if (!bundle.loaded() || rest.empty()) {
        std::fprintf(stderr,
                     "usage: veyra-host services [--simulate] list | place TEXT | virtual-add ID W H\n");
        return 2;
    }
    if (rest[0] == "list" && rest.size() == 1) {
        decltype(&kavoMacService_listDisplay) listDisplay = nullptr;
        if (!resolve(bundle, "kavoMacService_listDisplay", listDisplay)) {
            return 1;
        }
        std::printf("%s\n", takeBundleText(listDisplay()).c_str());
        return 0;
    }
    if (rest[0] == "place" && rest.size() == 2) {
        decltype(&kavoMacService_placeDisplay) placeDisplay = nullptr;
        if (!resolve(bundle, "kavoMacService_placeDisplay", placeDisplay)) {
            return 1;
        }
        placeDisplay(rest[1].c_str());
        return 0;
    }
    if (rest[0] == "virtual-add" && rest.size() == 4) {
        decltype(&kavoMacService_createVirtualDisplay) create = nullptr;
        decltype(&kavoMacService_listVirtalDisplay) list = nullptr;
        if (!resolve(bundle, "kavoMacService_createVirtualDisplay", create) ||
            !resolve(bundle, "kavoMacService_listVirtalDisplay", list)) {
            return 1;
        }
        const auto id = std::strtoll(rest[1].c_str(), nullptr, 10);
        const auto width = static_cast<std::int32_t>(std::strtol(rest[2].c_str(), nullptr, 10));
        const auto height = static_cast<std::int32_t>(std::strtol(rest[3].c_str(), nullptr, 10));
        const auto displayId = create(id, width, height, 0x2ECF, 0, 0);
        // In simulated mode the display exists in the bundle's simulation only, and the line says so; where
        // the desktop can add none (X11 cannot add an output) the creation fails and the log says why.
        const bool simulated =
            std::dynamic_pointer_cast<platform::SimulatedVirtualDisplays>(platform::processVirtualDisplays()) != nullptr;
        std::printf("display id: %lld%s\n%s\n", static_cast<long long>(displayId),
                    simulated ? " (simulated: no monitor appears on the desktop)" : "",
                    takeBundleText(list()).c_str());
        return displayId < 0 ? 1 : 0;
    }
    std::fprintf(stderr, "veyra-host services: unknown command\n");
    return 2;
}

namespace {

int wakePipe[2] = {-1, -1};
std::mutex distanceMutex;
std::string lastDistance = "2.5";

void wake(char reason) {
    // Only a write: this also runs in a signal handler.
    [[maybe_unused]] auto written = ::write(wakePipe[1], &reason, 1);
}

void onSignal(int) { wake('t'); }

// Each message as one JSON line; "GetDistance" answered with the last "SetDistance".
void onMessage(const char* method, const char* param, char* reply) {
    const std::string name = method ? method : "";
    const std::string value = param ? param : "";
    std::printf("%s\n", nlohmann::ordered_json{{"method", name}, {"param", value}}.dump().c_str());
    std::fflush(stdout);
    if (name == "SetDistance") {
        std::lock_guard lock(distanceMutex);
        lastDistance = value;
    } else if (name == "GetDistance") {
        std::lock_guard lock(distanceMutex);
        std::snprintf(reply, 2048, "%s", lastDistance.c_str());
    } else if (name == "Quit") {
        wake('q');
    }
}

// Ends the host when the application that started it leaves the session bus, a crash or kill -9
// included, so that no host outlives its application and keeps the relay's name from the next one.
// The application gives its unique bus name in LUMORA_APPLICATION_BUS_NAME; without it nothing is
// watched.
class ApplicationWatch {
public:
    ApplicationWatch() {
        const char* name = std::getenv("LUMORA_APPLICATION_BUS_NAME");
        auto bus = platform::sessionMessageBus();
        if (name == nullptr || *name == '\0' || !bus) {
            return;
        }
        thread_ = std::thread([this, bus, watched = std::string(name)] {
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                if (!bus->ownerOf(watched)) {
                    // The bus went, not the application: the host goes on and ends with the application
                    // by the signal its start asked for.
                    if (!bus->connected()) return;
                    std::fprintf(stderr, "veyra-host: the application %s left the bus\n", watched.c_str());
                    wake('a');
                    return;
                }
                changed_.wait_for(lock, std::chrono::milliseconds(200));
            }
        });
    }
    ~ApplicationWatch() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ApplicationWatch(const ApplicationWatch&) = delete;
    ApplicationWatch& operator=(const ApplicationWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

int runMonitor(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--simulate") {
            useSimulatedScreens();
        }
    }
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        return 1;
    }
    HostBundle services("libkavoMacService.so");
    HostBundle glasses("libkavoVeyra.so");
    HostBundle capture("libkavoDesktopCapture.so");
    decltype(&kavoMacService_setIPCCallback) setCallback = nullptr;
    decltype(&kavoMacService_stop) stop = nullptr;
    if (!services.loaded() || !resolve(services, "kavoMacService_setIPCCallback", setCallback) ||
        !resolve(services, "kavoMacService_stop", stop)) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = &onSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    setCallback(&onMessage);
    std::fprintf(stderr, "veyra-host: relaying messages (glasses bundle %s)\n",
                 glasses.loaded() ? "loaded" : "missing");

    // The session bus may go while the host runs (a logout, the bus restarted): said once, and the host
    // goes on without it until it is told to end.
    const auto bus = platform::sessionMessageBus();
    auto busQueue = std::make_shared<platform::SerialQueue>("veyra-host.bus");
    const auto busLossObserver = bus ? bus->observeConnectionLoss(busQueue, [] { wake('b'); }) : 0;
    char reason = 0;
    {
        const ApplicationWatch application;
        for (;;) {
            while (::read(wakePipe[0], &reason, 1) < 0 && errno == EINTR) {
            }
            if (reason != 'b') break;
            std::fprintf(stderr, "veyra-host: the session bus is gone; going on without it\n");
        }
    }
    if (bus) bus->removeObserver(busLossObserver);
    busQueue.reset();
    if (glasses.loaded()) {
        if (auto disconnect = glasses.function<void (*)()>("kavoVeyra_Disconnect")) {
            disconnect();
        }
        if (auto release = glasses.function<void (*)()>("kavoVeyra_Release")) {
            release();
        }
    }
    stop();
    return 0;
}

}  // namespace lumora::veyrahost
