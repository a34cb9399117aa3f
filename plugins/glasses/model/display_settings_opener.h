#pragma once

#include <memory>

#include "lumora/contract/logger.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_settings_pane.h"

namespace lumora::veyra {

// The system-managed layout view's one action: the desktop's display settings, opened on the
// background queue because starting the program blocks. It sends nothing to the glasses and stores
// nothing; a desktop without a known settings program is logged on the main queue.
class DisplaySettingsOpener {
public:
    DisplaySettingsOpener(platform::DisplaySettingsPane& pane,
                          std::shared_ptr<platform::DispatchQueue> background,
                          std::shared_ptr<platform::DispatchQueue> mainQueue, sdk::LoggerPtr logger);

    void openSettings();

private:
    platform::DisplaySettingsPane& pane_;
    std::shared_ptr<platform::DispatchQueue> background_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    sdk::LoggerPtr logger_;
};

}  // namespace lumora::veyra
