#pragma once

#include <QColor>
#include <string_view>

#include "lumora/uikit/color.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

// The colours of the layout editors' drawing pieces in one look. Three tables exist: Velmor, Qor and
// the one every other key takes.
struct LayoutPalette {
    sdk::Color layoutCanvasBackgroundColor;
    sdk::Color scrollbarThumbColor;
    sdk::Color scrollbarThumbPressedColor;
    sdk::Color scrollbarTrackColor;
    sdk::Color subWindowBaseFillColor;
    sdk::Color subWindowBorderColor;
    sdk::Color subWindowFillColor;
    sdk::Color subWindowTintColor;
    sdk::Color subWindowAccentColor;
    sdk::Color subWindowLabelColor;
    sdk::Color ratioBarFillColor;
    sdk::Color ratioBarBorderColor;
    sdk::Color workCanvasBorderColor;
    sdk::Color workGuideLineColor;
    sdk::Color capsuleButtonSelectedFillColor;
    sdk::Color capsuleButtonSelectedTextColor;
    sdk::Color capsuleButtonTextColor;
    sdk::Color capsuleButtonDisabledTextColor;
    sdk::Color crossIndicatorOuterColor;
    sdk::Color crossIndicatorInnerColor;
    sdk::Color addIconRingColor;
    sdk::Color addIconFillColor;
    sdk::Color addIconFillDisabledColor;
    sdk::Color addIconPlusColor;
    sdk::Color addIconPlusDisabledColor;
};

// The table of a theme key: "velmorTheme" first, then "qorTheme", else the standard one.
const LayoutPalette& layoutPalette(std::string_view themeKey);
// The table of the environment's current look.
const LayoutPalette& layoutPalette(const sdk::ThemeEnvironment& theme);

// One function per role, as the views name them.
sdk::Color layoutCanvasBackgroundColor(std::string_view themeKey);
sdk::Color scrollbarThumbColor(std::string_view themeKey);
sdk::Color scrollbarThumbPressedColor(std::string_view themeKey);
sdk::Color scrollbarTrackColor(std::string_view themeKey);
sdk::Color subWindowBaseFillColor(std::string_view themeKey);
sdk::Color subWindowBorderColor(std::string_view themeKey);
sdk::Color subWindowFillColor(std::string_view themeKey);
sdk::Color subWindowTintColor(std::string_view themeKey);
sdk::Color subWindowAccentColor(std::string_view themeKey);
sdk::Color subWindowLabelColor(std::string_view themeKey);
sdk::Color ratioBarFillColor(std::string_view themeKey);
sdk::Color ratioBarBorderColor(std::string_view themeKey);
sdk::Color workCanvasBorderColor(std::string_view themeKey);
sdk::Color workGuideLineColor(std::string_view themeKey);
sdk::Color capsuleButtonSelectedFillColor(std::string_view themeKey);
sdk::Color capsuleButtonSelectedTextColor(std::string_view themeKey);
sdk::Color capsuleButtonTextColor(std::string_view themeKey);
sdk::Color capsuleButtonDisabledTextColor(std::string_view themeKey);

// The editors' canvas as it shows in the window: its fill over the look's page ground.
QColor layoutCanvasGround(const sdk::ThemeEnvironment& theme);
// A mark of the editors meant to be `table` over the canvas: the table's colour where it stands out
// from the canvas by 3:1, else the look's readable text colour (Qor draws some marks in black).
sdk::Color readableOnCanvas(const sdk::ThemeEnvironment& theme, const sdk::Color& table);
// The lightest ground under a screen tile's number and caption: its sheen over its fills over the
// canvas, as the window shows them.
QColor screenTileGround(const sdk::ThemeEnvironment& theme);
// A tile's label meant to be `table`: the table's colour where it stands out from the tile's ground
// by 3:1, else that colour moved towards white (on a dark ground) or black until it does, so that
// Qor's red stays red.
QColor readableOnTile(const sdk::ThemeEnvironment& theme, const sdk::Color& table);

sdk::Color crossIndicatorOuterColor(const sdk::ThemeEnvironment& theme);
sdk::Color crossIndicatorInnerColor(const sdk::ThemeEnvironment& theme);
sdk::Color addIconRingColor(const sdk::ThemeEnvironment& theme);
sdk::Color addIconFillColor(const sdk::ThemeEnvironment& theme, bool isEnabled);
sdk::Color addIconPlusColor(const sdk::ThemeEnvironment& theme, bool isEnabled);

}  // namespace lumora::veyra
