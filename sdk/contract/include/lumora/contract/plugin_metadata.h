#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumora::sdk {

// Who a plug-in is. pluginName is the key by which the host routes hotkeys, HID devices, mouse
// registrations, feature pages and feature refreshes.
struct PluginMetadata {
    PluginMetadata(std::string pluginName, std::string versionText, std::int64_t version,
                   std::chrono::system_clock::time_point releaseDate, std::int64_t dependencySDKVersion,
                   std::string updateMetadataPath)
        : pluginName(std::move(pluginName)),
          versionText(std::move(versionText)),
          version(version),
          releaseDate(releaseDate),
          dependencySDKVersion(dependencySDKVersion),
          updateMetadataPath(std::move(updateMetadataPath)) {}

    std::string pluginName;
    std::string versionText;
    std::int64_t version;
    std::chrono::system_clock::time_point releaseDate;
    std::int64_t dependencySDKVersion;
    std::string updateMetadataPath;
};

}  // namespace lumora::sdk
