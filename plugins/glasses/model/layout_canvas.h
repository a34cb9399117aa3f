#pragma once

#include "model/layout_data.h"

namespace lumora::veyra {

// The custom layout editor's window onto its grid canvas, in points.
inline constexpr double kBaseUnit = 15;  // points per grid cell
inline constexpr double kViewableWidth = 968;
inline constexpr double kViewableHeight = 424;
inline constexpr double kCanvasWidth = 1995;  // 133 cells
inline constexpr double kCanvasHeight = 870;  // 58 cells
inline constexpr double kScrollbarThumbSize = 120;
inline constexpr double kScrollbarThumbHoverThickness = 6;
inline constexpr double kScrollbarThumbNormalThickness = 4;
inline constexpr double kScrollbarBackThickness = 10;
inline constexpr double kHorizontalScrollbarWidth = 959;
inline constexpr double kHorizontalScrollbarTrackWidth = 963;
inline constexpr double kVerticalScrollbarHeight = 415;
inline constexpr double kVerticalScrollbarTrackHeight = 419;
inline constexpr double kScrollbarPadding = 5;

// A displacement in points: width to the right, height downwards.
struct CanvasOffset {
    double width = 0;
    double height = 0;
    friend bool operator==(const CanvasOffset&, const CanvasOffset&) = default;
};

// The pan of the canvas and the two scrollbar thumbs that mirror it: thumb = -pan / maxPan x travel
// on each axis, so moving the canvas right moves the thumb left. Starts centred.
class CanvasPan {
public:
    static constexpr double kMaxPanX = (kCanvasWidth - kViewableWidth) * 0.5;    // 513.5
    static constexpr double kMaxPanY = (kCanvasHeight - kViewableHeight) * 0.5;  // 223
    static constexpr double kThumbTravelH =
        kHorizontalScrollbarWidth * 0.5 - kScrollbarThumbSize * 0.5;  // 419.5
    static constexpr double kThumbTravelV =
        kVerticalScrollbarHeight * 0.5 - kScrollbarThumbSize * 0.5;  // 147.5

    // A canvas drag by its translation from where it began; the end also keeps the result.
    void dragCanvas(CanvasOffset translation);
    void endCanvasDrag(CanvasOffset translation);
    // A thumb drag by its translation along the bar; the end also keeps the result and ends the hover.
    void dragHorizontalThumb(double translation);
    void endHorizontalThumb(double translation);
    void dragVerticalThumb(double translation);
    void endVerticalThumb(double translation);

    void setHorizontalHover(bool hover) { horizontalHover_ = hover; }
    void setVerticalHover(bool hover) { verticalHover_ = hover; }

    CanvasOffset panOffset() const { return pan_; }
    double horizontalThumb() const { return horizontalThumb_; }
    double verticalThumb() const { return verticalThumb_; }
    bool horizontalHover() const { return horizontalHover_; }
    bool verticalHover() const { return verticalHover_; }
    bool horizontalPressed() const { return horizontalPressed_; }
    bool verticalPressed() const { return verticalPressed_; }

private:
    void keep();

    CanvasOffset pan_;
    CanvasOffset lastPan_;
    double horizontalThumb_ = 0;
    double verticalThumb_ = 0;
    double lastHorizontalThumb_ = 0;
    double lastVerticalThumb_ = 0;
    bool horizontalHover_ = false;
    bool verticalHover_ = false;
    bool horizontalPressed_ = false;
    bool verticalPressed_ = false;
};

// Where a screen's tile centre lies from the canvas centre, on which the first screen's centre sits.
CanvasOffset tileOffset(const LayoutData& screen, const LayoutData& first);

// A drag translation in whole cells: halves round away from zero (7.5 -> 15, 7.4 -> 0).
double snapToCell(double translation);

}  // namespace lumora::veyra
