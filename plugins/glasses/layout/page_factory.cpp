/*
 * Chooses the settings page for a feature identifier and builds it from the context. Each case
 * first checks the parts of the context its page depends on, and a missing one gives a titled
 * placeholder, so the caller gets a widget either way. The gesture and about pages need only the
 * theme provider; the others need the settings and the channel as well.
 */
#include "layout/page_factory.h"

#include "layout/screen_layout_setting_view.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/workspace.h"
#include "lumora/uikit/dialog_sheet.h"
#include "model/help_link_opener.h"
#include "pages/about_page.h"
#include "pages/distance_setting_view.h"
#include "pages/gesture_tutorial_page.h"
#include "pages/image_mode_setting_view.h"
#include "pages/placeholder_page.h"
#include "pages/veyra_preference_view.h"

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
            if (context.settings && context.channel && context.themeProvider) {
                return new ImageModeSettingView(context);
            }
            return makePlaceholderPage("Display Settings");
        case 3:
            if (context.themeProvider) {
                return new GestureShortcutSettingView(context);
            }
            return makePlaceholderPage("Gesture Tutorial");
        case 4:
            if (context.settings && context.channel && context.themeProvider) {
                return new VeyraPreferenceView(context);
            }
            return makePlaceholderPage("System Settings");
        case 5:
            if (context.themeProvider) {
                const auto& product = sdk::productSettings();
                // Shared because the page's callback below keeps its own reference, so the opener
                // outlives this function for as long as that callback exists.
                auto opener = std::make_shared<HelpLinkOpener>(platform::systemWorkspace(),
                                                               platform::queueOrMain(context.backgroundQueue),
                                                               context.logger);
                auto* page = new AboutVeyraDevice(
                    context,
                    FaqAddresses{product.veyraFaqIntroduction, product.veyraFaqSafety,
                                 product.veyraUserGuideVideo},
                    [opener](const std::string& address) { return opener->open(address); });
                // Has to follow the page's construction, since the reporter is made from the page,
                // while the page in turn needs the opener for its callback. Dereferencing the
                // theme provider relies on the check at the top of this case.
                opener->setUnopenedReporter(sdk::unopenedAddressReporter(*page, *context.themeProvider));
                return page;
            }
            return makePlaceholderPage("About K7 Device");
        // Identifier 0 has no case of its own and arrives here together with negative numbers and
        // those above 5.
        default:
            if (context.settings && context.channel && context.themeProvider) {
                return new ScreenLayoutSettingView(context);
            }
            return makePlaceholderPage("Virtual Screen Setting");
    }
}

}  // namespace lumora::veyra
