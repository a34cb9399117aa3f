#pragma once

#include <filesystem>
#include <string>

namespace lumora::sdk {

// The simulated monitor definitions shipped with the application: Contents/Resources/SimulatedMonitors
// beside the SDK's framework folder.
std::filesystem::path shippedSimulatedMonitorsFolder();

// Puts the process on the simulated screens of `path` (shipped definitions when empty). False, with
// nothing changed, when no screen could be loaded.
// Each simulated monitor saves a VCP set it takes at once (see simulated_state.h).
bool useSimulatedDisplays(const std::string& path);

// How many saves of a simulated monitor's changed value have failed in this process so far, so a caller
// can tell a set that took from one that would be lost with the process.
int simulatedStateSaveFailures();

}  // namespace lumora::sdk
