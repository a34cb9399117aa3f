#include "mac_service.h"

#include <dlfcn.h>

#include <cstdio>

#include "lumora/platform/serial_queue.h"

namespace lumora::macservice {

void consoleLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::filesystem::path displayPlacerBesideBundle() {
    // From the bundle's own file, never the working directory or the search path.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&displayPlacerBesideBundle), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    auto library = std::filesystem::canonical(info.dli_fname, error);
    if (error) {
        return {};
    }
    return library.parent_path() / "displayplacer";
}

DisplayPlacerHelper& processDisplayPlacer() {
    static auto* helper =
        new DisplayPlacerHelper(platform::systemProcessRunner(), displayPlacerBesideBundle(), &consoleLine);
    return *helper;
}

VirtualDisplayManager& processVirtualDisplayManager() {
    static auto* manager = new VirtualDisplayManager(platform::processVirtualDisplays(), &consoleLine);
    return *manager;
}

HostOperations& processHostOperations() {
    // The host stand-in has no main run loop of its own here: the bundle's worker thread is its main queue.
    static auto* operations =
        new HostOperations(platform::processHostDesktop(),
                           std::make_shared<platform::SerialQueue>("kavoMacService.main"), &consoleLine);
    return *operations;
}

}  // namespace lumora::macservice
