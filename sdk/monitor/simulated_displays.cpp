#include "simulated_displays.h"

#include <cstdio>

#include "lumora/contract/bundle.h"
#include "lumora/platform/simulated_screens.h"

namespace lumora::sdk {

std::filesystem::path shippedSimulatedMonitorsFolder() {
    const BundlePtr bundle = sdkResourceBundle();
    if (!bundle) {
        return {};
    }
    // <Contents>/Frameworks/LumoraCenter-SDK.framework/Resources -> <Contents>/Resources/SimulatedMonitors
    return bundle->root().parent_path().parent_path().parent_path() / "Resources" / "SimulatedMonitors";
}

bool useSimulatedDisplays(const std::string& path) {
    const std::filesystem::path source = path.empty() ? shippedSimulatedMonitorsFolder() : std::filesystem::path(path);
    std::vector<std::string> errors;
    auto screens = platform::loadSimulatedScreens(source, &errors);
    for (const auto& error : errors) {
        std::fprintf(stderr, "Simulated screens: %s\n", error.c_str());
    }
    if (screens.empty()) {
        return false;
    }
    platform::setDisplayRegistry(std::make_shared<platform::SimulatedDisplayRegistry>(std::move(screens)));
    return true;
}

}  // namespace lumora::sdk
