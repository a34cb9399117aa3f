/*
 * Builds the editor of a fixed layout and keeps it in step with its model. The canvas holds the
 * tiles, the guides and the identify button as stacked siblings, while the other two buttons sit
 * below it. Clicks only call the model; its notifications come back through sync(), which updates
 * the dialog and the tiles. Construction runs from canvas to guides to buttons to dialog, and
 * observing starts last, because sync() uses what was made before.
 */
#include "layout/preset_mode_view.h"

#include <QPainter>

#include "layout/apply_dialog.h"
#include "layout/basic_sub_window_view.h"
#include "layout/center_cross_indicator_view.h"
#include "layout/layout_palette.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

namespace {

constexpr double kGuideRaise = 67;  // the game and infinity guides' height above the middle

// The canvas's rounded fill and border.
class PresetCanvasBackground : public QWidget {
public:
    PresetCanvasBackground(sdk::ThemeEnvironment& theme, bool workLook, QWidget* parent)
        : QWidget(parent), theme_(theme), workLook_(workLook) {
        setFixedSize(PresetModeView::kCanvasWidth, PresetModeView::kCanvasHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::string& key = theme_.currentTheme().key();
        painter.fillPath(sdk::roundedRectPath(QRectF(rect()), 6),
                         sdk::toQColor(layoutCanvasBackgroundColor(key)));
        const QColor border = workLook_ ? sdk::toQColor(workCanvasBorderColor(key)) : QColor(220, 220, 220);
        // A pen 1 wide reaches half a point to each side of its path, so the path is drawn in by
        // 0.5 to keep the border inside the widget; otherwise its outer half would be cut off.
        sdk::strokePath(painter, sdk::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6),
                        QPen(border, 1));
    }

private:
    sdk::ThemeEnvironment& theme_;
    bool workLook_;
};

// The dashed guides and the centre marker where they cross, over the tiles; presses pass through.
class PresetGuides : public QWidget {
public:
    PresetGuides(sdk::ThemeEnvironment& theme, bool workLook, QWidget* parent)
        : QWidget(parent), theme_(theme), workLook_(workLook) {
        // The guides cover the whole canvas and lie above the tiles, so without this they would
        // take the presses meant for the tiles' switches.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Taken once from the canvas, which has already fixed its own size. It must come before
        // the cross is placed, because guideY() reads height().
        setGeometry(parent->rect());
        auto* cross = new CenterCrossIndicatorView(theme, 16, 16, this);
        cross->move(sdk::roundedPoints(width() / 2.0 - cross->width() / 2.0),
                    sdk::roundedPoints(guideY() - cross->height() / 2.0));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = workLook_ ? sdk::toQColor(workGuideLineColor(theme_.currentTheme().key()))
                                        : QColor(112, 112, 112);
        QPen pen(colour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, so with a pen of 1 this is 4 points drawn and 4 left
        // free.
        pen.setDashPattern({4, 4});
        painter.setPen(pen);
        painter.drawLine(QPointF(0, guideY()), QPointF(width(), guideY()));
        painter.drawLine(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, height()));
    }

private:
    // On the 424-point canvas the line lies at 212 with the work look and at 145 without it.
    double guideY() const { return height() / 2.0 - (workLook_ ? 0 : kGuideRaise); }

    sdk::ThemeEnvironment& theme_;
    bool workLook_;
};

}  // namespace

PresetCanvas workCanvas() {
    return {{{2, 240, 135, false, false}, {1, 240, 160, true, true}, {3, 240, 135, false, false}},
            Qt::Horizontal,
            true};
}

PresetCanvas unlimitedCanvas() {
    return {{{2, 480, 260, false, false}, {1, 160, 100, false, true}}, Qt::Vertical, false};
}

PresetModeView::PresetModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                               std::shared_ptr<PresetLayoutModel> model, bool workLook,
                               Qt::Orientation arrangement, QWidget* parent)
    : QWidget(parent), theme_(theme), model_(std::move(model)), arrangement_(arrangement) {
    setFixedSize(kWidth, kHeight);
    canvas_ = new PresetCanvasBackground(theme_, workLook, this);
    canvas_->move(0, 0);
    guides_ = new PresetGuides(theme_, workLook, canvas_);

    identify_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Identify")),
                                   std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), canvas_);
    // Centres the button 400 right of and 175 above the canvas's middle, at (884, 37).
    identify_->move(sdk::roundedPoints(kCanvasWidth / 2.0 + 400 - identify_->width() / 2.0),
                    sdk::roundedPoints(kCanvasHeight / 2.0 - 175 - identify_->height() / 2.0));
    connect(identify_, &QAbstractButton::clicked, this, [this] { model_->toggleIdentify(); });

    preview_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Preview")),
                                  std::make_unique<sdk::SecondaryButtonStyle>(120, 36, 16), this);
    apply_ = new sdk::KitButton(theme_, sdk::toQString(sdk::kitText("Apply")),
                                std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), this);
    // The row starts at 448, which leaves exactly the 36 points of the buttons' height before the
    // view ends at 484.
    const int rowTop = kCanvasHeight + 24;
    // Placed before "Preview", whose position is counted back from this one: with buttons 120 wide
    // they start at 848 and 704.
    apply_->move(kWidth - apply_->width(), rowTop);
    preview_->move(apply_->x() - 24 - preview_->width(), rowTop);
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_->preview(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_->apply(); });

    dialog_ = std::make_unique<ApplyDialog>(*this, theme_, queue);
    // sync() is virtual, so once construction is over a notification reaches the override of a
    // derived editor.
    modelConnection_ = model_->observe([this] { sync(); });
    // The painting code here looks its palette colours up on each paint, so a new look needs only
    // a repaint.
    themeConnection_ = theme_.observe([this] { update(); });
}

