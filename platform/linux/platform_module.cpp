/*
 * Locates files next to the loaded library that contains this code, through the address of one of
 * its own functions, and resolves a named entry point in a module opened by path.
 */
#include "platform_module.h"

#include <dlfcn.h>

#include "lumora/platform/dynamic_loader.h"

namespace lumora::platform {

std::filesystem::path besidePlatformLibrary(const char* fileName) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&besidePlatformLibrary), &info) == 0 || !info.dli_fname) {
        // With no library path to go by, the bare name is returned, relative and without a folder.
        return fileName;
    }
    return std::filesystem::path(info.dli_fname).parent_path() / fileName;
}

void* openPlatformModuleEntry(const std::filesystem::path& path, const char* entryName, std::string& error) {
    auto& loader = systemDynamicLoader();
    const LoadedLibrary library = loader.open(path);
    if (!library.handle) {
        error = "cannot open the module " + path.string() + ": " +
                library.error.value_or("the loader gave no reason");
        return nullptr;
    }
    void* entry = loader.symbol(library.handle, entryName);
    if (!entry) {
        error = "the module " + path.string() + " lacks its entry point " + entryName;
    }
    return entry;
}

}  // namespace lumora::platform
