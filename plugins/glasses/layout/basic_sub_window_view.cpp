/*
 * Shows one screen of a layout as a widget that paints its picture and labels, with a child switch
 * when it is the main screen. The stored tile size drives both the widget's geometry and the
 * painting, while the switch takes its state from the visibility binding. Setters and theme
 * changes ask for a repaint, which reads the palette afresh.
 */
#include "layout/basic_sub_window_view.h"

#include <QAbstractButton>
#include <QPainter>
#include <cmath>

#include "layout/layout_palette.h"
#include "layout/screen_picture.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

BasicSubWindowView::BasicSubWindowView(sdk::ThemeEnvironment& theme, std::int64_t screenIndex, double width,
                                       double height, double offset, bool selected, bool isMainScreen,
                                       bool hasToggleOption, sdk::Binding<bool> isMainScreenVisible,
                                       std::function<void()> toggleVisibility, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      screenIndex_(screenIndex),
      width_(width),
      height_(height),
      offset_(offset),
      selected_(selected),
      isMainScreen_(isMainScreen),
      hasToggleOption_(hasToggleOption),
      isMainScreenVisible_(std::move(isMainScreenVisible)) {
    // Other tiles leave switch_ null, which is why refresh() and place() test it.
    if (isMainScreen_) {
        switch_ = new sdk::SwitchButton(theme_, isMainScreenVisible_.get(), false, this);
        switch_->setAccessibleName("Main screen visible");
        // The callback runs before refresh(), so the switch ends up showing what the binding then
        // holds, even if the callback changed nothing. An empty callback is skipped.
        connect(switch_, &QAbstractButton::clicked, this, [this, toggle = std::move(toggleVisibility)] {
            if (toggle) toggle();
            refresh();
        });
    }
    themeConnection_ = theme_.observe([this] { update(); });
    place();
}

// The observer captures this, so it must not outlive the widget.
BasicSubWindowView::~BasicSubWindowView() { themeConnection_.disconnect(); }

void BasicSubWindowView::setTileSize(double width, double height) {
    width_ = width;
    height_ = height;
    place();
    update();
}

void BasicSubWindowView::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void BasicSubWindowView::refresh() {
    if (switch_) {
        switch_->setButtonState(isMainScreenVisible_.get());
    }
    update();
}

void BasicSubWindowView::place() {
    // Rounded up so that a fractional tile is not cut off: a width of 100.2 gives a 101-pixel
    // widget.
    resize(static_cast<int>(std::ceil(width_)), static_cast<int>(std::ceil(height_)));
    if (switch_) {
        // Sized before it is moved, as the position depends on its width: a 40-wide switch on a
        // 200-wide tile goes to x 144, leaving 16 at the right.
        switch_->adjustSize();
        switch_->move(static_cast<int>(width_ - 16 - switch_->width()), 12);
    }
}

void BasicSubWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const LayoutPalette& palette = layoutPalette(theme_);
    // Uses the exact tile size, not the widget's rounded-up rectangle.
    const QRectF tile(0, 0, width_, height_);
    paintScreenPicture(painter, tile, offset_, palette,
                       sdk::toQColor(selected_ ? palette.subWindowAccentColor : palette.subWindowBorderColor),
                       selected_ ? 2 : 1);
    paintScreenLabels(painter, tile, screenIndex_, isMainScreen_, theme_);
}

}  // namespace lumora::veyra
