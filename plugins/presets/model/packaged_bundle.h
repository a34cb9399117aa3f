#pragma once

#include <filesystem>
#include <vector>

#include "lumora/contract/bundle.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// The folders that may hold the plug-in's own resource bundle, in the order they are tried: the
// application's resources folder, the Resources folder of the framework that holds the plug-in's
// code, the application folder itself. A folder the system does not report (an empty path) gives
// no candidate.
std::vector<std::filesystem::path> packagedBundleCandidates(const std::filesystem::path& mainResourcesFolder,
                                                            const std::filesystem::path& libraryFolder);

// The first candidate that opens; nothing, with the line "[Pellora]unable to find bundle named
// Pellora_Pellora", when none does. The plug-in then runs without its images and assets.
sdk::BundlePtr resolvePackagedBundle(const std::vector<std::filesystem::path>& candidates,
                                     sdk::ILogger* logger);

// The plug-in's packaged bundle, resolved on first use and kept for the process.
sdk::BundlePtr packagedResourceBundle(sdk::ILogger* logger);

}  // namespace lumora::presets
