#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::sdk {

// A resource bundle: a folder of a deliverable's images, data assets and texts.
class Bundle {
public:
    explicit Bundle(std::filesystem::path root) : root_(std::move(root)) {}

    // The bundle at `root`, or nothing when no folder is there.
    static std::shared_ptr<const Bundle> open(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }
    // The path of "<name>" or "<name>.<extension>" inside the bundle (searched at the top and in its
    // "Resources" folder), or nothing when there is no such file.
    std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                         const std::string& extension = {}) const;

private:
    std::filesystem::path root_;
};

using BundlePtr = std::shared_ptr<const Bundle>;

// The SDK's own resource bundle: the Resources folder beside the SDK library (for the SDK's code linked
// into a program, that of the SDK framework beside the platform library), or the folder named by
// LUMORA_SDK_RESOURCES. Found once and kept for the process; nothing when no candidate holds it.
BundlePtr sdkResourceBundle();

// The folder of the shared library (or program) that holds the code at `address`; empty when the
// loader cannot tell.
std::filesystem::path libraryFolderOf(const void* address);

// The first of the candidate folders that opens as a bundle, tried in order; empty paths are skipped.
// Nothing when none opens.
BundlePtr openFirstBundle(const std::vector<std::filesystem::path>& candidates);

// The running application's own bundle: Contents/Resources beside the executable's Contents/MacOS
// folder, or the folder named by LUMORA_MAIN_BUNDLE. Found once; nothing when no folder is there.
BundlePtr mainBundle();

}  // namespace lumora::sdk
