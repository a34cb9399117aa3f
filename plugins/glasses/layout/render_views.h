#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/veyra_plugin.h"

namespace lumora::veyra {

// A view of the plug-in that can be drawn on its own (veyra-render), by name. The context carries
// the look, settings, channel and queue the view is built over; the caller owns the widget.
struct RenderView {
    std::string name;
    std::function<QWidget*(const PageContext&)> make;
};

// Each folder keeps its own table, one row per view: the Virtual Screen Setting page and its
// editors in layout/, the settings pages in pages/.
std::vector<RenderView> layoutRenderViews();
std::vector<RenderView> pageRenderViews();

// Every row of both tables, layout first.
std::vector<RenderView> renderViews();
std::optional<RenderView> findRenderView(std::string_view name);

}  // namespace lumora::veyra
