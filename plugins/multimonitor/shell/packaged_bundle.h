#pragma once

#include <filesystem>
#include <vector>

#include "lumora/contract/bundle.h"

namespace lumora::multimonitor {

inline constexpr const char* kPackagedBundleName = "Tessaly_Tessaly.bundle";

// Where the packaged bundle is looked for, in order: inside the main bundle's resources folder, the
// Resources folder of the framework that holds the plug-in's code (a framework's packaged bundle),
// inside the application folder itself. Empty parts give empty candidates, which are skipped.
std::vector<std::filesystem::path> packagedBundleCandidates(const std::filesystem::path& mainResources,
                                                            const std::filesystem::path& libraryFolder,
                                                            const std::filesystem::path& applicationFolder);

// The plug-in's packaged bundle, looked up once per process (safe from any thread); nothing when no
// candidate holds it.
sdk::BundlePtr packagedBundle();

}  // namespace lumora::multimonitor
