/*
 * Keeps the canvas pan and its two scrollbar thumbs in step, and converts between grid cells and
 * points for the tiles. Each drag works from the position kept at the end of the previous one, and
 * whichever side is dragged, the other is derived from it. The end calls repeat the drag with the
 * final translation and then keep the result as the next starting point.
 */
#include "model/layout_canvas.h"

#include <algorithm>
#include <cmath>

namespace lumora::veyra {

void CanvasPan::dragCanvas(CanvasOffset translation) {
    // The translation is the total since the drag began, so it is added to the kept pan, not to
    // the current one. From the centre, 100 to the right gives pan 100 and a horizontal thumb of
    // about -81.7.
    pan_ = {std::clamp(lastPan_.width + translation.width, -kMaxPanX, kMaxPanX),
            std::clamp(lastPan_.height + translation.height, -kMaxPanY, kMaxPanY)};
    horizontalThumb_ = -pan_.width / kMaxPanX * kThumbTravelH;
    verticalThumb_ = -pan_.height / kMaxPanY * kThumbTravelV;
}

void CanvasPan::endCanvasDrag(CanvasOffset translation) {
    dragCanvas(translation);
    keep();
}

void CanvasPan::dragHorizontalThumb(double translation) {
    horizontalThumb_ = std::clamp(lastHorizontalThumb_ + translation, -kThumbTravelH, kThumbTravelH);
    // The inverse of the formula in dragCanvas(): a thumb at its far right, 419.5, puts the pan at
    // -513.5.
    pan_.width = -horizontalThumb_ / kThumbTravelH * kMaxPanX;
    horizontalHover_ = true;
    horizontalPressed_ = true;
}

void CanvasPan::endHorizontalThumb(double translation) {
    // Must come before the flags are cleared, because the drag sets both of them to true.
    dragHorizontalThumb(translation);
    horizontalHover_ = false;
    horizontalPressed_ = false;
    keep();
}

void CanvasPan::dragVerticalThumb(double translation) {
    verticalThumb_ = std::clamp(lastVerticalThumb_ + translation, -kThumbTravelV, kThumbTravelV);
    pan_.height = -verticalThumb_ / kThumbTravelV * kMaxPanY;
    verticalHover_ = true;
    verticalPressed_ = true;
}

void CanvasPan::endVerticalThumb(double translation) {
    dragVerticalThumb(translation);
    verticalHover_ = false;
    verticalPressed_ = false;
    keep();
}

void CanvasPan::keep() {
    // Both thumbs and the pan, so a canvas drag after a thumb drag goes on from where the thumb left it.
    lastPan_ = pan_;
    lastHorizontalThumb_ = horizontalThumb_;
    lastVerticalThumb_ = verticalThumb_;
}

// Halves are kept, so sides of odd length centre correctly: a 16 x 9 screen at (42, 23) against a
// first screen of 16 x 10 at (59, 23) gives (-255, -7.5).
CanvasOffset tileOffset(const LayoutData& screen, const LayoutData& first) {
    const auto centre = [](const LayoutData& s) {
        return CanvasOffset{static_cast<double>(s.X) + static_cast<double>(s.Width) * 0.5,
                            static_cast<double>(s.Y) + static_cast<double>(s.Height) * 0.5};
    };
    const CanvasOffset a = centre(screen);
    const CanvasOffset b = centre(first);
    return {(a.width - b.width) * kBaseUnit, (a.height - b.height) * kBaseUnit};
}

double snapToCell(double translation) { return kBaseUnit * std::round(translation / kBaseUnit); }

}  // namespace lumora::veyra
