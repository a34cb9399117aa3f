/*
 * Shows one screen of the layout as a tile that can be selected, dragged by cells, moved with the
 * arrow keys, extended on its sides or removed. Pointer and keyboard input end in the same two
 * steps, click() for selection and drop() for a move, and changes leave through bindings and
 * handlers instead of touching the model. The current offset follows a drag, while the last valid
 * one is the place to return to when a drop is refused. After outside changes, sync() brings in
 * new values, place() recomputes the geometry and refresh() the state of the buttons.
 */
#include "layout/custom_sub_window_view.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "layout/add_sub_view_icon_button.h"
#include "layout/layout_palette.h"
#include "layout/screen_picture.h"
#include "layout/tile_keys.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

namespace {

// This order is shared by the add buttons and by the edge table in place(), which are matched by
// index. Changing it in one place would put a button on the wrong side.
constexpr AvailableSides kButtonSides[] = {AvailableSides::right, AvailableSides::left, AvailableSides::top,
                                           AvailableSides::bottom};
constexpr double kDeleteSize = 24;

// The delete button: the look's image stretched to 24 points, or a drawn cross where the bundle has
// no image.
class DeleteIconButton : public QAbstractButton {
public:
    DeleteIconButton(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle, QWidget* parent)
        : QAbstractButton(parent), theme_(theme), bundle_(std::move(bundle)) {
        setFixedSize(static_cast<int>(kDeleteSize), static_cast<int>(kDeleteSize));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint by the current theme's name, so a repaint after a theme change
        // shows the matching image.
        const QImage image = sdk::loadKitImage({imageName(), bundle_});
        if (!image.isNull()) {
            painter.drawImage(rect(), image);
            return;
        }
        const QColor accent = sdk::toQColor(subWindowAccentColor(theme_.currentTheme().key()));
        painter.setPen(QPen(accent, 2));
        // The inset of 1 keeps the 2-point pen inside the 24-point widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.drawLine(QPointF(8, 8), QPointF(16, 16));
        painter.drawLine(QPointF(16, 8), QPointF(8, 16));
    }

private:
    std::string imageName() const {
        const auto& key = theme_.currentTheme();
        if (key == sdk::ThemeKey::velmorTheme) return "velmor/screen_layout_delete";
        if (key == sdk::ThemeKey::qorTheme) return "qor/screen_layout_delete";
        // Any theme other than the two tested above gets this image.
        return "kavo/screen_layout_delete";
    }

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
};

}  // namespace

CustomSubWindowView::CustomSubWindowView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle,
                                         VeyraIPC* channel, std::int64_t screenIndex, double width,
                                         double height, bool isMainScreen,
                                         sdk::Binding<bool> isMainScreenVisible, sdk::Binding<bool> isClicked,
                                         CanvasOffset initialOffset, TileHandlers handlers, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      bundle_(std::move(bundle)),
      channel_(channel),
      screenIndex_(screenIndex),
      width_(width),
      height_(height),
      isMainScreen_(isMainScreen),
      isMainScreenVisible_(std::move(isMainScreenVisible)),
      isClicked_(std::move(isClicked)),
      handlers_(std::move(handlers)),
      dragOffset_(initialOffset),
      lastValidOffset_(initialOffset) {
    for (std::size_t i = 0; i < addButtons_.size(); ++i) {
        auto* button = new AddSubViewIconButton(theme_, this);
        const AvailableSides side = kButtonSides[i];
        // The side is captured by value, as the loop variable is gone by the time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, side] { addPressed(side); });
        button->setAccessibleName(side == AvailableSides::right  ? "Add a screen on the right"
                                  : side == AvailableSides::left ? "Add a screen on the left"
                                  : side == AvailableSides::top  ? "Add a screen above"
                                                                 : "Add a screen below");
        addButtons_[i] = button;
    }
    // The main screen gets a visibility switch and no delete button, so it cannot be removed from
    // its tile. Code that uses either control has to check for null.
    if (isMainScreen_) {
        switch_ = new sdk::SwitchButton(theme_, isMainScreenVisible_.get(), false, this);
        switch_->setAccessibleName("Main screen visible");
        connect(switch_, &QAbstractButton::clicked, this, [this] { toggleVisibility(); });
    } else {
        deleteButton_ = new DeleteIconButton(theme_, bundle_, this);
        deleteButton_->setAccessibleName(QString("Remove screen %1").arg(screenIndex_));
        // Reads the index at the moment of the click, so a tile renumbered by sync() removes the
        // right screen.
        connect(static_cast<QAbstractButton*>(deleteButton_), &QAbstractButton::clicked, this, [this] {
            if (handlers_.removeSelf) handlers_.removeSelf(screenIndex_);
        });
    }
    themeConnection_ = theme_.observe([this] { QWidget::update(); });
    // The description is given as functions, not values, so that it follows later changes of size,
    // index and selection.
    describeTile(
        *this, theme_, [this] { return tileRect(); },
        [this] {
            return QString("Screen %1").arg(screenIndex_) +
                   (isMainScreen_ ? ", " + sdk::toQString(sdk::kitText("Main Screen")) : QString());
        },
        [this] { return std::optional(isClicked_.get()); });
    place();
    refresh();
}

