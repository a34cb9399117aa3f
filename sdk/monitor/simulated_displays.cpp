#include "simulated_displays.h"

#include <atomic>
#include <cstdio>

#include "lumora/contract/bundle.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/sim/simulated_screens.h"
#include "simulated_state.h"

namespace lumora::sdk {

namespace fs = std::filesystem;

namespace {

std::atomic<int>& saveFailures() {
    static std::atomic<int> failures{0};
    return failures;
}

// Simulated monitors keep their settings between runs, as real ones do: the stored values are applied
// when the same definitions are loaded, read off the caller's thread (the window's, at a start or at the
// switch to simulated monitors) before the monitors' first answer, and every VCP set a monitor takes from
// the wire is saved at once, that one code merged into the file as it is on disk then. Nothing is saved
// at exit, so processes working on the same monitors at the same time lose none of each other's values.
void useStoredState(const std::string& source,
                    const std::vector<std::shared_ptr<platform::SimulatedMonitor>>& monitors) {
    auto store = std::make_shared<SimulatedStateStore>(
        SimulatedStateStore::fileIn(platform::Paths::dataFolder()), platform::systemClock());
    useStoredSimulatedState(std::move(store), source, monitors, [] { ++saveFailures(); });
}

}  // namespace

fs::path shippedSimulatedMonitorsFolder() {
    const BundlePtr bundle = sdkResourceBundle();
    if (!bundle) {
        return {};
    }
    // <Contents>/Frameworks/LumoraCenter-SDK.framework/Resources -> <Contents>/Resources/SimulatedMonitors
    return bundle->root().parent_path().parent_path().parent_path() / "Resources" / "SimulatedMonitors";
}

bool useSimulatedDisplays(const std::string& path) {
    const fs::path source = path.empty() ? shippedSimulatedMonitorsFolder() : fs::path(path);
    std::vector<std::string> errors;
    auto screens = platform::loadSimulatedScreens(source, &errors);
    for (const auto& error : errors) {
        std::fprintf(stderr, "Simulated screens: %s\n", error.c_str());
    }
    if (screens.empty()) {
        return false;
    }
    std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors;
    for (const auto& screen : screens) {
        if (auto monitor = std::dynamic_pointer_cast<platform::SimulatedMonitor>(screen.channel)) {
            monitors.push_back(std::move(monitor));
        }
    }
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(source, error);
    useStoredState(error ? source.string() : absolute.string(), monitors);
    platform::setDisplayRegistry(std::make_shared<platform::SimulatedDisplayRegistry>(std::move(screens)));
    return true;
}

int simulatedStateSaveFailures() { return saveFailures().load(); }

}  // namespace lumora::sdk
