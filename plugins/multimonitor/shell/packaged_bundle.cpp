/*
 * Finds the plug-in's resource bundle by building three candidate paths and handing them, in order
 * of preference, to the bundle opener. packagedBundleCandidates only joins paths; packagedBundle
 * supplies the folders and keeps the result.
 */
#include "shell/packaged_bundle.h"

namespace lumora::multimonitor {

std::vector<std::filesystem::path> packagedBundleCandidates(const std::filesystem::path& mainResources,
                                                            const std::filesystem::path& libraryFolder,
                                                            const std::filesystem::path& applicationFolder) {
    // Joining an empty folder with the child would give a relative path, looked up in the working
    // folder.
    auto inside = [](const std::filesystem::path& folder, const std::filesystem::path& child) {
        return folder.empty() ? std::filesystem::path{} : folder / child;
    };
    return {inside(mainResources, kPackagedBundleName), inside(libraryFolder, "Resources"),
            inside(applicationFolder, kPackagedBundleName)};
}

sdk::BundlePtr packagedBundle() {
    // An empty result is kept as well, so a failed lookup is not repeated later in the process.
    static const sdk::BundlePtr bundle = [] {
        const sdk::BundlePtr main = sdk::mainBundle();
        // The main bundle is Contents/Resources of the application folder.
        const std::filesystem::path resources = main ? main->root() : std::filesystem::path{};
        const std::filesystem::path application =
            main ? resources.parent_path().parent_path() : std::filesystem::path{};
        // The address of a function in this library serves to identify the library's own folder.
        const auto library = sdk::libraryFolderOf(reinterpret_cast<const void*>(&packagedBundle));
        return sdk::openFirstBundle(packagedBundleCandidates(resources, library, application));
    }();
    return bundle;
}

}  // namespace lumora::multimonitor
