#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumora::sdk {

// The information file of the process's main bundle: "Info.json" in the application folder's
// "Contents", beside the "MacOS" folder that holds the executable. Nothing when there is none.
std::optional<std::filesystem::path> mainBundleInfoPath();

// "CFBundleShortVersionString" + "." + "CFBundleVersion" of an information file's JSON text; a
// missing file, key or non-text value gives "Unknown" for that part ("Unknown.Unknown" at worst).
std::string bundleVersionText(const std::optional<std::string>& infoJson);

// The version of the host application, from its main bundle.
std::string mainBundleVersionText();

}  // namespace lumora::sdk
