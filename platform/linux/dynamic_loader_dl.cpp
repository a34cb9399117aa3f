/*
 * Opens shared libraries by path and looks up symbols in them, through one process-wide loader
 * that takes its mutex for each operation.
 */
#include <dlfcn.h>

#include <mutex>

#include "lumora/platform/dynamic_loader.h"

namespace lumora::platform {
namespace {

class DlLoader final : public DynamicLoader {
public:
    LoadedLibrary open(const std::filesystem::path& absolutePath) override {
        // dlerror() is per thread but one call's text must not be mixed with another's open.
        std::lock_guard lock(mutex_);
        (void)::dlerror();
        LoadedLibrary result;
        // RTLD_NOW makes a library with an unresolved function fail here, with an error text,
        // rather than at its first call. RTLD_LOCAL keeps its symbols out of later libraries'
        // lookups.
        result.handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!result.handle) {
            if (const char* text = ::dlerror()) {
                result.error = text;
            }
        }
        return result;
    }

    void* symbol(void* handle, const std::string& name) override {
        std::lock_guard lock(mutex_);
        return handle ? ::dlsym(handle, name.c_str()) : nullptr;
    }

private:
    std::mutex mutex_;
};

}  // namespace

DynamicLoader& systemDynamicLoader() {
    static DlLoader loader;
    return loader;
}

}  // namespace lumora::platform
