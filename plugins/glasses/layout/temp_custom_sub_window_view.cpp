/*
 * Shows a proposed screen as a tile that can be dragged, moved by arrow keys and given another
 * ratio before it is added or removed. The widget is larger than the tile, as it also holds the
 * ratio bar, and it moves itself within its parent. Mouse and keys both set `dragOffset_` and end
 * in `drop()`, which accepts the place or goes back to `lastValidOffset_`. Decisions about room,
 * overlap and adding belong to the handlers, which may each be empty. `placeAt()` gives the widget
 * its geometry.
 */
#include "layout/temp_custom_sub_window_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "layout/capsule_button_style.h"
#include "layout/layout_palette.h"
#include "layout/screen_picture.h"
#include "layout/tile_keys.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

namespace {

// Room around the window for the ratio bar on either side.
constexpr double kBarReach = TempCustomSubWindowView::kBarHeight * 1.5;

}  // namespace

TempCustomSubWindowView::TempCustomSubWindowView(sdk::ThemeEnvironment& theme, std::int64_t baseScreenIndex,
                                                 double width, double height, bool isMainScreen,
                                                 AvailableSides side, CanvasOffset initialOffset,
                                                 TempTileHandlers handlers, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      baseScreenIndex_(baseScreenIndex),
      width_(width),
      height_(height),
      isMainScreen_(isMainScreen),
      side_(side),
      initialOffset_(initialOffset),
      handlers_(std::move(handlers)) {
    for (std::size_t i = 0; i < kVirtualScreenRatios.size(); ++i) {
        const RatioInfo& info = kVirtualScreenRatios[i];
        auto* button = new sdk::KitButton(
            theme_, QString::fromLatin1(info.label),
            std::make_unique<CapsuleButtonStyle>(kRatioButtonWidth, kBarHeight, info.ratio == ratio_), this);
        connect(button, &QAbstractButton::clicked, this, [this, ratio = info.ratio] { chooseRatio(ratio); });
        sdk::ControlDescription ratioChoice;
        // Asked for at the time of reading, so the description follows `ratio_` without being set
        // again.
        ratioChoice.checked = [this, ratio = info.ratio] { return std::optional(ratio_ == ratio); };
        sdk::describeControl(*button, std::move(ratioChoice));
        ratioButtons_[i] = button;
    }
    remove_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Remove")),
                                 std::make_unique<sdk::SecondaryButtonStyle>(72, 32, 12), this);
    add_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Add")),
                              std::make_unique<sdk::PrimaryButtonStyle>(72, 32, 12), this);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (handlers_.removeSelf) handlers_.removeSelf();
    });
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (handlers_.addNewWindow) handlers_.addNewWindow();
    });
    themeConnection_ = theme_.observe([this] { update(); });
    describeTile(
        *this, theme_, [this] { return tileRect(); }, [] { return QString("New screen"); });
    // This already calls `canPlaceRectangle` and `addRefusal`, so what they use must be ready
    // before the view is constructed.
    refreshRatios();
}

