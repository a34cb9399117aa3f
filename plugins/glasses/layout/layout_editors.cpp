#include "layout/layout_editors.h"

#include "model/veyra_plugin.h"

namespace lumora::veyra {

namespace {

QWidget* placeholderEditor() {
    auto* widget = new QWidget;
    widget->setFixedSize(968, 484);
    return widget;
}

}  // namespace

QWidget* makeWorkModeView(const PageContext&, std::shared_ptr<LayoutEditorFlags>) {
    return placeholderEditor();
}

QWidget* makeUnlimitedModeView(const PageContext&, std::shared_ptr<LayoutEditorFlags>) {
    return placeholderEditor();
}

QWidget* makeGameModeView(const PageContext&, std::shared_ptr<LayoutEditorFlags>) {
    return placeholderEditor();
}

QWidget* makeSystemManagedLayoutModeView(const PageContext&) {
    auto* widget = new QWidget;
    widget->setFixedSize(968, 424);
    return widget;
}

}  // namespace lumora::veyra
