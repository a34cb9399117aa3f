#pragma once

#include <QWidget>

#include "model/veyra_plugin.h"

namespace lumora::veyra {

// The page of a feature identifier: 0 the Virtual Screen Setting page, 1 to 5 the settings pages,
// any other identifier the Virtual Screen Setting page without host and closures. The caller owns
// the widget.
QWidget* makeVeyraPage(const PageContext& context);

}  // namespace lumora::veyra
