/*
 * Hosts the layout editor as nested widgets: a fixed window clips a larger canvas, and the tiles,
 * the proposal's tile and the centre cross are children of that canvas, so moving it moves them
 * together. Gestures on the canvas and the scrollbars go to CustomModeView, which feeds them to
 * one CanvasPan and repositions the widgets from it. Edits take another path: tile handlers call
 * the model, its observer runs sync(), and sync() brings the tiles, the proposal and the dialog in
 * line with the model. Qt parents own the widgets; the editor owns the model and the dialog.
 */
#include "layout/custom_mode_view.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "layout/apply_dialog.h"
#include "layout/center_cross_indicator_view.h"
#include "layout/custom_sub_window_view.h"
#include "layout/drag_gesture.h"
#include "layout/layout_palette.h"
#include "layout/temp_custom_sub_window_view.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "model/veyra_plugin.h"

namespace lumora::veyra {

namespace {

// QWidget::move() takes whole points, so computed positions are rounded here on both axes.
QPoint roundedPoint(QPointF point) { return {sdk::roundedPoints(point.x()), sdk::roundedPoints(point.y())}; }

// The window's rounded background.
class CanvasWindow : public QWidget {
public:
    // The fixed size matters beyond the background: Qt clips children to their parent, which is
    // how the larger canvas shows just the part behind this window.
    CanvasWindow(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setFixedSize(static_cast<int>(kViewableWidth), static_cast<int>(kViewableHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(sdk::roundedRectPath(QRectF(rect()), 6),
                         sdk::toQColor(layoutCanvasBackgroundColor(theme_.currentTheme().key())));
    }

private:
    sdk::ThemeEnvironment& theme_;
};

// The window's border, over the canvas; presses pass through.
class CanvasBorder : public QWidget {
public:
    // The geometry is copied from the parent once and does not follow a later resize, so the
    // parent must have its final size by now.
    explicit CanvasBorder(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(220, 220, 220), 1);
        pen.setMiterLimit(10);
        // A 1-point pen is centred on its path, so insetting by 0.5 puts the line from 0 to 1
        // inside the widget instead of having its outer half cut off.
        sdk::strokePath(painter, sdk::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6), pen);
    }
};

// The whole canvas, moved by the pan: a drag of 10 points pans it, a click deselects.
class CanvasContent : public QWidget {
public:
    explicit CanvasContent(CustomModeView& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
        setFixedSize(static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Also receives presses on a tile's margin, because the tile ignores those and Qt then offers
    // them to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            gesture_.press(event->globalPosition());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (const auto t = gesture_.move(event->globalPosition())) {
            editor_.panCanvas({t->x(), t->y()}, false);
        }
    }
    // The final translation is sent once more with ended set, which closes the drag in CanvasPan.
    // A release with no press behind it gives no result and changes nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto end = gesture_.release(event->globalPosition());
        if (!end) return;
        if (end->wasDrag) {
            editor_.panCanvas({end->translation.x(), end->translation.y()}, true);
        } else {
            editor_.model().clearSelection();
        }
    }

private:
    CustomModeView& editor_;
    DragGesture gesture_;  // in screen points: the canvas moves under the pointer
};

// The dashed centre lines and the centre marker, over the tiles; presses pass through.
class CenterCross : public QWidget {
public:
    CenterCross(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // As with the border, the parent must already have its size. The cross covers the whole
        // canvas, and the mouse attribute set above also applies to its children.
        setGeometry(parent->rect());
        // The marker widget is 18 points square for a longSide of 16, so its own width and height
        // are used to centre it, not 16.
        auto* indicator = new CenterCrossIndicatorView(theme, 16, 16, this);
        indicator->move(roundedPoint(QPointF(kCanvasWidth / 2 - indicator->width() / 2.0,
                                             kCanvasHeight / 2 - indicator->height() / 2.0)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Dash lengths count in pen widths, so at width 1 the pattern is 4 points on and 4 off.
        // Flat caps keep the dashes from growing into the gaps.
        QPen pen(QColor(112, 112, 112), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({4, 4});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, kCanvasHeight / 2), QPointF(kCanvasWidth, kCanvasHeight / 2));
        painter.drawLine(QPointF(kCanvasWidth / 2, 0), QPointF(kCanvasWidth / 2, kCanvasHeight));
    }
};

// One scrollbar: the track while the thumb is hovered or dragged, the 120-point thumb at the pan's
// place; a drag of 10 points on the thumb pans the canvas.
class LayoutScrollbar : public QWidget {
public:
    // The bar keeps no position of its own. It reads the editor's CanvasPan when it paints or
    // tests a hit, and reports its gestures back to the editor, so both bars and the canvas share
    // one pan.
    LayoutScrollbar(Qt::Orientation orientation, sdk::ThemeEnvironment& theme, CustomModeView& editor,
                    QWidget* parent)
        : QWidget(parent), orientation_(orientation), theme_(theme), editor_(editor) {
        // Without tracking, Qt sends move events just while a button is held, and the hover over
        // the thumb would go unnoticed.
        setMouseTracking(true);
        const bool horizontal = orientation_ == Qt::Horizontal;
        const int length =
            static_cast<int>(horizontal ? kHorizontalScrollbarTrackWidth : kVerticalScrollbarTrackHeight);
        const int thickness = static_cast<int>(kScrollbarBackThickness);
        horizontal ? setFixedSize(length, thickness) : setFixedSize(thickness, length);
    }

