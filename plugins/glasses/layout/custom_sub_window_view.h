#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "layout/drag_gesture.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "lumora/uikit/binding.h"
#include "model/layout_canvas.h"
#include "model/side_placement.h"

namespace lumora::sdk {
class ThemeEnvironment;
class SwitchButton;
}  // namespace lumora::sdk

namespace lumora::veyra {

class AddSubViewIconButton;
class VeyraIPC;

// What a tile reports to its editor; a missing handler makes its action do nothing.
struct TileHandlers {
    std::function<void(AvailableSides side, std::int64_t width, std::int64_t height,
                       std::int64_t screenIndex)>
        addNewWindow;
    std::function<void(std::int64_t screenIndex)> removeSelf;
    std::function<std::vector<AvailableSides>(std::int64_t screenIndex)> checkAvailableSides;
    // Cells: the dropped displacement from the canvas centre and the tile's size.
    std::function<bool(std::optional<std::int64_t> excluded, double x, double y, double w, double h)>
        checkOverlap;
    std::function<void(std::int64_t screenIndex, double x, double y)> updatePosition;
    std::function<void(const std::string& line)> console;
};

// One screen of a custom layout on the editor's canvas: its number, a click to select, a drag in
// whole cells with a snap back when the drop overlaps, add buttons on the free sides and a delete
// button while selected, and on the physical screen's tile the switch that hides it on the glasses.
// The widget is larger than the tile by kMargin on each side, so that the add buttons fit; presses
// outside the tile go to the canvas. Its parent is the canvas, whose centre is the tile's origin.
// From the keyboard: Space or Enter selects it as a click does, an arrow moves it one cell as a drag
// of one cell and its drop do. Main thread only.
class CustomSubWindowView : public QWidget {
public:
    static constexpr double kOffset = 5;      // inset of the fill layers
    static constexpr double kBaseRatio = 15;  // points per cell
    static constexpr int kMargin = 14;

    CustomSubWindowView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle, VeyraIPC* channel,
                        std::int64_t screenIndex, double width, double height, bool isMainScreen,
                        sdk::Binding<bool> isMainScreenVisible, sdk::Binding<bool> isClicked,
                        CanvasOffset initialOffset, TileHandlers handlers, QWidget* parent);

    // The editor's current record of the screen; a tile in the middle of a drag keeps its place.
    void sync(std::int64_t screenIndex, double width, double height, CanvasOffset offset);

    std::int64_t screenIndex() const { return screenIndex_; }
    double tileWidth() const { return width_; }
    double tileHeight() const { return height_; }
    bool isMainScreen() const { return isMainScreen_; }
    bool isClicked() const { return isClicked_.get(); }
    CanvasOffset dragOffset() const { return dragOffset_; }
    CanvasOffset lastValidOffset() const { return lastValidOffset_; }
    const std::vector<AvailableSides>& availableSides() const { return availableSides_; }
    // The tile's rectangle in the widget.
    QRectF tileRect() const;
    // Buttons in the order right, left, top, bottom; visible only while selected.
    AddSubViewIconButton* addButton(AvailableSides side) const;
    QWidget* deleteButton() const { return deleteButton_; }
    sdk::SwitchButton* visibilitySwitch() const { return switch_; }

    // Follows the selection and the look after a change of either.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void click();
    // One cell in each direction given, dropped there.
    void moveByCells(int across, int down);
    void drop();
    void addPressed(AvailableSides side);
    void toggleVisibility();
    void writeConsole(const std::string& line) const;

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    VeyraIPC* channel_;
    std::int64_t screenIndex_;
    double width_;
    double height_;
    bool isMainScreen_;
    sdk::Binding<bool> isMainScreenVisible_;
    sdk::Binding<bool> isClicked_;
    TileHandlers handlers_;
    std::vector<AvailableSides> availableSides_;
    CanvasOffset dragOffset_;
    CanvasOffset lastValidOffset_;
    DragGesture gesture_;  // in the parent's points
    std::array<AddSubViewIconButton*, 4> addButtons_{};
    QWidget* deleteButton_ = nullptr;
    sdk::SwitchButton* switch_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
