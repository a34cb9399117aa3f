#pragma once

#include <functional>

#include "lumora/contract/main_app_service.h"

namespace lumora::presets {

// Ends the host's busy overlay. Holds only the host, so it can run after the page that raised the
// overlay is gone: the overlay belongs to the host's window, not to the page.
inline std::function<void()> busyOverlayOff(sdk::MainAppServicePtr host) {
    return [host = std::move(host)] {
        if (host) {
            host->showBusyView(false);
        }
    };
}

}  // namespace lumora::presets