    // Works out the thumb from the pan, measured from the middle of the track: position 0 is
    // centred, and with a 120-point thumb a position of 30 spans from 30 points before the middle
    // to 90 after it. Painting and hit testing both use this rectangle, so the area that reacts is
    // the one that is drawn, including its hover thickness.
    QRectF thumbRect() const {
        const CanvasPan& pan = editor_.pan();
        const bool horizontal = orientation_ == Qt::Horizontal;
        const bool hover = horizontal ? pan.horizontalHover() : pan.verticalHover();
        const double thickness = hover ? kScrollbarThumbHoverThickness : kScrollbarThumbNormalThickness;
        const double position = horizontal ? pan.horizontalThumb() : pan.verticalThumb();
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) +
                               (horizontal ? QPointF(position, 0) : QPointF(0, position));
        const QSizeF size =
            horizontal ? QSizeF(kScrollbarThumbSize, thickness) : QSizeF(thickness, kScrollbarThumbSize);
        return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const CanvasPan& pan = editor_.pan();
        const bool horizontal = orientation_ == Qt::Horizontal;
        const std::string& key = theme_.currentTheme().key();
        // The hover flag lives in the pan, not in this widget, so the track and the thumb's
        // thickness change together.
        if (horizontal ? pan.horizontalHover() : pan.verticalHover()) {
            painter.fillPath(sdk::roundedRectPath(QRectF(rect()), 5),
                             sdk::toQColor(scrollbarTrackColor(key)));
        }
        const bool pressed = horizontal ? pan.horizontalPressed() : pan.verticalPressed();
        const sdk::Color thumb = pressed ? scrollbarThumbPressedColor(key) : scrollbarThumbColor(key);
        painter.fillPath(sdk::roundedRectPath(thumbRect(), 5),
                         sdk::toQColor(readableOnCanvas(theme_, thumb)));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // While a press is held, hover is left alone: the pointer may slip off the thumb during a
        // drag, and the bar should not change its look for that.
        if (gesture_.isPressed()) {
            if (const auto t = gesture_.move(event->globalPosition())) {
                editor_.dragThumb(orientation_, along(*t), false);
            }
            return;
        }
        // The track shows when the pointer comes onto the thumb, not again after a drag ended there.
        const bool onThumb = thumbRect().contains(event->position());
        // Reports changes only; each report runs applyPan(), which would otherwise happen on every
        // pointer move.
        if (onThumb != onThumb_) {
            onThumb_ = onThumb;
            editor_.hoverThumb(orientation_, onThumb);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the bare track starts no gesture, so there is no jump to the pressed place.
        if (event->button() == Qt::LeftButton && thumbRect().contains(event->position())) {
            gesture_.press(event->globalPosition());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto end = gesture_.release(event->globalPosition());
        // A press and release without a drag ends here with no effect on the pan.
        if (end && end->wasDrag) {
            editor_.dragThumb(orientation_, along(end->translation), true);
        }
    }
    void leaveEvent(QEvent*) override {
        // Leaving the widget while the thumb is held does not end the hover, since the drag goes
        // on outside the bar.
        if (!gesture_.isPressed() && onThumb_) {
            onThumb_ = false;
            editor_.hoverThumb(orientation_, false);
        }
    }

private:
    // Reduces a translation to the bar's own axis: for (12, 5) the horizontal bar uses 12 and the
    // vertical one 5.
    double along(QPointF t) const { return orientation_ == Qt::Horizontal ? t.x() : t.y(); }

    Qt::Orientation orientation_;
    sdk::ThemeEnvironment& theme_;
    CustomModeView& editor_;
    DragGesture gesture_;
    // The last state found by the hit test, kept to detect when the pointer crosses the thumb's
    // edge.
    bool onThumb_ = false;
};

}  // namespace

CustomModeView::CustomModeView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle,
                               CustomLayoutServices services, int mode,
                               std::shared_ptr<LayoutEditorFlags> flags, QWidget* parent)
    : QWidget(parent), theme_(theme), bundle_(std::move(bundle)), channel_(services.channel) {
    // Moves services away, so channel_ has to be copied from it in the initializer list, before
    // this line.
    model_ = std::make_unique<CustomLayoutModel>(mode, std::move(services), std::move(flags));
    setFixedSize(kWidth, kHeight);

    window_ = new CanvasWindow(theme_, this);
    window_->move(0, 0);
    // Tiles are later created as children of this widget, which is why their offsets are relative
    // to the canvas and stay valid while it pans.
    content_ = new CanvasContent(*this, window_);
    cross_ = new CenterCross(theme_, content_);
    identify_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Identify")),
                                   std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), window_);
    // The button's centre is 400 points right of and 175 above the window's centre: in the 968 x
    // 424 window that is (884, 37). As a child of the window, not of the canvas, it stays put
    // during a pan.
    identify_->move(roundedPoint(QPointF(kViewableWidth / 2 + 400 - identify_->width() / 2.0,
                                         kViewableHeight / 2 - 175 - identify_->height() / 2.0)));
    connect(identify_, &QAbstractButton::clicked, this, [this] { model_->toggleIdentify(); });

    horizontalBar_ = new LayoutScrollbar(Qt::Horizontal, theme_, *this, window_);
    // Flush with the bottom edge, and shifted left by half the padding. The vertical bar below
    // mirrors this: flush with the right edge and shifted up by the same amount.
    horizontalBar_->move(
        roundedPoint(QPointF(kViewableWidth / 2 - kScrollbarPadding / 2 - horizontalBar_->width() / 2.0,
                             kViewableHeight - kScrollbarBackThickness)));
    verticalBar_ = new LayoutScrollbar(Qt::Vertical, theme_, *this, window_);
    verticalBar_->move(
        roundedPoint(QPointF(kViewableWidth - kScrollbarBackThickness,
                             kViewableHeight / 2 - kScrollbarPadding / 2 - verticalBar_->height() / 2.0)));
    border_ = new CanvasBorder(window_);

    preview_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Preview")),
                                  std::make_unique<sdk::SecondaryButtonStyle>(120, 36, 16), this);
    apply_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Apply")),
                                std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), this);
    // The row starts at 424 + 24 = 448, which leaves 36 points down to the editor's height of 484.
    const int rowTop = static_cast<int>(kViewableHeight) + 24;
    // Laid out from the right: with buttons 120 points wide, "Apply" starts at 968 - 120 = 848 and
    // "Preview" at 848 - 24 - 120 = 704.
    apply_->move(kWidth - apply_->width(), rowTop);
    preview_->move(apply_->x() - 24 - preview_->width(), rowTop);
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_->previewCustomLayout(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_->applyCustomLayout(); });

    // Has to exist before the model is observed, because sync() uses it without a null check.
    dialog_ = std::make_unique<ApplyDialog>(*this, theme_, &model_->mainQueue());
    modelConnection_ = model_->observe([this] { sync(); });
    // The canvas window and the scrollbars read the theme as they paint but do not observe it;
    // repainting the editor repaints its children too and so recolours them.
    themeConnection_ = theme_.observe([this] { update(); });
    // Gives the canvas its first position; until this call it would sit at the window's top left
    // corner.
    applyPan();
}