void TempCustomSubWindowView::keyPressEvent(QKeyEvent* event) {
    const auto step = arrowCellStep(*event);
    // Keys are left to the base class while the mouse holds the tile, since both would write the
    // same offset.
    if (!step || gesture_.isPressed()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // One cell, as a drag of one cell and its drop.
    dragOffset_ = {lastValidOffset_.width + step->x() * kBaseUnit,
                   lastValidOffset_.height + step->y() * kBaseUnit};
    layoutChildren();
    drop();
}

// Offsets restart from zero here, but `drop()` still counts from `initialOffset_`, so `centre` has
// to be the point that offset stands for.
void TempCustomSubWindowView::placeAt(QPointF centre) {
    centre_ = centre;
    dragOffset_ = {};
    lastValidOffset_ = {};
    layoutChildren();
    refreshRatios();
}

void TempCustomSubWindowView::setBaseScreenIndex(std::int64_t index) {
    // Whether a ratio fits depends on the base screen, so a new index means asking again; the same
    // index costs nothing.
    if (index != baseScreenIndex_) {
        baseScreenIndex_ = index;
        refreshRatios();
    }
}

QRectF TempCustomSubWindowView::tileRect() const {
    const QPointF mid(width() / 2.0, height() / 2.0);
    return QRectF(mid.x() - width_ / 2, mid.y() - height_ / 2, width_, height_);
}

QRectF TempCustomSubWindowView::barRect() const {
    const QPointF mid(width() / 2.0, height() / 2.0);
    // The bar's centre lies one bar height beyond the tile's edge, below for `bottom` and above
    // for any other side. If the tile were 200 high and the bar 40, the centre would be 140 from
    // the middle and the far edge 160, which is the 1.5 bar heights `kBarReach` allows for.
    const double dy =
        side_ == AvailableSides::bottom ? height_ / 2 + kBarHeight : -(height_ / 2) - kBarHeight;
    return QRectF(mid.x() - kBarWidth / 2, mid.y() + dy - kBarHeight / 2, kBarWidth, kBarHeight);
}

sdk::KitButton* TempCustomSubWindowView::ratioButton(VirtualScreenRatios ratio) const {
    // Buttons are stored in the order of `kVirtualScreenRatios`, so each enum value must equal its
    // row's position there.
    return ratioButtons_[static_cast<std::size_t>(ratio)];
}

void TempCustomSubWindowView::layoutChildren() {
    const double w = std::max(width_, kBarWidth) + 4;
    const double h = height_ + 2 * kBarReach + 4;
    const QPointF centre = centre_ + QPointF(dragOffset_.width, dragOffset_.height);
    // The geometry comes first because `barRect()` and `tileRect()` measure from the widget's
    // current size. Sizes round up so that the edges are not cut off.
    setGeometry(QRect(static_cast<int>(std::lround(centre.x() - w / 2)),
                      static_cast<int>(std::lround(centre.y() - h / 2)), static_cast<int>(std::ceil(w)),
                      static_cast<int>(std::ceil(h))));
    const QRectF bar = barRect();
    for (std::size_t i = 0; i < ratioButtons_.size(); ++i) {
        ratioButtons_[i]->move(static_cast<int>(bar.left() + kRatioButtonWidth * static_cast<double>(i)),
                               static_cast<int>(bar.top()));
    }
    const QRectF tile = tileRect();
    // The two buttons and their gap of 5 are centred as one row: widths of 72 and 72 make 149,
    // starting 74.5 left of the centre.
    const int rowWidth = remove_->width() + 5 + add_->width();
    const int left = static_cast<int>(tile.center().x() - rowWidth / 2.0);
    const int top = static_cast<int>(tile.center().y() - remove_->height() / 2.0);
    remove_->move(left, top);
    add_->move(left + remove_->width() + 5, top);
}

void TempCustomSubWindowView::refreshRatios() {
    for (std::size_t i = 0; i < ratioButtons_.size(); ++i) {
        const RatioInfo& info = kVirtualScreenRatios[i];
        ratioButtons_[i]->setButtonStyle(
            std::make_unique<CapsuleButtonStyle>(kRatioButtonWidth, kBarHeight, info.ratio == ratio_));
        // With no handler to ask, every ratio counts as fitting.
        const bool fits = !handlers_.canPlaceRectangle ||
                          handlers_.canPlaceRectangle(baseScreenIndex_, side_, info.width, info.height);
        ratioButtons_[i]->setEnabled(fits);
    }
    // A refused "Add" is disabled and says why, rather than doing nothing when pressed.
    const auto refusal = handlers_.addRefusal ? handlers_.addRefusal() : std::nullopt;
    add_->setEnabled(!refusal);
    add_->setToolTip(refusal ? QString::fromStdString(*refusal) : QString());
}

void TempCustomSubWindowView::chooseRatio(VirtualScreenRatios ratio) {
    // The centre is kept, so the tile grows or shrinks evenly on both sides. The handler is told
    // last, when the view already has its new size.
    width_ = kBaseUnit * ratioInfo(ratio).width;
    height_ = kBaseUnit * ratioInfo(ratio).height;
    ratio_ = ratio;
    layoutChildren();
    refreshRatios();
    update();
    if (handlers_.changeRatio) {
        handlers_.changeRatio(ratio, baseScreenIndex_);
    }
}

void TempCustomSubWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LayoutPalette& palette = layoutPalette(theme_);
    const QRectF tile = tileRect();
    paintScreenPicture(painter, tile, kOffset, palette, sdk::toQColor(palette.subWindowAccentColor), 2);

    // The bar's border is drawn first, so that the fill covers its inner half.
    const QRectF bar = barRect();
    const QPainterPath barPath = sdk::roundedRectPath(bar, kBarHeight / 2);
    sdk::strokePath(painter, barPath, QPen(sdk::toQColor(palette.ratioBarBorderColor), 2));
    painter.fillPath(barPath, sdk::toQColor(palette.ratioBarFillColor));
}

void TempCustomSubWindowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tileRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // Positions are taken in the parent's coordinates, as this widget moves under the pointer
    // during the drag and its own would shift with it.
    gesture_.press(mapToParent(event->position()));
}

void TempCustomSubWindowView::mouseMoveEvent(QMouseEvent* event) {
    if (!gesture_.isPressed()) {
        event->ignore();
        return;
    }
    if (const auto translation = gesture_.move(mapToParent(event->position()))) {
        // Whole cells, as the tiles move, so the proposal always lies on the grid.
        dragOffset_ = {lastValidOffset_.width + snapToCell(translation->x()),
                       lastValidOffset_.height + snapToCell(translation->y())};
        layoutChildren();
    }
}

void TempCustomSubWindowView::mouseReleaseEvent(QMouseEvent* event) {
    const auto end = gesture_.release(mapToParent(event->position()));
    if (!end) {
        event->ignore();
        return;
    }
    // A press released without a drag leaves the place alone and reports nothing.
    if (end->wasDrag) {
        drop();
    }
}

void TempCustomSubWindowView::drop() {
    // Grid cells from the starting place plus the drag: two cells and one more give 3.
    const double gx = (initialOffset_.width + dragOffset_.width) / kBaseUnit;
    const double gy = (initialOffset_.height + dragOffset_.height) / kBaseUnit;
    if (handlers_.checkOverlap &&
        handlers_.checkOverlap(std::nullopt, gx, gy, width_ / kBaseUnit, height_ / kBaseUnit)) {
        // An overlap puts the tile back at its last accepted place, and `updatePosition` is not
        // called.
        dragOffset_ = lastValidOffset_;
        layoutChildren();
        return;
    }
    // Accepted before the handler runs, so the next drag or key step starts from here.
    lastValidOffset_ = dragOffset_;
    if (handlers_.updatePosition) {
        handlers_.updatePosition(baseScreenIndex_, gx, gy);
    }
}

}  // namespace lumora::veyra
