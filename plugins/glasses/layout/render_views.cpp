#include "layout/render_views.h"

#include <algorithm>

#include "layout/page_factory.h"

namespace lumora::veyra {

std::vector<RenderView> layoutRenderViews() {
    return {
        {"virtual-screen-page",
         [](const PageContext& context) {
             PageContext page = context;
             page.identifer = 0;
             return makeVeyraPage(page);
         }},
    };
}

std::vector<RenderView> renderViews() {
    auto views = layoutRenderViews();
    auto pages = pageRenderViews();
    views.insert(views.end(), std::make_move_iterator(pages.begin()), std::make_move_iterator(pages.end()));
    return views;
}

std::optional<RenderView> findRenderView(std::string_view name) {
    auto views = renderViews();
    const auto found = std::find_if(views.begin(), views.end(),
                                    [name](const RenderView& view) { return view.name == name; });
    if (found == views.end()) {
        return std::nullopt;
    }
    return std::move(*found);
}

}  // namespace lumora::veyra