// Both callbacks use this object, so they are cut off before the members they reach are destroyed.
CustomModeView::~CustomModeView() {
    modelConnection_.disconnect();
    themeConnection_.disconnect();
}

void CustomModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes each time the editor is shown again, and a reload then would replace the
    // layout being edited. The flag is set before the call, so a nested show event cannot load
    // twice.
    if (!loaded_) {
        loaded_ = true;
        model_->loadCustomLayout();
    }
}

// Goes from the position to the entry's key and from there to the widget. The result is null for a
// position past the end, and for an entry that syncTiles() has not yet given a tile.
CustomSubWindowView* CustomModeView::tile(std::size_t position) const {
    if (position >= model_->screenCount()) {
        return nullptr;
    }
    const auto found = tiles_.find(model_->screenKey(position));
    return found == tiles_.end() ? nullptr : found->second;
}

// The translation counts from the press, not from the previous move; ended tells the pan to close
// the drag with it.
void CustomModeView::panCanvas(CanvasOffset translation, bool ended) {
    ended ? pan_.endCanvasDrag(translation) : pan_.dragCanvas(translation);
    applyPan();
}

void CustomModeView::dragThumb(Qt::Orientation orientation, double translation, bool ended) {
    if (orientation == Qt::Horizontal) {
        ended ? pan_.endHorizontalThumb(translation) : pan_.dragHorizontalThumb(translation);
    } else {
        ended ? pan_.endVerticalThumb(translation) : pan_.dragVerticalThumb(translation);
    }
    applyPan();
}

