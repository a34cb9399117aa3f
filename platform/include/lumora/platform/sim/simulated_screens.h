#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lumora/platform/sim/simulated_display_registry.h"

namespace lumora::platform {

// Simulated screens from a file or a folder:
//  - a screen set: {"screens": [{"displayId": 2, "monitor": "NK27QG.json" or {definition},
//                                "bounds": [x, y, w, h], "builtIn": false, "mirrorOf": 3}, ...]}
//    (a monitor path is relative to the file; a screen without "monitor" has no DDC/CI and may give
//    its own "edid" in hexadecimal);
//  - one simulated monitor definition (simulated_monitor.h), shown as display "displayId" (default 2);
//  - a folder of definitions, shown as displays 2, 3, ... in file-name order unless a definition
//    gives its own "displayId".
// Screens without bounds stand side by side, 2560 × 1440 each. Nothing, with the reasons in *errors,
// when nothing could be loaded.
std::vector<SimulatedScreen> loadSimulatedScreens(const std::filesystem::path& path,
                                                  std::vector<std::string>* errors = nullptr);

}  // namespace lumora::platform
