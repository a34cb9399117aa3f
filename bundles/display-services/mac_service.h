#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "display_placer.h"
#include "host_operations.h"
#include "virtual_display_manager.h"

namespace lumora::macservice {

// The process's single instances behind the C functions, each made on first use and kept.
DisplayPlacerHelper& processDisplayPlacer();
VirtualDisplayManager& processVirtualDisplayManager();
HostOperations& processHostOperations();

// The session's desktop services for this bundle, shared with its host's where the host opened them
// (platform::ProcessDesktopHold); held from the first call until the bundle's unload.
void holdProcessDesktop();

// Lines of the bundle for the console (standard output).
void consoleLine(const std::string& line);

// The tool beside the bundle's own file.
std::filesystem::path displayPlacerBesideBundle();

}  // namespace lumora::macservice
