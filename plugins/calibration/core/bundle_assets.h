#pragma once

#include <string>
#include <vector>

namespace lumora::calibration {

// Every image the plug-in's pages and sidebar entries name, in every look, from the same name functions
// the pages use; the build draws a placeholder for each into the packaged bundle.
std::vector<std::string> bundleImageNames();
// Every named colour ("Word#RRGGBB") the pages use, in every look and state; sorted, each once.
std::vector<std::string> bundleColorNames();

}  // namespace lumora::calibration