PresetModeView::PresetModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                               std::shared_ptr<PresetLayoutModel> model, PresetCanvas canvas, QWidget* parent)
    : PresetModeView(theme, queue, std::move(model), canvas.workLook, canvas.arrangement, parent) {
    std::vector<BasicSubWindowView*> tiles;
    // `model` was moved into the delegated constructor and is empty by now, so the pointer comes
    // from model_. The lambdas below do not own the model; it is this view's share that keeps it
    // alive for them.
    PresetLayoutModel* presets = model_.get();
    for (const PresetTile& tile : canvas.tiles) {
        // Tiles other than the main screen keep this constant false and an empty toggle function.
        sdk::Binding<bool> visible = sdk::Binding<bool>::constant(false);
        std::function<void()> toggle;
        if (tile.isMainScreen) {
            // The setter does nothing on purpose of the binding's use here: the tile's state is
            // read from the model, and changes go through `toggle`.
            visible = sdk::Binding<bool>([presets] { return presets->isMainScreenVisible(); }, [](bool) {});
            toggle = [presets] { presets->toggleMainScreenVisible(); };
        }
        tiles.push_back(new BasicSubWindowView(theme_, tile.screenIndex, tile.width, tile.height,
                                               BasicSubWindowView::kOffset, tile.selected, tile.isMainScreen,
                                               false, std::move(visible), std::move(toggle), canvas_));
    }
    setTiles(std::move(tiles));
}

PresetModeView::~PresetModeView() {
    // Both observers hold `this`, so they are stopped before any member is destroyed.
    modelConnection_.disconnect();
    themeConnection_.disconnect();
}

sdk::SimpleTimerDialogView* PresetModeView::applyDialog() const { return dialog_->dialog(); }

void PresetModeView::setTiles(std::vector<BasicSubWindowView*> tiles) {
    tiles_ = std::move(tiles);
    placeTiles();
    // Tiles made after the guides and the button would cover them, as Qt puts newer siblings on
    // top. Raising the guides first and the button second leaves the button uppermost.
    guides_->raise();
    identify_->raise();
}

void PresetModeView::placeTiles() {
    const bool row = arrangement_ == Qt::Horizontal;
    // Starting at minus one gap cancels the extra gap the loop adds, so three tiles 240 wide give
    // 3 * 248 - 8 = 736. The row then starts at (968 - 736) / 2 = 116, with the next tiles at 364
    // and 612. Without tiles nothing is placed.
    double length = -kTileSpacing;
    for (const auto* tile : tiles_) {
        length += (row ? tile->tileWidth() : tile->tileHeight()) + kTileSpacing;
    }
    double along = ((row ? kCanvasWidth : kCanvasHeight) - length) / 2;
    // `along` stays unrounded and only the position passed to move() is rounded, so rounding
    // errors do not add up along the row. On the other axis each tile is centred by its own size,
    // which lets tiles of different sizes share a middle line.
    for (auto* tile : tiles_) {
        if (row) {
            tile->move(sdk::roundedPoints(along),
                       sdk::roundedPoints((kCanvasHeight - tile->tileHeight()) / 2));
            along += tile->tileWidth() + kTileSpacing;
        } else {
            tile->move(sdk::roundedPoints((kCanvasWidth - tile->tileWidth()) / 2), sdk::roundedPoints(along));
            along += tile->tileHeight() + kTileSpacing;
        }
    }
}

void PresetModeView::sync() {
    PresetLayoutModel* model = model_.get();
    // Runs on every notification, not only when the preview state changes, and passes the current
    // flag and message each time. The closures hold the model rather than this view.
    dialog_->sync(
        model_->previewButtonClicked(), model_->confirmMessage(), [model] { model->confirmApply(); },
        [model] { model->cancelApply(); });
    // A notification that comes before setTiles() finds the list empty and updates only the
    // dialog.
    for (auto* tile : tiles_) {
        tile->refresh();
    }
}

}  // namespace lumora::veyra
