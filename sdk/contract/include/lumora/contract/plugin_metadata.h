#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumora::sdk {

// Who a plug-in is. pluginName is the key by which the host routes hotkeys, HID devices, mouse
// registrations, feature pages and feature refreshes.
struct PluginMetadata {
    PluginMetadata(std::string name, std::string versionString, std::int64_t versionNumber,
                   std::chrono::system_clock::time_point released, std::int64_t sdkVersion,
                   std::string metadataPath)
        : pluginName(std::move(name)),
          versionText(std::move(versionString)),
          version(versionNumber),
          releaseDate(released),
          dependencySDKVersion(sdkVersion),
          updateMetadataPath(std::move(metadataPath)) {}

    std::string pluginName;
    std::string versionText;
    std::int64_t version;
    std::chrono::system_clock::time_point releaseDate;
    std::int64_t dependencySDKVersion;
    std::string updateMetadataPath;
};

}  // namespace lumora::sdk
