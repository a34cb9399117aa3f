#pragma once

#include <QWidget>
#include <memory>

#include "model/custom_layout_model.h"

namespace lumora::veyra {

struct PageContext;

// The editors the Virtual Screen Setting page shows under its mode buttons, each built for the
// page's 968 x 424 editor slot (the preset and game editors add their 24-point gap and 36-point
// button row below it, as the custom editor does). They post through the context's channel, store
// through its settings and share the page's flags. The caller owns the widget. Main thread only.

// Work mode: the fixed three-screen arrangement, Preview, Apply, Identify and the main-screen switch.
QWidget* makeWorkModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags);

// Infinity mode: one wide virtual screen above the physical one, with the work editor's actions.
QWidget* makeUnlimitedModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags);

// Gaming mode: the virtual screen's ratio selector (16:9, 32:9, 48:9) over the main screen.
QWidget* makeGameModeView(const PageContext& context, std::shared_ptr<LayoutEditorFlags> flags);

// Extend and clone modes: a panel whose button opens the desktop's display settings.
QWidget* makeSystemManagedLayoutModeView(const PageContext& context);

}  // namespace lumora::veyra
