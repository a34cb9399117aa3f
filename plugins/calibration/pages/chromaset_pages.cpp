/*
 * Builds the page widget for a feature request, picking the page by identifier and handing it the
 * matching sub-controller, the look and the bundle.
 */
#include "chromaset_pages.h"

#include "color_calibration_view.h"
#include "lumora/uikit/theme_environment.h"
#include "osd_control_view.h"

namespace lumora::calibration {

PageFactory chromasetPages(std::function<std::shared_ptr<CalibratorDownload>()> download) {
    return [download = std::move(download)](const PageRequest& request) -> QWidget* {
        // The host asks only for features it was offered, which exist only once the controller does.
        if (!request.controller) {
            return nullptr;
        }
        // Read when the page is made and passed on by value.
        const ThemeManager look = themeFromKey(request.themeProvider.currentTheme().key());
        if (request.identifier == 1) {
            return new OSDControlView(request.themeProvider, request.controller->osbCtrlController(), look,
                                      request.resolvedBundle);
        }
        // download() runs here, so the on-screen-display page never creates an update channel.
        // Both pages are made without a parent, which leaves their ownership to the caller.
        return new ColorCalibrationView(request.themeProvider, request.controller->colorKController(), look,
                                        request.resolvedBundle, download(),
                                        request.controller->services().mainQueue);
    };
}

}  // namespace lumora::calibration
