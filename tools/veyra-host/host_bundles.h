#pragma once

#include <filesystem>
#include <string>

namespace lumora::veyrahost {

// The folder of the host's bundles: "Plugins" beside the program, as in the application folder.
std::filesystem::path pluginsFolder();

// One bundle opened by absolute path for the life of the process (bundles are never closed: their
// threads may still run).
class HostBundle {
public:
    // Empty (and the reason on stderr) when the file cannot be opened.
    explicit HostBundle(const std::string& fileName);
    bool loaded() const { return handle_ != nullptr; }

    // The exported function, or null (with a line on stderr).
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* symbol(const char* name) const;
    void* handle_ = nullptr;
};

// A text a bundle returned (made with strdup; null is read as empty), freed once copied, as the host must.
std::string takeBundleText(const char* text);

// With --simulate: the simulated screens beside the program, unless LUMORA_SIM_SCREENS names others.
void useSimulatedScreens();

}  // namespace lumora::veyrahost
