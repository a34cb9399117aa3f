// veyra-host: a stand-in for the glasses' host application. It loads the bundles from the Plugins
// folder beside it and drives them through their C functions, as the host does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_bundles.h"
#include "host_commands.h"
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/system_log.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& arguments);
};

const Command kCommands[] = {
    {"capture",
     "capture [--frames N] [--simulate]   capture every display and check N frames of each (the first of a\n"
     "                             real screen, which sends no more while it does not change)",
     &lumora::veyrahost::runCapture},
    {"services", "services [--simulate] list | place TEXT | virtual-add ID W H   the display services",
     &lumora::veyrahost::runServices},
    {"-monitor",
     "-monitor N [--simulate]   relay the plug-in's messages until \"Quit\", SIGTERM or the end of the\n"
     "                             application named by LUMORA_APPLICATION_BUS_NAME",
     &lumora::veyrahost::runMonitor},
    {"glasses", "glasses [--seconds S] [--simulate]  connect the first glasses and print their orientation",
     &lumora::veyrahost::runGlasses},
};

void printHelp() {
    std::printf(
        "usage: veyra-host COMMAND [ARGUMENTS]\n\n"
        "A stand-in for the glasses' host application: loads the bundles from Plugins/ beside it.\n"
        "--simulate uses the simulated screens beside the program unless LUMORA_SIM_SCREENS names a\n"
        "screen set, and the simulated glasses beside it unless LUMORA_SIM_GLASSES names a definition.\n"
        "\ncommands:\n");
    for (const auto& command : kCommands) {
        std::printf("  %s\n", command.usage);
    }
}

// The desktop's screens, capture, the host's own desktop and the virtual displays, chosen as the
// application chooses its services (platform/desktop): the bundles then capture and place what the
// desktop shows, each display its own monitor's rectangle.
std::unique_ptr<lumora::platform::DesktopServices> openDesktop(const std::vector<std::string>& arguments,
                                                               lumora::platform::SystemLog& log) {
    using lumora::platform::DesktopService;
    if (std::find(arguments.begin(), arguments.end(), "--simulate") != arguments.end()) {
        lumora::veyrahost::useSimulatedScreens();  // before the choice, which it makes simulated
    }
    lumora::platform::DesktopOpenRequest request;
    request.facts =
        lumora::platform::readDesktopFacts([](const char* name) { return std::getenv(name); }, {}, false);
    request.services = {DesktopService::screenLayout, DesktopService::capture, DesktopService::hostDesktop,
                        DesktopService::virtualDisplays};
    request.queue = lumora::platform::mainQueuePtr();
    request.log = &log;
    return lumora::platform::DesktopServices::open(std::move(request));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printHelp();
        return argc < 2 ? 2 : 0;
    }
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const auto& command : kCommands) {
        if (argv[1] == std::string(command.name)) {
            lumora::platform::Syslog log("com.kavo.LumoraCenter.VeyraHost");
            const auto desktop = openDesktop(arguments, log);
            const int status = command.run(arguments);
            desktop->shutDown();
            return status;
        }
    }
    std::fprintf(stderr, "veyra-host: unknown command %s (see --help)\n", argv[1]);
    return 2;
}
