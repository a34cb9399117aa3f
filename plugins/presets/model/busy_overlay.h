#pragma once

#include <functional>
#include <memory>

#include "lumora/contract/main_app_service.h"

namespace lumora::presets {

// The host's busy overlay as the plug-in's pages share it: shown while any of their loads, Resets or
// preset changes runs. One that ends, or whose page went away, does not hide it while another still
// runs (a page replaced by a look change during its load). Main thread only.
class BusyOverlay {
public:
    void show(sdk::IMainAppService* host) {
        if (host) {
            ++running_;
            host->showBusyView(true);
        }
    }
    void end(sdk::IMainAppService* host) {
        if (host && running_ > 0 && --running_ == 0) {
            host->showBusyView(false);
        }
    }

private:
    int running_ = 0;
};

// Ends one show of the overlay. Holds the overlay and the host, not the page, so it can run after the
// page that showed the overlay is gone: the overlay belongs to the host's window.
inline std::function<void()> endingBusyOverlay(std::shared_ptr<BusyOverlay> overlay,
                                               sdk::MainAppServicePtr host) {
    return [overlay = std::move(overlay), host = std::move(host)] { overlay->end(host.get()); };
}

}  // namespace lumora::presets
