/*
 * Finds the bundles beside the running program, opens them and looks up their functions. Paths
 * start from the executable's own location; the working directory serves only when that cannot be
 * read. A failed open or lookup is reported on stderr and leaves a null for the caller to check.
 */
#include "host_bundles.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace lumora::veyrahost {

namespace {

std::filesystem::path programFolder() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

std::filesystem::path pluginsFolder() { return programFolder() / "Plugins"; }

std::string takeBundleText(const char* text) {
    std::string copy = text ? text : "";
    std::free(const_cast<char*>(text));
    return copy;
}

HostBundle::HostBundle(const std::string& fileName) {
    // By absolute path: a bare file name would make the loader search the library path instead.
    const auto path = pluginsFolder() / fileName;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the bundle's symbols out of the lookups of libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        std::fprintf(stderr, "veyra-host: cannot load %s: %s\n", path.c_str(), dlerror());
    }
}

void* HostBundle::symbol(const char* name) const {
    void* found = handle_ ? dlsym(handle_, name) : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "veyra-host: the bundle does not export %s\n", name);
    }
    return found;
}

void useSimulatedScreens() {
    const char* current = getenv("LUMORA_SIM_SCREENS");
    if (current == nullptr || *current == '\0') {
        setenv("LUMORA_SIM_SCREENS", (programFolder() / "simulated-screens.json").c_str(), 1);
    }
}

}  // namespace lumora::veyrahost
