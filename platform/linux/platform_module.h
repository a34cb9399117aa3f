#pragma once

// The platform's modules: libraries beside libLumoraPlatform.so that it opens when a service is first
// used, so that a program loads their large dependencies (libcurl, libcrypto) only if it needs them.

#include <filesystem>
#include <string>

namespace lumora::platform {

// `fileName` in the folder of the platform library, wherever the application folder or the SDK was
// installed.
std::filesystem::path besidePlatformLibrary(const char* fileName);

// The address of `entryName` in the module at `path`, opened for the life of the process; null with
// the reason in `error` when the module cannot be opened or lacks the entry.
void* openPlatformModuleEntry(const std::filesystem::path& path, const char* entryName, std::string& error);

}  // namespace lumora::platform
