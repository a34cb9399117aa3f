#pragma once

#include <filesystem>
#include <string>

namespace lumora::sdk {

// The simulated monitor definitions shipped with the application: Contents/Resources/SimulatedMonitors
// beside the SDK's framework folder.
std::filesystem::path shippedSimulatedMonitorsFolder();

// Puts the process on the simulated screens of `path` (shipped definitions when empty). False, with
// nothing changed, when no screen could be loaded.
bool useSimulatedDisplays(const std::string& path);

}  // namespace lumora::sdk
