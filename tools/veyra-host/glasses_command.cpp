// "veyra-host glasses": drives the glasses device bundle the way the host does: callbacks, Init, wait
// for a device, Connect, poll the orientation and the proximity sensor, Disconnect, Release. One JSON
// line per event and sample.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_bundles.h"
#include "host_commands.h"
#include "kavoVeyra.h"

namespace lumora::veyrahost {

namespace {

// Held for a whole line, because the bundle's callbacks and the command's own thread both print.
std::mutex outputMutex;

void printJson(const nlohmann::json& line) {
    std::lock_guard lock(outputMutex);
    std::printf("%s\n", line.dump().c_str());
    // Flushed per line so that a reader on a pipe sees each event as it happens, not when the
    // stdio buffer fills.
    std::fflush(stdout);
}

// Host callbacks: they run on the bundle's HID thread.
void onAttach(int32_t id) { printJson({{"event", "attach"}, {"id", id}}); }
void onDetach(int32_t id) { printJson({{"event", "detach"}, {"id", id}}); }
void onTouch(int32_t event) { printJson({{"event", "touch"}, {"value", event}}); }

// Parses a returned text and frees it, as the host must.
nlohmann::json takeJson(char* text) {
    nlohmann::json json = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    std::free(text);
    return json;
}

// The bundle's entry points, looked up by name at run time. decltype only reads the types from
// kavoVeyra.h, so the program needs no link to the bundle. The initializer in runGlasses is
// positional and must keep this order of fields.
struct Glasses {
    decltype(&kavoVeyra_Init) init;
    decltype(&kavoVeyra_Devices) devices;
    decltype(&kavoVeyra_Connect) connect;
    decltype(&kavoVeyra_Disconnect) disconnect;
    decltype(&kavoVeyra_Release) release;
    decltype(&kavoVeyra_getEuler) getEuler;
    decltype(&kavoVeyra_getPSensor) getPSensor;
    decltype(&kavoVeyra_setDeviceConnectCallback) setConnectCallback;
    decltype(&kavoVeyra_setDeviceDisconnectCallback) setDisconnectCallback;
    decltype(&kavoVeyra_setTouchEventCallback) setTouchCallback;
};

}  // namespace

// Returns 2 for bad arguments, 1 when the bundle, one of its functions or the glasses are missing,
// and 0 after a full run.
int runGlasses(const std::vector<std::string>& arguments) {
    double seconds = 5.0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--simulate") {
            const char* current = std::getenv("LUMORA_SIM_GLASSES");
            // An empty variable counts as unset; a definition the caller has named is kept.
            if (current == nullptr || *current == '\0') {
                setenv("LUMORA_SIM_GLASSES",
                       (pluginsFolder().parent_path() / "simulated-glasses.json").c_str(), 1);
            }
        } else if (arguments[i] == "--seconds" && i + 1 < arguments.size()) {
            // Text that is not a number reads as 0, which the range check below refuses. A final
            // "--seconds" with no value ends in the unknown-argument branch.
            seconds = std::strtod(arguments[++i].c_str(), nullptr);
        } else {
            std::fprintf(stderr, "veyra-host glasses: unknown argument %s\n", arguments[i].c_str());
            return 2;
        }
    }
    // Negating the accepted range also refuses NaN, for which both comparisons are false.
    if (!(seconds > 0 && seconds < 86400)) {
        std::fprintf(stderr, "veyra-host glasses: --seconds needs a positive number\n");
        return 2;
    }

    const HostBundle bundle("libkavoVeyra.so");
    if (!bundle.loaded()) return 1;
    const Glasses glasses{
        bundle.function<decltype(&kavoVeyra_Init)>("kavoVeyra_Init"),
        bundle.function<decltype(&kavoVeyra_Devices)>("kavoVeyra_Devices"),
        bundle.function<decltype(&kavoVeyra_Connect)>("kavoVeyra_Connect"),
        bundle.function<decltype(&kavoVeyra_Disconnect)>("kavoVeyra_Disconnect"),
        bundle.function<decltype(&kavoVeyra_Release)>("kavoVeyra_Release"),
        bundle.function<decltype(&kavoVeyra_getEuler)>("kavoVeyra_getEuler"),
        bundle.function<decltype(&kavoVeyra_getPSensor)>("kavoVeyra_getPSensor"),
        bundle.function<decltype(&kavoVeyra_setDeviceConnectCallback)>("kavoVeyra_setDeviceConnectCallback"),
        bundle.function<decltype(&kavoVeyra_setDeviceDisconnectCallback)>(
            "kavoVeyra_setDeviceDisconnectCallback"),
        bundle.function<decltype(&kavoVeyra_setTouchEventCallback)>("kavoVeyra_setTouchEventCallback"),
    };
    // Checked only after all the lookups, so one run names every missing function on stderr.
    if (!glasses.init || !glasses.devices || !glasses.connect || !glasses.disconnect || !glasses.release ||
        !glasses.getEuler || !glasses.getPSensor || !glasses.setConnectCallback ||
        !glasses.setDisconnectCallback || !glasses.setTouchCallback) {
        return 1;
    }

    // Callbacks are set before init, so an event raised during it already has a handler.
    glasses.setConnectCallback(&onAttach);
    glasses.setDisconnectCallback(&onDetach);
    glasses.setTouchCallback(&onTouch);
    glasses.init();

    // The list fills as the HID thread reports the devices.
    nlohmann::json list;
    // The steady clock keeps the five-second limit independent of changes to the system time. The
    // list is read at least once.
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        list = takeJson(glasses.devices());
        if (list.value("count", 0) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < waitUntil);
    printJson({{"event", "devices"}, {"devices", list}});

    int status = 0;
    // Tried even when the wait ran out with no device listed: the result of connect decides, and a
    // failure still goes on to release.
    if (glasses.connect() != 0) {
        printJson({{"event", "error"}, {"message", "no glasses found"}});
        status = 1;
    } else {
        printJson({{"event", "connected"}});
        const auto start = std::chrono::steady_clock::now();
        // The end time is kept in floating point, so fractions of a second count.
        const auto end = start + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The pause comes first, so the last sample can fall just after the end: 0.25 seconds
            // gives samples near 0.1, 0.2 and 0.3.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printJson({{"event", "sample"},
                       {"t", t},
                       {"euler", takeJson(glasses.getEuler())},
                       {"pSensor", glasses.getPSensor()}});
        }
        glasses.disconnect();
    }
    // Runs on both paths, whereas disconnect follows only a successful connect.
    glasses.release();
    printJson({{"event", "released"}});
    return status;
}

}  // namespace lumora::veyrahost
