#include "layout/render_views.h"

#include "layout/page_factory.h"

namespace lumora::veyra {

namespace {

// The page of a feature identifier, as the plug-in builds it.
RenderView featurePage(const char* name, std::int64_t identifier) {
    return {name, [identifier](const PageContext& context) {
                PageContext page = context;
                page.identifer = identifier;
                return makeVeyraPage(page);
            }};
}

}  // namespace

std::vector<RenderView> pageRenderViews() {
    return {
        featurePage("distance-page", 1), featurePage("display-page", 2), featurePage("gesture-page", 3),
        featurePage("system-page", 4),   featurePage("about-page", 5),
    };
}

}  // namespace lumora::veyra
