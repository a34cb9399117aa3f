/*
 * Builds the game editor's canvas around one shared model and mirrors that model in its widgets. A
 * click on the virtual screen's tile or on a ratio capsule only calls the model. sync() then
 * copies the model's width, selection and ratio into the tile, the capsules and the selector, and
 * places the selector relative to the tile.
 */
#include "layout/game_mode_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "layout/capsule_button_style.h"
#include "layout/layout_palette.h"
#include "layout/pointing_hand_hover.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

namespace {

// The capsules from left to right. The constructor and sync() both index this by the position in
// ratioButtons_, so the two must keep the same length and order.
constexpr VirtualScreenRatios kOffered[] = {VirtualScreenRatios::w16h9, VirtualScreenRatios::w32h9,
                                            VirtualScreenRatios::w48h9};

// The selector's rounded plate under its three capsules.
class RatioSelector : public QWidget {
public:
    RatioSelector(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setFixedSize(GameModeView::kSelectorWidth, GameModeView::kSelectorHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::string& key = theme_.currentTheme().key();
        // The inset of 1 leaves room inside the widget for the outer half of the 2-wide pen. The
        // fill is painted after the outline, over the half that lies inside the path.
        const QPainterPath plate = sdk::roundedRectPath(QRectF(rect()).adjusted(1, 1, -1, -1), 16);
        sdk::strokePath(painter, plate, QPen(sdk::toQColor(ratioBarBorderColor(key)), 2));
        painter.fillPath(plate, sdk::toQColor(ratioBarFillColor(key)));
    }

private:
    sdk::ThemeEnvironment& theme_;
};

}  // namespace

GamingSubWindowView::GamingSubWindowView(sdk::ThemeEnvironment& theme, double width, double height,
                                         std::int64_t screenIndex, bool isMainScreen,
                                         sdk::Binding<bool> isMainScreenVisible,
                                         std::function<void()> toggleVisibility,
                                         std::function<void()> clicked, QWidget* parent)
    : BasicSubWindowView(theme, screenIndex, width, height, kOffset, false, isMainScreen, false,
                         std::move(isMainScreenVisible), std::move(toggleVisibility), parent),
      clicked_(std::move(clicked)) {
    // The main screen's tile ignores clicks, so it gets no hand cursor, no keyboard focus and no
    // description as a control.
    if (!isMainScreen) {
        new PointingHandHover(this);
        setFocusPolicy(Qt::StrongFocus);
        sdk::ControlDescription description;
        // The name and the checked state are read when asked for, so they follow later changes of
        // the number and the selection.
        description.name = [this] { return QString("Screen %1").arg(this->screenIndex()); };
        description.checked = [this] { return std::optional(this->isSelected()); };
        sdk::describeControl(*this, std::move(description));
    }
}

void GamingSubWindowView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Runs the same handler as a click. Other keys, and every key on the main screen's tile, go on
    // to the basic tile.
    if (!isMainScreen() && clicked_ &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        clicked_();
        return;
    }
    BasicSubWindowView::keyPressEvent(event);
}

void GamingSubWindowView::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts on the release and only inside the tile, so a press can be cancelled by
    // moving off before letting go. An ignored event goes on to the parent widget.
    if (event->button() != Qt::LeftButton || isMainScreen() ||
        !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    if (clicked_) clicked_();
}

GameModeView::GameModeView(sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue,
                           std::shared_ptr<GameLayoutModel> model, QWidget* parent)
    : PresetModeView(theme, queue, std::shared_ptr<PresetLayoutModel>(model, &model->editor()), false,
                     Qt::Vertical, parent),
      game_(std::move(model)) {
    GameLayoutModel* game = game_.get();
    virtualTile_ = new GamingSubWindowView(
        theme, game_->virtualTileWidth(), GameLayoutModel::kTileHeight, 2, false,
        sdk::Binding<bool>::constant(false), nullptr, [game] { game->clickVirtualTile(); }, canvas());
    mainTile_ = new GamingSubWindowView(
        theme, 240, GameLayoutModel::kTileHeight, 1, true,
        sdk::Binding<bool>([game] { return game->editor().isMainScreenVisible(); }, [](bool) {}),
        [game] { game->editor().toggleMainScreenVisible(); }, nullptr, canvas());
    setTiles({virtualTile_, mainTile_});

    selector_ = new RatioSelector(theme, canvas());
    for (std::size_t i = 0; i < ratioButtons_.size(); ++i) {
        const VirtualScreenRatios ratio = kOffered[i];
        auto* button = new sdk::KitButton(
            theme, QString::fromLatin1(ratioInfo(ratio).label),
            std::make_unique<CapsuleButtonStyle>(kCapsuleWidth, kSelectorHeight, false), selector_);
        // Three capsules of 72 at x = 0, 72 and 144 fill the selector's width of 216 exactly.
        button->move(static_cast<int>(i) * kCapsuleWidth, 0);
        connect(button, &QAbstractButton::clicked, this, [game, ratio] { game->chooseRatio(ratio); });
        ratioButtons_[i] = button;
    }
    // Comes last because it uses the tiles, the selector and the buttons. A call made in the base
    // constructor would not reach this override.
    sync();
}

void GameModeView::sync() {
    PresetModeView::sync();
    virtualTile_->setTileSize(game_->virtualTileWidth(), GameLayoutModel::kTileHeight);
    virtualTile_->setSelected(game_->virtualTileSelected());
    // The tile's width may just have changed, so the tiles are placed again before the selector
    // takes its position from the tile's geometry.
    placeTiles();
    for (std::size_t i = 0; i < ratioButtons_.size(); ++i) {
        const bool selected = game_->ratio() == rawValue(kOffered[i]);
        ratioButtons_[i]->setButtonStyle(
            std::make_unique<CapsuleButtonStyle>(kCapsuleWidth, kSelectorHeight, selected));
    }
    const QPointF centre = QRectF(virtualTile_->geometry()).center();
    // Centres the selector 100 points above the tile's centre. With a tile centred at (484, 200),
    // its left edge is 484 - 108 = 376 and its top is 200 - 100 - 16 = 84.
    selector_->move(static_cast<int>(std::lround(centre.x() - kSelectorWidth / 2.0)),
                    static_cast<int>(std::lround(centre.y() - 100 - kSelectorHeight / 2.0)));
    selector_->setVisible(game_->virtualTileSelected());
    // The selector and the tiles are siblings on the canvas, so it is raised to stay on top where
    // they overlap.
    selector_->raise();
}

}  // namespace lumora::veyra
