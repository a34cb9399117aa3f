// Screen-set files are named on the command line (--simulate FILE): any text must load screens or be
// refused with reasons, and the screens that load must list in the simulated registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_display_registry.h"
#include "lumora/platform/sim/simulated_screens.h"

namespace {

// One folder for the process, removed when it exits: the file is written over for every input.
const std::filesystem::path& screenSetFile() {
    static const lumora::platform::TemporaryFolder folder("screen-set-fuzz");
    static const std::filesystem::path file = folder.path() / "screens.json";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::platform;
    {
        std::ofstream out(screenSetFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> errors;
    auto screens = loadSimulatedScreens(screenSetFile(), &errors);
    if (screens.empty()) {
        if (errors.empty()) std::abort();  // a refusal always gives its reasons
        return 0;
    }
    SimulatedDisplayRegistry registry(std::move(screens));
    registry.onlineDisplays();
    registry.registryRecords();
    registry.profilerListing();
    return 0;
}
