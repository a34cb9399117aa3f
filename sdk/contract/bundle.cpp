/*
 * Finds the folders that hold resource files and looks files up in them. A bundle is opened from a
 * folder, and a null pointer stands for one that could not be opened. The SDK's and the program's
 * own bundles are worked out once, on first use, from an environment variable or else from where
 * the running code lies on disk, and then kept for the whole process.
 */
#include "lumora/contract/bundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "lumora/platform/clock.h"

namespace lumora::sdk {

BundlePtr Bundle::open(const std::filesystem::path& root) {
    std::error_code error;
    // The error-code form returns false for a missing or unreadable path instead of throwing.
    if (!std::filesystem::is_directory(root, error)) {
        return nullptr;
    }
    return std::make_shared<const Bundle>(root);
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& extension) const {
    const std::string file = extension.empty() ? name : name + "." + extension;
    std::error_code error;
    // The root is searched before Resources, so a file present in both is taken from the root.
    for (const auto& folder : {root_, root_ / "Resources"}) {
        auto candidate = folder / file;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::filesystem::path libraryFolderOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when no loaded object contains the address.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    auto path = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path{} : path.parent_path();
}

BundlePtr openFirstBundle(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        if (auto bundle = Bundle::open(candidate)) {
            return bundle;
        }
    }
    return nullptr;
}

BundlePtr sdkResourceBundle() {
    // Settled at the first call; a later change of the variable has no effect. A variable that
    // names no folder gives null, with no fallback to the search.
    static const BundlePtr bundle = [] {
        if (const char* overridden = std::getenv("LUMORA_SDK_RESOURCES");
            overridden != nullptr && *overridden) {
            return Bundle::open(overridden);
        }
        // Inside the SDK library the bundle is its framework's; a program that links the SDK's code
        // statically (the command-line tools) finds the SDK framework beside the platform's, which it
        // loads from the same application folder.
        const auto sdkFolder = libraryFolderOf(reinterpret_cast<const void*>(&sdkResourceBundle));
        const auto platformFolder = libraryFolderOf(reinterpret_cast<const void*>(&platform::systemClock));
        return openFirstBundle(
            {sdkFolder.empty() ? sdkFolder : sdkFolder / "Resources",
             platformFolder.empty() ? platformFolder
                                    : platformFolder.parent_path() / "LumoraCenter-SDK.framework" / "Resources"});
    }();
    return bundle;
}

BundlePtr mainBundle() {
    static const BundlePtr bundle = []() -> BundlePtr {
        if (const char* overridden = std::getenv("LUMORA_MAIN_BUNDLE");
            overridden != nullptr && *overridden) {
            return Bundle::open(overridden);
        }
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return nullptr;
        }
        // Two levels up from the executable: /opt/app/bin/tool gives /opt/app/Resources.
        return Bundle::open(executable.parent_path().parent_path() / "Resources");
    }();
    return bundle;
}

}  // namespace lumora::sdk