void CustomModeView::hoverThumb(Qt::Orientation orientation, bool hover) {
    orientation == Qt::Horizontal ? pan_.setHorizontalHover(hover) : pan_.setVerticalHover(hover);
    applyPan();
}

// Puts the canvas where the pan says, starting from a centred canvas. If the canvas were 200
// points wider than the window, its left edge would be at -100 with no pan and at -70 with a pan
// of 30.
void CustomModeView::applyPan() {
    const CanvasOffset pan = pan_.panOffset();
    content_->move(roundedPoint(QPointF((kViewableWidth - kCanvasWidth) / 2 + pan.width,
                                        (kViewableHeight - kCanvasHeight) / 2 + pan.height)));
    // Over the canvas, in drawing order.
    identify_->raise();
    // Each raise() goes above the ones before it, so the border ends on top and its line is not
    // covered by the bars.
    horizontalBar_->raise();
    verticalBar_->raise();
    border_->raise();
    // The thumbs are computed from the pan during painting, so a changed pan needs a repaint even
    // though the bars themselves do not move.
    horizontalBar_->update();
    verticalBar_->update();
}

// Runs on each model notification and must give the same result when nothing changed. The cross is
// raised last because new tiles start on top of their siblings and the temporary tile raises
// itself.
void CustomModeView::sync() {
    syncTiles();
    syncTempTile();
    cross_->raise();
    CustomLayoutModel* model = model_.get();
    // The model's flag decides whether the dialog is wanted, and the two callbacks give the answer
    // back to the model. For mode 2 the title reads "Apply Custom Layout Mode 2?".
    dialog_->sync(
        model_->previewButtonClicked(), "Apply Custom Layout Mode " + std::to_string(model_->mode()) + "?",
        [model] { model->confirmApply(); }, [model] { model->cancelApply(); });
}

