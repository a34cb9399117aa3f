/*
 * Gives a tile widget its keyboard side. describeTile sets the focus policy, ring shape and spoken
 * description, while arrowCellStep only reads a key event and leaves the move to its caller.
 */
#include "layout/tile_keys.h"

#include <QKeyEvent>
#include <QWidget>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"

namespace lumora::veyra {

namespace {
// The corners of a tile's picture.
constexpr double kTileCornerRadius = 4;
}  // namespace

void describeTile(QWidget& tile, sdk::ThemeEnvironment& theme, std::function<QRectF()> tileRect,
                  std::function<QString()> name, std::function<std::optional<bool>()> selected) {
    tile.setFocusPolicy(Qt::StrongFocus);
    // The rectangle comes as a function, so the shape is computed whenever it is asked for and
    // follows a tile that has moved or changed size since this call.
    sdk::setFocusRingShape(
        tile,
        [rect = std::move(tileRect)] {
            return sdk::FocusRingShape{rect(), kTileCornerRadius};
        },
        &theme);
    sdk::ControlDescription description;
    description.name = std::move(name);
    description.checked = std::move(selected);
    sdk::describeControl(tile, std::move(description));
}

std::optional<QPoint> arrowCellStep(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Left:
            return QPoint(-1, 0);
        case Qt::Key_Right:
            return QPoint(1, 0);
        case Qt::Key_Up:
            // Rows count downwards, so up is minus one.
            return QPoint(0, -1);
        case Qt::Key_Down:
            return QPoint(0, 1);
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace lumora::veyra
