#include "layout/page_factory.h"

#include "pages/distance_setting_view.h"
#include "pages/placeholder_page.h"

namespace lumora::veyra {

QWidget* makeVeyraPage(const PageContext& context) {
    // Pages not built yet show a placeholder with their title.
    switch (context.identifer) {
        case 1:
            if (context.settings && context.channel && context.themeProvider) {
                return new DistanceSettingView(context);
            }
            return makePlaceholderPage("Distance Settings");
        case 2:
            return makePlaceholderPage("Display Settings");
        case 3:
            return makePlaceholderPage("Gesture Tutorial");
        case 4:
            return makePlaceholderPage("System Settings");
        case 5:
            return makePlaceholderPage("About K7 Device");
        default:
            return makePlaceholderPage("Virtual Screen Setting");
    }
}

}  // namespace lumora::veyra
