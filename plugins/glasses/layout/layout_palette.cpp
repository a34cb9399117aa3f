/*
 * Holds three constant colour tables and hands out their entries by theme key or by the current
 * look. Both forms of layoutPalette() lead to one key comparison, and the one-role functions read
 * the table it picks at the time of the call, so nothing is cached and a change of look shows at
 * the next call. The functions at the end go further: they flatten translucent fills onto the
 * ground below to learn the colour seen on screen, then check whether a mark or label stands out
 * from it. The file keeps no changing state, so calls need no order.
 */
#include "layout/layout_palette.h"

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/settings_look.h"

namespace lumora::veyra {

namespace {

using sdk::Color;

constexpr Color rgb(int r, int g, int b, double opacity = 1.0) { return Color::rgb(r, g, b, opacity); }
// Color::grey takes a fraction, so a level from 0 to 255 is divided first: grey(77) is about
// 0.302. The result is opaque; a translucent grey has to call Color::grey directly with its
// fraction and opacity.
constexpr Color grey(int level) { return Color::grey(level / 255.0, 1.0); }

constexpr Color kQorRed = rgb(255, 0, 0);
// Mid grey at 0.8 opacity, not white; the three tables share it for disabled capsule text.
constexpr Color kHalfWhite = Color::grey(0.5, 0.8);

// Designated initialisers must follow the order in which LayoutPalette declares its fields. A
// field left out still compiles and takes its default, so a new role needs an entry in each of the
// three tables. The canvas fill is only 0.2 opaque here, so the page ground shows through it.
constexpr LayoutPalette kVelmor{
    .layoutCanvasBackgroundColor = rgb(51, 56, 69, 0.2),
    .scrollbarThumbColor = rgb(167, 168, 172),
    .scrollbarThumbPressedColor = grey(255),
    .scrollbarTrackColor = rgb(51, 56, 69),
    .subWindowBaseFillColor = Color::clear(),
    .subWindowBorderColor = rgb(250, 222, 189),
    .subWindowFillColor = rgb(205, 172, 131, 0.5),
    .subWindowTintColor = rgb(255, 255, 255, 0.1),
    .subWindowAccentColor = rgb(250, 222, 189),
    .subWindowLabelColor = rgb(255, 255, 255),
    .ratioBarFillColor = rgb(35, 39, 47),
    .ratioBarBorderColor = rgb(51, 56, 69),
    .workCanvasBorderColor = rgb(52, 56, 66),
    .workGuideLineColor = rgb(167, 168, 172),
    .capsuleButtonSelectedFillColor = rgb(205, 172, 131),
    .capsuleButtonSelectedTextColor = rgb(15, 15, 16),
    .capsuleButtonTextColor = rgb(235, 235, 235, 0.8),
    .capsuleButtonDisabledTextColor = kHalfWhite,
    .crossIndicatorOuterColor = Color::grey(0, 0.3),
    .crossIndicatorInnerColor = grey(255),
    .addIconRingColor = rgb(10, 11, 14),
    .addIconFillColor = rgb(250, 222, 189),
    .addIconFillDisabledColor = rgb(64, 69, 82),
    .addIconPlusColor = rgb(10, 11, 14),
    .addIconPlusDisabledColor = grey(0),
};

// The add-icon entries are black for the enabled and the disabled state alike, so the isEnabled
// flag of the accessors below changes nothing in this look.
constexpr LayoutPalette kQor{
    .layoutCanvasBackgroundColor = rgb(255, 0, 0, 0.1),
    .scrollbarThumbColor = grey(77),
    .scrollbarThumbPressedColor = grey(77),
    .scrollbarTrackColor = rgb(51, 56, 69),
    .subWindowBaseFillColor = Color::clear(),
    .subWindowBorderColor = kQorRed,
    .subWindowFillColor = rgb(255, 0, 0, 0.1),
    .subWindowTintColor = rgb(255, 0, 0, 0.3),
    .subWindowAccentColor = kQorRed,
    .subWindowLabelColor = kQorRed,
    .ratioBarFillColor = kQorRed,
    .ratioBarBorderColor = kQorRed,
    .workCanvasBorderColor = rgb(255, 0, 0, 0.1),
    .workGuideLineColor = rgb(255, 0, 0, 0.1),
    .capsuleButtonSelectedFillColor = kQorRed,
    .capsuleButtonSelectedTextColor = kQorRed,
    .capsuleButtonTextColor = kQorRed,
    .capsuleButtonDisabledTextColor = kHalfWhite,
    .crossIndicatorOuterColor = Color::black(),
    .crossIndicatorInnerColor = Color::black(),
    .addIconRingColor = Color::black(),
    .addIconFillColor = Color::black(),
    .addIconFillDisabledColor = Color::black(),
    .addIconPlusColor = Color::black(),
    .addIconPlusDisabledColor = Color::black(),
};

// The only table with an opaque canvas and a visible base fill under its tiles; in the other two
// the base fill is clear.
constexpr LayoutPalette kStandard{
    .layoutCanvasBackgroundColor = Color::white(),
    .scrollbarThumbColor = grey(77),
    .scrollbarThumbPressedColor = grey(77),
    .scrollbarTrackColor = grey(204),
    .subWindowBaseFillColor = rgb(0, 108, 225, 0.2),
    .subWindowBorderColor = rgb(152, 202, 255),
    .subWindowFillColor = rgb(0, 108, 225, 0.1),
    .subWindowTintColor = rgb(255, 255, 255, 0.3),
    .subWindowAccentColor = rgb(0, 108, 225),
    .subWindowLabelColor = rgb(0, 0, 0),
    .ratioBarFillColor = rgb(222, 222, 222),
    .ratioBarBorderColor = rgb(129, 129, 129),
    .workCanvasBorderColor = rgb(220, 220, 220),
    .workGuideLineColor = rgb(112, 112, 112),
    .capsuleButtonSelectedFillColor = rgb(0, 108, 225),
    .capsuleButtonSelectedTextColor = grey(255),
    .capsuleButtonTextColor = rgb(69, 69, 69),
    .capsuleButtonDisabledTextColor = kHalfWhite,
    .crossIndicatorOuterColor = Color::grey(0, 0.2),
    .crossIndicatorInnerColor = rgb(255, 255, 255),
    .addIconRingColor = grey(255),
    .addIconFillColor = rgb(0, 108, 225),
    .addIconFillDisabledColor = grey(179),
    .addIconPlusColor = grey(255),
    .addIconPlusDisabledColor = grey(0),
};

}  // namespace

// Compares the whole key exactly, so an empty, unknown or differently cased key ends at kStandard
// and the lookup cannot fail. The reference points to a constant that lasts as long as the
// program, but one kept across a change of look still shows the old table.
const LayoutPalette& layoutPalette(std::string_view themeKey) {
    if (themeKey == sdk::ThemeKey::velmorTheme.key()) {
        return kVelmor;
    }
    if (themeKey == sdk::ThemeKey::qorTheme.key()) {
        return kQor;
    }
    return kStandard;
}

const LayoutPalette& layoutPalette(const sdk::ThemeEnvironment& theme) {
    return layoutPalette(theme.currentTheme().key());
}

// The argument serves twice, as the function's name and as the field read from the table, so both
// must be spelled the same. A new role of this kind needs the field, its three table entries, a
// declaration in the header and a line here.
#define LUMORA_LAYOUT_ROLE(role) \
    sdk::Color role(std::string_view themeKey) { return layoutPalette(themeKey).role; }
// These 18 roles are looked up by key; the remaining seven fields, for the cross indicator and the
// add icon, have accessors that take the environment instead.
LUMORA_LAYOUT_ROLE(layoutCanvasBackgroundColor)
LUMORA_LAYOUT_ROLE(scrollbarThumbColor)
LUMORA_LAYOUT_ROLE(scrollbarThumbPressedColor)
LUMORA_LAYOUT_ROLE(scrollbarTrackColor)
LUMORA_LAYOUT_ROLE(subWindowBaseFillColor)
LUMORA_LAYOUT_ROLE(subWindowBorderColor)
LUMORA_LAYOUT_ROLE(subWindowFillColor)
LUMORA_LAYOUT_ROLE(subWindowTintColor)
LUMORA_LAYOUT_ROLE(subWindowAccentColor)
LUMORA_LAYOUT_ROLE(subWindowLabelColor)
LUMORA_LAYOUT_ROLE(ratioBarFillColor)
LUMORA_LAYOUT_ROLE(ratioBarBorderColor)
LUMORA_LAYOUT_ROLE(workCanvasBorderColor)
LUMORA_LAYOUT_ROLE(workGuideLineColor)
LUMORA_LAYOUT_ROLE(capsuleButtonSelectedFillColor)
LUMORA_LAYOUT_ROLE(capsuleButtonSelectedTextColor)
LUMORA_LAYOUT_ROLE(capsuleButtonTextColor)
LUMORA_LAYOUT_ROLE(capsuleButtonDisabledTextColor)
#undef LUMORA_LAYOUT_ROLE

QColor layoutCanvasGround(const sdk::ThemeEnvironment& theme) {
    // The canvas fill may be translucent, so its own colour says little about what is seen;
    // contrast has to be judged against this flattened one.
    return sdk::composited(sdk::toQColor(layoutPalette(theme).layoutCanvasBackgroundColor),
                           pageBackgroundColor(settingsLook(theme)));
}

sdk::Color readableOnCanvas(const sdk::ThemeEnvironment& theme, const sdk::Color& table) {
    const QColor wanted = sdk::toQColor(table);
    const QColor chosen = readableColor(theme, wanted, layoutCanvasGround(theme));
    // An unchanged colour is returned as the caller's own value, which spares it the trip through
    // QColor and back.
    return chosen == wanted ? table : sdk::fromQColor(chosen);
}

QColor screenTileGround(const sdk::ThemeEnvironment& theme) {
    const LayoutPalette& palette = layoutPalette(theme);
    QColor ground = windowGroundColor(settingsLook(theme));
    // Listed from the bottom up, and the order matters because each layer covers part of the
    // result so far. In the standard table the opaque white canvas hides the window ground; 0.2
    // and then 0.1 of (0, 108, 225) and 0.3 of white bring it to about (205, 226, 249).
    for (const sdk::Color& layer : {palette.layoutCanvasBackgroundColor, palette.subWindowBaseFillColor,
                                    palette.subWindowFillColor, palette.subWindowTintColor}) {
        ground = sdk::composited(sdk::toQColor(layer), ground);
    }
    return ground;
}

QColor readableOnTile(const sdk::ThemeEnvironment& theme, const sdk::Color& table) {
    constexpr double kReadable = 3.0;
    const QColor ground = screenTileGround(theme);
    // A translucent label is first flattened onto the ground, so that the ratio is taken from the
    // colour as seen and the mixing below can ignore opacity.
    const QColor wanted = sdk::composited(sdk::toQColor(table), ground);
    const QColor towards = sdk::moreContrasting(ground, Qt::white, Qt::black);
    QColor chosen = wanted;
    // The ratio is tested before each step, so a label that already stands out is never moved.
    // Each share is measured from `wanted`, not from the last mix, which makes the steps an even 5
    // %: pure red going to white is (1, 0.2, 0.2) after step 4. Step 20 reaches `towards` itself,
    // so the loop ends there whatever the ratio.
    for (int step = 1; step <= 20 && sdk::contrastRatio(chosen, ground) < kReadable; ++step) {
        const double share = step / 20.0;
        chosen = QColor::fromRgbF(wanted.redF() + (towards.redF() - wanted.redF()) * share,
                                  wanted.greenF() + (towards.greenF() - wanted.greenF()) * share,
                                  wanted.blueF() + (towards.blueF() - wanted.blueF()) * share);
    }
    // An unmoved label goes back with the table's own opacity, to be blended when drawn; a moved
    // one is opaque, with the ground already mixed in.
    return chosen == wanted ? sdk::toQColor(table) : chosen;
}

sdk::Color crossIndicatorOuterColor(const sdk::ThemeEnvironment& theme) {
    return layoutPalette(theme).crossIndicatorOuterColor;
}
sdk::Color crossIndicatorInnerColor(const sdk::ThemeEnvironment& theme) {
    return layoutPalette(theme).crossIndicatorInnerColor;
}
sdk::Color addIconRingColor(const sdk::ThemeEnvironment& theme) {
    return layoutPalette(theme).addIconRingColor;
}
sdk::Color addIconFillColor(const sdk::ThemeEnvironment& theme, bool isEnabled) {
    const auto& palette = layoutPalette(theme);
    // Pass the same flag here and to addIconPlusColor(), since the tables pair a fill with a plus
    // for each state: the standard one goes from a white plus on (0, 108, 225) to a black plus on
    // grey 179.
    return isEnabled ? palette.addIconFillColor : palette.addIconFillDisabledColor;
}
sdk::Color addIconPlusColor(const sdk::ThemeEnvironment& theme, bool isEnabled) {
    const auto& palette = layoutPalette(theme);
    return isEnabled ? palette.addIconPlusColor : palette.addIconPlusDisabledColor;
}

}  // namespace lumora::veyra