// Builds the widget for one entry and wires it to the model. The tile sees just bindings and
// handlers, which capture the raw model pointer, so they must not be called once the editor has
// destroyed the model.
CustomSubWindowView* CustomModeView::makeTile(std::size_t position) {
    const std::uint64_t key = model_->screenKey(position);
    const LayoutData& entry = model_->screen(position);
    CustomLayoutModel* model = model_.get();
    // Bound to the key, not to the position: deleting an earlier screen shifts positions, and a
    // stored one would then select a different screen. If the key is gone, reading gives false and
    // writing does nothing.
    sdk::Binding<bool> selection(
        [model, key] {
            const auto at = model->positionOfKey(key);
            return at && model->isSelected(*at);
        },
        [model, key](bool selected) {
            if (const auto at = model->positionOfKey(key)) model->setSelected(*at, selected);
        });
    sdk::Binding<bool> visible([model] { return model->isMainScreenVisible(); },
                               [model](bool value) { model->setMainScreenVisible(value); });
    TileHandlers handlers;
    // The index handlers take the index from the tile at the time of the call, so they follow the
    // renumbering that sync() passes to the tile.
    handlers.addNewWindow = [model](AvailableSides side, std::int64_t w, std::int64_t h, std::int64_t index) {
        model->addNewWindow(side, w, h, index);
    };
    handlers.removeSelf = [model](std::int64_t index) { model->removeSelf(index); };
    handlers.checkAvailableSides = [model](std::int64_t index) { return model->checkAvailableSides(index); };
    handlers.checkOverlap = [model](std::optional<std::int64_t> excluded, double x, double y, double w,
                                    double h) { return model->checkOverlap(excluded, x, y, w, h); };
    handlers.updatePosition = [model](std::int64_t index, double x, double y) {
        model->updatePosition(index, x, y);
    };
    handlers.console = [model](const std::string& line) { model->writeConsole(line); };
    // Sizes are turned from cells into points here, and the offset is taken relative to the first
    // screen.
    auto* view = new CustomSubWindowView(
        theme_, bundle_, channel_, entry.DisplayIndex, static_cast<double>(entry.Width) * kBaseUnit,
        static_cast<double>(entry.Height) * kBaseUnit, entry.IsPhysicalDisplay, std::move(visible),
        std::move(selection), tileOffset(entry, model_->screen(0)), std::move(handlers), content_);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    view->show();
    return view;
}

// Matches widgets to entries by key, so a surviving tile keeps its widget and any drag in
// progress. With tiles 1, 2, 3 and a model of 1, 3, 4, tiles 1 and 3 are updated and moved to
// kept, 4 is created, and 2 remains in tiles_ to be removed.
void CustomModeView::syncTiles() {
    std::map<std::uint64_t, CustomSubWindowView*> kept;
    for (std::size_t k = 0; k < model_->screenCount(); ++k) {
        const std::uint64_t key = model_->screenKey(k);
        const auto found = tiles_.find(key);
        if (found == tiles_.end()) {
            kept[key] = makeTile(k);
            continue;
        }
        const LayoutData& entry = model_->screen(k);
        found->second->sync(entry.DisplayIndex, static_cast<double>(entry.Width) * kBaseUnit,
                            static_cast<double>(entry.Height) * kBaseUnit,
                            tileOffset(entry, model_->screen(0)));
        kept[key] = found->second;
        // Comes after the pointer was copied, since erasing invalidates the iterator. What is left
        // in the map after the loop has no entry any more.
        tiles_.erase(found);
    }
    // Later: a tile's own button may be what removed its screen.
    for (auto& [key, view] : tiles_) {
        // deleteLater() waits for the event loop, so the tile is hidden at once to keep it from
        // showing until then.
        view->hide();
        view->deleteLater();
    }
    tiles_ = std::move(kept);
}

