#pragma once

// What the tiles of a layout canvas share from the keyboard: they take the focus, the kit's ring goes
// round the tile, assistive technology reads their name (and whether they are selected), and an arrow
// moves a tile one cell as a drag of one cell does.

#include <QPoint>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

void describeTile(QWidget& tile, sdk::ThemeEnvironment& theme, std::function<QRectF()> tileRect,
                  std::function<QString()> name, std::function<std::optional<bool>()> selected = nullptr);

// The cells an arrow key moves a tile by (one across or down); none for any other key.
std::optional<QPoint> arrowCellStep(const QKeyEvent& event);

}  // namespace lumora::veyra
