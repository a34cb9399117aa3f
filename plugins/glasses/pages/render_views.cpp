/*
 * Makes a list of named factories, each of which builds one widget of the plug-in from a page
 * context when it is called. Pages known by a number go through makeVeyraPage, while the viewing
 * tab and the two forms of the IPD view are constructed directly, with their tab or tutorial flag
 * already chosen. Making the list builds no widget and needs no context.
 */
#include "layout/render_views.h"

#include "layout/page_factory.h"
#include "pages/distance_setting_view.h"
#include "pages/ipd_adjustment_view.h"

namespace lumora::veyra {

namespace {

// The page of a feature identifier, as the plug-in builds it.
RenderView featurePage(const char* name, std::int64_t identifier) {
    return {name, [identifier](const PageContext& context) {
                // The context comes in const, so the identifier goes into a copy and the caller's
                // context can serve the next view unchanged.
                PageContext page = context;
                page.identifer = identifier;
                return makeVeyraPage(page);
            }};
}

// The IPD adjustment view as its window shows it on a 1920 x 1080 screen (scale 1).
RenderView ipdView(const char* name, bool showTutorial) {
    return {name, [showTutorial](const PageContext& context) -> QWidget* {
                auto* view = new IpdAdjustmentView(*context.themeProvider, *context.settings,
                                                   *context.channel, context.mainQueue, context.bundle,
                                                   context.ownBundle, showTutorial, {});
                view->resize(1920, 1080);
                return view;
            }};
}

}  // namespace

std::vector<RenderView> pageRenderViews() {
    return {
        featurePage("distance-page", 1),
        featurePage("display-settings", 2),
        featurePage("gesture-page", 3),
        featurePage("system-settings", 4),
        featurePage("about-page", 5),
        {"distance-viewing",
         [](const PageContext& context) -> QWidget* {
             auto* page = new DistanceSettingView(context);
             page->selectTab(DistanceSettingTabs::viewing);
             return page;
         }},
        ipdView("ipd-view", false),
        ipdView("ipd-intro", true),
    };
}

}  // namespace lumora::veyra