// Takes over the model's values for this tile. During a drag the offset is left out: clearing the
// selection or another change may cause a sync in mid-drag, and the old offset would pull the tile
// back from under the pointer.
void CustomSubWindowView::sync(std::int64_t screenIndex, double width, double height, CanvasOffset offset) {
    screenIndex_ = screenIndex;
    width_ = width;
    height_ = height;
    if (!gesture_.isDragging()) {
        dragOffset_ = offset;
        lastValidOffset_ = offset;
    }
    place();
    refresh();
}

// The tile is smaller than its widget by a margin on each side, which gives room to the add
// buttons centred on its edges.
QRectF CustomSubWindowView::tileRect() const { return QRectF(kMargin, kMargin, width_, height_); }

AddSubViewIconButton* CustomSubWindowView::addButton(AvailableSides side) const {
    for (std::size_t i = 0; i < addButtons_.size(); ++i) {
        if (kButtonSides[i] == side) return addButtons_[i];
    }
    return nullptr;
}

// Turns the offset, which runs from the canvas centre to the tile's centre, into widget geometry.
// With a canvas centre at x 500, an offset of 40 and a width of 80, the tile's left edge is at 500
// and the widget starts kMargin before it.
void CustomSubWindowView::place() {
    // Rounded up so that a fractional tile is not clipped: a width of 80.5 gets 81 points plus the
    // margins.
    const QSize size(static_cast<int>(std::ceil(width_)) + 2 * kMargin,
                     static_cast<int>(std::ceil(height_)) + 2 * kMargin);
    const QPointF canvasCentre =
        parentWidget() ? QPointF(parentWidget()->width() / 2.0, parentWidget()->height() / 2.0) : QPointF();
    const QPointF topLeft = canvasCentre + QPointF(dragOffset_.width - width_ / 2 - kMargin,
                                                   dragOffset_.height - height_ / 2 - kMargin);
    setGeometry(
        QRect(QPoint(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y()))),
              size));
    // Children at the middle of each edge, the delete button near the top right corner.
    const QPointF centre = tileRect().center();
    // Right, left, top, bottom, the same order as kButtonSides.
    const QPointF edges[] = {{width_ / 2, 0}, {-width_ / 2, 0}, {0, -height_ / 2}, {0, height_ / 2}};
    for (std::size_t i = 0; i < addButtons_.size(); ++i) {
        const QPointF at =
            centre + edges[i] - QPointF(addButtons_[i]->width() / 2.0, addButtons_[i]->height() / 2.0);
        addButtons_[i]->move(at.toPoint());
    }
    if (deleteButton_) {
        // The button's centre lies 16 points in from the right edge and 16 below the top.
        const QPointF at =
            centre + QPointF(width_ / 2 - 16, 16 - height_ / 2) - QPointF(kDeleteSize / 2, kDeleteSize / 2);
        deleteButton_->move(at.toPoint());
    }
    if (switch_) {
        // The width is used just below, so the switch must have its proper size first.
        switch_->adjustSize();
        const QRectF tile = tileRect();
        switch_->move(static_cast<int>(tile.right() - 16 - switch_->width()),
                      static_cast<int>(tile.top() + 12));
    }
}

// Brings the controls in line with the selection and the known free sides. The sides come from the
// last selecting click and are not asked for here.
void CustomSubWindowView::refresh() {
    const bool selected = isClicked_.get();
    for (std::size_t i = 0; i < addButtons_.size(); ++i) {
        const AvailableSides side = kButtonSides[i];
        addButtons_[i]->setVisible(selected);
        const bool free =
            std::find(availableSides_.begin(), availableSides_.end(), side) != availableSides_.end();
        addButtons_[i]->setEnabled(free);
        // A disabled add button says why rather than leaving the user to guess.
        addButtons_[i]->setToolTip(free ? QString()
                                        : QStringLiteral("No room for another screen on this side."));
        addButtons_[i]->raise();
    }
    if (deleteButton_) {
        deleteButton_->setVisible(selected);
        deleteButton_->raise();
    }
    if (switch_) {
        switch_->setButtonState(isMainScreenVisible_.get());
    }
    QWidget::update();
}

void CustomSubWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LayoutPalette& palette = layoutPalette(theme_);
    const QRectF tile = tileRect();
    const bool selected = isClicked_.get();

    // Selection shows in two ways, by the accent colour and by a line of 2 points instead of 1.
    paintScreenPicture(painter, tile, kOffset, palette,
                       sdk::toQColor(selected ? palette.subWindowAccentColor : palette.subWindowBorderColor),
                       selected ? 2 : 1);

    paintScreenLabels(painter, tile, screenIndex_, isMainScreen_, theme_);
}

void CustomSubWindowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tileRect().contains(event->position())) {
        event->ignore();  // the margin belongs to the canvas
        return;
    }
    // Positions are taken in the parent's coordinates because the tile moves during the drag; in
    // its own coordinates a resting pointer would seem to move.
    gesture_.press(mapToParent(event->position()));
}

void CustomSubWindowView::mouseMoveEvent(QMouseEvent* event) {
    // Without a press of its own the tile passes the move on, so a drag that began on its margin
    // keeps panning the canvas.
    if (!gesture_.isPressed()) {
        event->ignore();
        return;
    }
    const auto translation = gesture_.move(mapToParent(event->position()));
    if (!translation) {
        return;
    }
    if (!isMainScreen_) {
        // The translation counts from the press, so it is added to the last valid offset, which
        // stays fixed during the drag. Adding it to the current offset would count earlier moves
        // again.
        dragOffset_ = {lastValidOffset_.width + snapToCell(translation->x()),
                       lastValidOffset_.height + snapToCell(translation->y())};
        place();
    }
    // Also runs for the main screen, which does not move but still loses its selection when
    // dragged.
    if (isClicked_.get()) {
        isClicked_.set(false);
        refresh();
    }
}

// A drag ends in drop() and anything shorter in click(). For the main screen drop() runs with the
// offset it already had.
void CustomSubWindowView::mouseReleaseEvent(QMouseEvent* event) {
    const auto end = gesture_.release(mapToParent(event->position()));
    if (!end) {
        event->ignore();
        return;
    }
    end->wasDrag ? drop() : click();
}

void CustomSubWindowView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        default:
            break;
    }
    // Arrow steps are refused for the main screen and while the mouse holds the tile, since both
    // would change the same offset.
    if (const auto step = arrowCellStep(*event); step && !isMainScreen_ && !gesture_.isPressed()) {
        moveByCells(step->x(), step->y());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves in steps of kBaseRatio from the last valid offset: (2, -1) means two steps right and one
// up. It ends in drop(), so a key move is tested for overlap just like a drag.
void CustomSubWindowView::moveByCells(int across, int down) {
    dragOffset_ = {lastValidOffset_.width + across * kBaseRatio, lastValidOffset_.height + down * kBaseRatio};
    place();
    // A drag ends the selection as it starts.
    if (isClicked_.get()) {
        isClicked_.set(false);
        refresh();
    }
    drop();
}

void CustomSubWindowView::click() {
    const bool selected = !isClicked_.get();
    isClicked_.set(selected);
    if (selected && handlers_.checkAvailableSides) {
        // Asked when the tile becomes selected and before the refresh below, which enables the add
        // buttons from this list.
        availableSides_ = handlers_.checkAvailableSides(screenIndex_);
        writeConsole("Available sides for screen " + std::to_string(screenIndex_) + ": " +
                     sidesText(availableSides_));
    }
    refresh();
}

// Converts the offset to cells, so three times kBaseRatio becomes 3, and tests it. On overlap the
// tile goes back to the last valid offset and the model is not told; otherwise the new offset
// becomes the valid one.
void CustomSubWindowView::drop() {
    const double x = dragOffset_.width / kBaseRatio;
    const double y = dragOffset_.height / kBaseRatio;
    if (handlers_.checkOverlap &&
        handlers_.checkOverlap(screenIndex_, x, y, width_ / kBaseRatio, height_ / kBaseRatio)) {
        dragOffset_ = lastValidOffset_;
        place();
        return;
    }
    lastValidOffset_ = dragOffset_;
    if (handlers_.updatePosition) {
        handlers_.updatePosition(screenIndex_, x, y);
    }
}

void CustomSubWindowView::addPressed(AvailableSides side) {
    if (handlers_.addNewWindow) {
        // This tile's index goes along as the base the new screen is attached to.
        handlers_.addNewWindow(side, kNewScreenWidth, kNewScreenHeight, screenIndex_);
    }
    writeConsole("screenIndex: " + std::to_string(screenIndex_));
    isClicked_.set(false);
    refresh();
}

void CustomSubWindowView::toggleVisibility() {
    const bool visible = !isMainScreenVisible_.get();
    isMainScreenVisible_.set(visible);
    if (switch_) {
        switch_->setButtonState(visible);
    }
    // The posted value is the inverse of visibility, since it states transparency: showing the
    // main screen sends "0", hiding it "1". Without a channel just the binding and the switch
    // change.
    if (channel_) {
        channel_->post("SetDisplayTransparent", visible ? "0" : "1");
    }
}

void CustomSubWindowView::writeConsole(const std::string& line) const {
    if (handlers_.console) {
        handlers_.console(line);
    }
}

}  // namespace lumora::veyra
