/*
 * Lays out a page by hand, without Qt layouts. `y_` is the running top edge: caption() and row()
 * place their widgets there and then move it down, so the order of calls is the order on the page.
 * row() also records the widest extent, so size() is final only after the last row. The helpers
 * beside them put a button into a state and choose the backgrounds.
 */
#include "gallery_sheet.h"

#include <QLabel>
#include <QPalette>
#include <algorithm>

#include "lumora/uikit/kit_qt.h"

namespace lumora::gallery {

using namespace lumora::sdk;

const char* shownName(Shown s) {
    switch (s) {
        case Shown::hovered:
            return "hovered";
        case Shown::pressed:
            return "pressed";
        case Shown::disabled:
            return "disabled";
        case Shown::selected:
            return "selected";
        case Shown::normal:
            break;
    }
    return "normal";
}

// Sets all three flags on each call, so a button can go from one state straight to another.
// Shown::selected comes out like normal: selection has to be given to the control itself.
void applyState(ThemedButton& button, Shown state) {
    button.setHovered(state == Shown::hovered);
    button.setDown(state == Shown::pressed);
    button.setEnabled(state != Shown::disabled);
}

void Sheet::caption(const QString& text) {
    y_ += 14;
    auto* label = new QLabel(text, &page_);
    label->setFont(kitFont(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(theme_.themedColor(ColorAsset::textPrimaryColor)));
    label->setPalette(palette);
    label->move(kMargin, y_);
    label->adjustSize();
    y_ += label->height() + 6;
}

void Sheet::row(const std::vector<std::pair<QWidget*, QString>>& items) {
    int x = kMargin;
    int tallest = 0;
    for (const auto& [widget, label] : items) {
        widget->setParent(&page_);
        widget->move(x, y_);
        widget->show();
        auto* note = new QLabel(label, &page_);
        note->setFont(kitFont(11));
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, QColor("#8A8F9C"));  // readable on every page
        note->setPalette(palette);
        note->adjustSize();
        note->move(x, y_ + widget->height() + 4);
        tallest = std::max(tallest, widget->height() + 4 + note->height());
        // The wider of widget and label sets the step, so long labels do not run into each other:
        // a 40-wide widget with a 90-wide label moves x by 110.
        x += std::max(widget->width(), note->width()) + 20;
        width_ = std::max(width_, x);
    }
    y_ += tallest + 8;
}

QColor pageColor(const ThemeKey& key) {
    if (key == ThemeKey::standardTheme) return QColor("#F2F2F2");
    if (key == ThemeKey::qorTheme) return QColor("#0B0B0C");
    return QColor("#111112");
}

QWidget* onDark(QWidget* control) {
    auto* box = new QWidget;
    // A 300 x 36 control gets a 316 x 48 box. The size is read once, so the control must already
    // have its final size.
    box->setFixedSize(control->width() + 16, control->height() + 12);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor("#23272F"));
    box->setPalette(palette);
    control->setParent(box);
    control->move(8, 6);
    return box;
}

}  // namespace lumora::gallery
