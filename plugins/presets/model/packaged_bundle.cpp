/*
 * Finds the resource bundle by building a fixed-order list of folders and opening the first that
 * works. The process-wide lookup feeds the real application and library folders into the same two
 * functions that callers can use with folders of their own.
 */
#include "model/packaged_bundle.h"

#include "lumora/contract/logger.h"

namespace lumora::presets {

namespace {
constexpr const char* kBundleFolderName = "Pellora_Pellora.bundle";
}

std::vector<std::filesystem::path> packagedBundleCandidates(const std::filesystem::path& mainResourcesFolder,
                                                            const std::filesystem::path& libraryFolder) {
    const bool haveMain = !mainResourcesFolder.empty();
    // The list has three entries in every case; an unknown folder leaves an empty path in its
    // place. For Demo.app/Contents/Resources, two parent steps give Demo.app.
    return {
        haveMain ? mainResourcesFolder / kBundleFolderName : std::filesystem::path{},
        libraryFolder.empty() ? std::filesystem::path{} : libraryFolder / "Resources",
        // Contents/Resources -> the application folder.
        haveMain ? mainResourcesFolder.parent_path().parent_path() / kBundleFolderName
                 : std::filesystem::path{},
    };
}

sdk::BundlePtr resolvePackagedBundle(const std::vector<std::filesystem::path>& candidates,
                                     sdk::ILogger* logger) {
    auto bundle = sdk::openFirstBundle(candidates);
    if (!bundle && logger) {
        logger->logError("[Pellora]unable to find bundle named Pellora_Pellora");
    }
    return bundle;
}

sdk::BundlePtr packagedResourceBundle(sdk::ILogger* logger) {
    // The first call decides for the process: its logger gets any error line, and a null result is
    // kept too, so later calls do not search again.
    static const sdk::BundlePtr bundle = [logger] {
        const auto main = sdk::mainBundle();
        // The function's own address identifies the library that contains this code.
        return resolvePackagedBundle(
            packagedBundleCandidates(
                main ? main->root() : std::filesystem::path{},
                sdk::libraryFolderOf(reinterpret_cast<const void*>(&packagedResourceBundle))),
            logger);
    }();
    return bundle;
}

}  // namespace lumora::presets
