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

// One page's shows of the overlay. An exchange of the page raises it and ends its show when its result
// reaches the page; a page that goes first (the user chose another page or monitor) ends every show it
// still holds at once, so a silent monitor's exchanges never cover what the user went on to, and their
// late results touch nothing. Main thread only.
class PageBusy {
public:
    PageBusy(std::shared_ptr<BusyOverlay> overlay, sdk::MainAppServicePtr host)
        : overlay_(std::move(overlay)), host_(std::move(host)) {}
    ~PageBusy() {
        while (held_ > 0) {
            end();
        }
    }
    PageBusy(const PageBusy&) = delete;
    PageBusy& operator=(const PageBusy&) = delete;

    void show() {
        if (host_) {
            ++held_;
            overlay_->show(host_.get());
        }
    }
    void end() {
        if (held_ > 0) {
            --held_;
            overlay_->end(host_.get());
        }
    }

private:
    std::shared_ptr<BusyOverlay> overlay_;
    sdk::MainAppServicePtr host_;
    int held_ = 0;
};

}  // namespace lumora::presets