// Keeps at most one temporary tile, tied to the proposal's serial. A new serial means another
// proposal, so the old widget is dropped and a fresh one made; with the same serial the widget
// stays and is just moved.
void CustomModeView::syncTempTile() {
    const auto& proposal = model_->toBeAddedVirtualScreen();
    if (temp_ && (!proposal || model_->proposalSerial() != tempSerial_)) {
        temp_->hide();
        temp_->deleteLater();
        temp_ = nullptr;
    }
    // The first screen is the origin for the proposal's offset, so with an empty list there is
    // nothing to place it against.
    if (!proposal || model_->screenCount() == 0) {
        return;
    }
    if (!temp_) {
        CustomLayoutModel* model = model_.get();
        TempTileHandlers handlers;
        handlers.addNewWindow = [model] { model->commitProposal(); };
        handlers.changeRatio = [model](VirtualScreenRatios ratio, std::int64_t base) {
            model->changeRatio(ratio, base);
        };
        handlers.removeSelf = [model] { model->discardProposal(); };
        handlers.canPlaceRectangle = [model](std::int64_t base, AvailableSides side, std::int64_t w,
                                             std::int64_t h) {
            return model->canPlaceRectangle(base, side, w, h);
        };
        // The proposal moves by whole cells from where it is; the layout itself does not change.
        handlers.checkOverlap = [model](std::optional<std::int64_t>, double x, double y, double, double) {
            // The tile works in fractional cells and the model in whole ones; rounding to the
            // nearest turns 2.9999 into 3, where truncation would give 2.
            return model->checkProposalOverlap(std::llround(x), std::llround(y));
        };
        handlers.updatePosition = [model](std::int64_t, double x, double y) {
            model->moveProposal(std::llround(x), std::llround(y));
        };
        handlers.addRefusal = [model] { return model->proposalRefusal(); };
        temp_ = new TempCustomSubWindowView(theme_, proposal->DisplayIndex,
                                            static_cast<double>(proposal->Width) * kBaseUnit,
                                            static_cast<double>(proposal->Height) * kBaseUnit, false,
                                            model_->newSide(), {}, std::move(handlers), content_);
        // Remembered so that the next sync() can tell this proposal from a later one.
        tempSerial_ = model_->proposalSerial();
        temp_->show();
    }
    // A delete before it may have renumbered the proposal's base.
    temp_->setBaseScreenIndex(proposal->DisplayIndex);
    // The offset runs from the canvas centre, so half the canvas size is added to get a point in
    // the canvas's own coordinates.
    const CanvasOffset at = tileOffset(*proposal, model_->screen(0));
    temp_->placeAt(QPointF(kCanvasWidth / 2 + at.width, kCanvasHeight / 2 + at.height));
    temp_->raise();
}

sdk::SimpleTimerDialogView* CustomModeView::applyDialog() const { return dialog_->dialog(); }

// The widget is created without a parent, so the caller has to give it one or delete it. The
// context's themeProvider is dereferenced and must not be null.
CustomModeView* makeCustomModeView(const PageContext& context, int mode,
                                   std::shared_ptr<LayoutEditorFlags> flags) {
    CustomLayoutServices services;
    services.settings = context.settings;
    services.channel = context.channel;
    services.mainQueue = context.mainQueue;
    // Asks Qt at each call instead of storing a size, so a changed primary screen is picked up.
    // With no screen at all the result is empty.
    services.mainScreenSize = []() -> std::optional<ScreenSize> {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return std::nullopt;
        }
        const QSize size = screen->geometry().size();
        return ScreenSize{static_cast<double>(size.width()), static_cast<double>(size.height())};
    };
    return new CustomModeView(*context.themeProvider, context.bundle, std::move(services), mode,
                              std::move(flags));
}

}  // namespace lumora::veyra
