#include "mac_service.h"

#include <dlfcn.h>

#include <cstdio>

#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::macservice {

void consoleLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

namespace {

// The folder of this library's file (of the program, when the code is linked into one), made absolute
// against the working directory of the moment the library was loaded, which is the one a relative
// load path was meant for.
std::filesystem::path resolveMacServiceFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&resolveMacServiceFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::filesystem::path file = info.dli_fname;
    // A program started by a bare name was found through the search path, not in the working directory.
    if (!file.has_parent_path()) {
        file = "/proc/self/exe";
    }
    std::error_code error;
    const auto library = std::filesystem::canonical(file, error);
    return error ? std::filesystem::path() : library.parent_path();
}

const std::filesystem::path& macServiceFolder() {
    static const std::filesystem::path folder = resolveMacServiceFolder();
    return folder;
}

// At load, before the host can change its working directory.
[[maybe_unused]] const bool macServiceFolderResolvedAtLoad = !macServiceFolder().empty();

// The process's virtual displays at the time of each creation: the host's desktop services install
// the desktop's own (GNOME's virtual monitors) and put the simulation back when they end, whenever
// the table was first used.
class CurrentVirtualDisplays final : public platform::VirtualDisplayService {
public:
    std::unique_ptr<platform::VirtualDisplay> create(const platform::VirtualDisplayDescriptor& descriptor,
                                                     bool hiDPI,
                                                     const std::vector<platform::VirtualDisplayMode>& modes) override {
        holdProcessDesktop();
        return platform::processVirtualDisplays()->create(descriptor, hiDPI, modes);
    }
    std::string unavailableReason() const override {
        holdProcessDesktop();
        return platform::processVirtualDisplays()->unavailableReason();
    }
};

}  // namespace

void holdProcessDesktop() {
    // Let go at the bundle's unload or the process's exit.
    static platform::ProcessDesktopHold hold;
}

std::filesystem::path displayPlacerBesideBundle() {
    // From the bundle's own file, never the working directory or the search path.
    const auto& folder = macServiceFolder();
    return folder.empty() ? std::filesystem::path() : folder / "displayplacer";
}

DisplayPlacerHelper& processDisplayPlacer() {
    static auto* helper =
        new DisplayPlacerHelper(platform::systemProcessRunner(), displayPlacerBesideBundle(), &consoleLine);
    return *helper;
}

VirtualDisplayManager& processVirtualDisplayManager() {
    static auto* manager = new VirtualDisplayManager(std::make_shared<CurrentVirtualDisplays>(), &consoleLine);
    return *manager;
}

HostOperations& processHostOperations() {
    // The host stand-in has no main run loop of its own here: the bundle's worker thread is its main queue.
    static auto* operations = [] {
        holdProcessDesktop();
        return new HostOperations(platform::processHostDesktop(),
                                  std::make_shared<platform::SerialQueue>("kavoMacService.main"), &consoleLine);
    }();
    return *operations;
}

}  // namespace lumora::macservice
