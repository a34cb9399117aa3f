#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "layout/drag_gesture.h"
#include "lumora/contract/observable.h"
#include "model/layout_canvas.h"
#include "model/layout_mode.h"
#include "model/side_placement.h"

namespace lumora::sdk {
class KitButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

// What the temporary tile reports; a missing handler makes its action do nothing.
struct TempTileHandlers {
    std::function<void()> addNewWindow;
    std::function<void(VirtualScreenRatios ratio, std::int64_t baseScreenIndex)> changeRatio;
    std::function<void()> removeSelf;
    std::function<bool(std::int64_t baseScreenIndex, AvailableSides side, std::int64_t w, std::int64_t h)>
        canPlaceRectangle;
    // Cells: the dropped displacement from where the editor put the tile, and its size.
    std::function<bool(std::optional<std::int64_t> excluded, double x, double y, double w, double h)>
        checkOverlap;
    std::function<void(std::int64_t baseScreenIndex, double x, double y)> updatePosition;
    // Why "Add" cannot keep the candidate where it is; none when it can.
    std::function<std::optional<std::string>()> addRefusal;
};

// The proposed new screen on the custom layout canvas: the window with "Remove" and "Add", the bar of
// the six ratios above it (below it on the bottom side), and a drag in whole cells that snaps back
// when the drop overlaps a screen; an arrow key moves it one cell as a drag of one cell and its drop
// do. Its parent is the canvas; the editor places its centre. Main thread only.
class TempCustomSubWindowView : public QWidget {
public:
    static constexpr double kOffset = 5;
    static constexpr double kBarWidth = 360;
    static constexpr double kBarHeight = 32;
    static constexpr double kRatioButtonWidth = 60;

    TempCustomSubWindowView(sdk::ThemeEnvironment& theme, std::int64_t baseScreenIndex, double width,
                            double height, bool isMainScreen, AvailableSides side, CanvasOffset initialOffset,
                            TempTileHandlers handlers, QWidget* parent);

    // Puts the window's centre at `centre` of the parent, with no drag displacement, and asks the
    // fit test again for every ratio.
    void placeAt(QPointF centre);

    std::int64_t baseScreenIndex() const { return baseScreenIndex_; }
    // The base screen's number after the layout renumbered it; the fit test is asked again.
    void setBaseScreenIndex(std::int64_t index);
    double tileWidth() const { return width_; }
    double tileHeight() const { return height_; }
    AvailableSides side() const { return side_; }
    bool isMainScreen() const { return isMainScreen_; }
    VirtualScreenRatios ratio() const { return ratio_; }
    CanvasOffset dragOffset() const { return dragOffset_; }
    QRectF tileRect() const;
    QRectF barRect() const;
    sdk::KitButton* ratioButton(VirtualScreenRatios ratio) const;
    sdk::KitButton* addButton() const { return add_; }
    sdk::KitButton* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseRatio(VirtualScreenRatios ratio);
    void layoutChildren();
    void refreshRatios();
    void drop();

    sdk::ThemeEnvironment& theme_;
    std::int64_t baseScreenIndex_;
    double width_;
    double height_;
    bool isMainScreen_;
    AvailableSides side_;
    CanvasOffset initialOffset_;
    TempTileHandlers handlers_;
    CanvasOffset dragOffset_;
    CanvasOffset lastValidOffset_;
    VirtualScreenRatios ratio_ = VirtualScreenRatios::w16h9;
    QPointF centre_;
    DragGesture gesture_;  // in the parent's points
    std::array<sdk::KitButton*, 6> ratioButtons_{};
    sdk::KitButton* add_ = nullptr;
    sdk::KitButton* remove_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
