/*
 * Joins the layout folder's table of named widget factories with the pages' table and looks a row
 * up by exact name. The tables are built anew on each call, so a caller owns the rows it gets. No
 * widget exists until a row's `make` is run with a context.
 */
#include "layout/render_views.h"

#include <algorithm>

#include "layout/custom_mode_view.h"
#include "layout/page_factory.h"
#include "layout/screen_layout_setting_view.h"
#include "model/layout_presets.h"

namespace lumora::veyra {

std::vector<RenderView> layoutRenderViews() {
    return {
        {"virtual-screen-page",
         [](const PageContext& context) {
             // The context comes in as const, so the identifier is set on a copy and the caller's
             // stays as it was.
             PageContext page = context;
             page.identifer = 0;
             return makeVeyraPage(page);
         }},
        {"layout-page",
         [](const PageContext& context) -> QWidget* { return new ScreenLayoutSettingView(context); }},
        // Custom mode 1 over the work layout where nothing is stored, so that the picture has tiles.
        {"custom-editor",
         [](const PageContext& context) -> QWidget* {
             // A stored layout is left alone; otherwise the preset is written into the caller's
             // own settings.
             if (context.settings->stringValue(GlassesKey::customerLayout1JsonString).empty()) {
                 context.settings->setString(GlassesKey::customerLayout1JsonString,
                                             std::string(workLayoutPreset));
             }
             return makeCustomModeView(context, 1, std::make_shared<LayoutEditorFlags>());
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
    // The first match wins, so a layout row would hide a page row of the same name.
    const auto found = std::find_if(views.begin(), views.end(),
                                    [name](const RenderView& view) { return view.name == name; });
    if (found == views.end()) {
        return std::nullopt;
    }
    return std::move(*found);
}

}  // namespace lumora::veyra
