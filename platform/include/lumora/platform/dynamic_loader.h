#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumora::platform {

// What opening a library gave: a handle, or the loader's error text when it has one.
struct LoadedLibrary {
    void* handle = nullptr;
    std::optional<std::string> error;  // set only when handle is null and the loader said why
};

// The dynamic loader. A library, once open, stays loaded for the life of the process: objects made
// by its code may still run after the caller let go of them, so there is deliberately no close.
class DynamicLoader {
public:
    virtual ~DynamicLoader() = default;

    // Opens the library at an absolute path, resolving every symbol now and keeping its symbols local.
    virtual LoadedLibrary open(const std::filesystem::path& absolutePath) = 0;
    // The address of an exported symbol, or null.
    virtual void* symbol(void* handle, const std::string& name) = 0;
};

// dlopen/dlsym.
DynamicLoader& systemDynamicLoader();

}  // namespace lumora::platform
