/*
 * Opens the settings pane in a background job, then hops to the main queue only to log an unknown
 * desktop.
 */
#include "model/display_settings_opener.h"

namespace lumora::veyra {

DisplaySettingsOpener::DisplaySettingsOpener(platform::DisplaySettingsPane& pane,
                                             std::shared_ptr<platform::DispatchQueue> background,
                                             std::shared_ptr<platform::DispatchQueue> mainQueue,
                                             sdk::LoggerPtr logger)
    : pane_(pane),
      background_(std::move(background)),
      mainQueue_(std::move(mainQueue)),
      logger_(std::move(logger)) {}

void DisplaySettingsOpener::openSettings() {
    // Captures no this: the opener may be destroyed before the job runs, but the pane must still
    // exist.
    background_->post([&pane = pane_, mainQueue = mainQueue_, logger = logger_] {
        // open() comes first in the test, so it runs even without a logger.
        if (pane.open() != platform::DisplaySettingsPane::Result::unknownDesktop || !logger) {
            return;
        }
        mainQueue->post([logger] {
            logger->log(sdk::LoggerLevel::Warning, "VeyraUserInterfacePlugin",
                        "No display settings program is known for this desktop; nothing was opened");
        });
    });
}

}  // namespace lumora::veyra
