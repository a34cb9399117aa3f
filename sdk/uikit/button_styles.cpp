/*
 * Turns a button's enabled, pressed and hovered flags into a complete look: size, text colour,
 * background, corners and outline or frame. Each themed style first fills a box with its
 * dimensions, then asks whether the current theme uses the qor look and passes the box to the
 * matching helper. The themed helpers look up colour roles by state and resolve them through the
 * theme, while the qor helpers take colours directly from a set of qor colours. Nothing is kept
 * between calls, so a change of theme or flags shows in the next look that is requested.
 */
#include "lumora/uikit/button_styles.h"

#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

using R = ColorAsset;

// The colour roles of the themed looks, by state.
const StateValues<ColorAsset> kPrimaryText{
    R::primaryButtonForegroundColorNormal, R::primaryButtonForegroundColorHovered,
    R::primaryButtonForegroundColorPressed, R::primaryButtonForegroundColorDisabled};
// Entries stand in the order normal, hovered, pressed, disabled. The order must match in each
// table, since the state alone picks the entry.
const StateValues<ColorAsset> kPrimaryBackground{
    R::primaryButtonBackgroundColorNormal, R::primaryButtonBackgroundColorHovered,
    R::primaryButtonBackgroundColorPressed, R::primaryButtonBackgroundColorDisabled};
const StateValues<ColorAsset> kSecondaryText{
    R::secondaryButtonForegroundColorNormal, R::secondaryButtonForegroundColorHovered,
    R::secondaryButtonForegroundColorPressed, R::secondaryButtonForegroundColorDisabled};
const StateValues<ColorAsset> kSecondaryBackground{
    R::secondaryButtonBackgroundColorNormal, R::secondaryButtonBackgroundColorHovered,
    R::secondaryButtonBackgroundColorPressed, R::secondaryButtonBackgroundColorDisabled};
// The type 2 tables carry a fifth entry for the selected state. The tables above do without it
// because the styles that read them never set the selected flag.
const StateValues<ColorAsset> kType2Text{R::secondary2ButtonTextNormal, R::secondary2ButtonTextHover,
                                         R::secondary2ButtonTextPressed, R::secondary2ButtonTextDisabled,
                                         R::secondary2ButtonTextSelected};
const StateValues<ColorAsset> kType2Background{
    R::secondary2ButtonBackgroundNormal, R::secondary2ButtonBackgroundHover,
    R::secondary2ButtonBackgroundPressed, R::secondary2ButtonBackgroundDisabled,
    R::secondary2ButtonBackgroundSelected};
// The disabled entry is never read: a disabled selectable button has no outline.
const StateValues<ColorAsset> kType2Border{R::secondary2ButtonBorderNormal, R::secondary2ButtonBorderHover,
                                           R::secondary2ButtonBorderPressed, R::secondary2ButtonBorderNormal,
                                           R::secondary2ButtonBorderSelected};

constexpr double kThemedCornerRadius = 18;
constexpr double kQorType2CornerRadius = 4;
// Used where an outline is set but must not show.
const Color kTransparent = Color::white().withOpacity(0);

InteractionFlags flagsOf(const ButtonConfiguration& c) {
    return InteractionFlags{c.isEnabled, c.isPressed, c.isHovered, false};
}

// Asked again on each look, so a style object need not be told when the theme changes.
bool isQor(const ThemeEnvironment& theme) { return kitLook(theme.currentTheme()) == KitLook::qor; }

// Fills in only the dimensions and font size; the other fields keep their defaults until a helper
// sets them.
ButtonLook box(double width, double height, double fontSize) {
    ButtonLook look;
    look.width = width;
    look.height = height;
    look.fontSize = fontSize;
    return look;
}

// Takes the look by value and returns the filled copy, so the caller's box stays as it was.
ButtonLook themedPrimary(ButtonLook look, InteractionState state, const ThemeEnvironment& theme) {
    look.textColor = theme.themedColor(kPrimaryText[state]);
    look.background = theme.themedColor(kPrimaryBackground[state]);
    look.cornerRadius = kThemedCornerRadius;
    return look;
}

// The outline follows the enabled and hover flags only: pressing does not hide it.
ButtonLook themedSecondary(ButtonLook look, const ButtonConfiguration& c, const ThemeEnvironment& theme) {
    const InteractionState state = buttonState(flagsOf(c));
    look.textColor = theme.themedColor(kSecondaryText[state]);
    look.background = theme.themedColor(kSecondaryBackground[state]);
    look.cornerRadius = kThemedCornerRadius;
    // A pressed button that is enabled but not hovered keeps its outline; hovering or disabling
    // makes it transparent.
    look.outline = c.isEnabled && !c.isHovered ? theme.themedColor(R::brandPrimary) : kTransparent;
    return look;
}

// Qor text depends on the enabled flag alone, so hovering and pressing keep the normal colour. An
// empty colour is passed on as empty.
std::optional<Color> qorText(const ButtonConfiguration& c, const std::optional<Color>& normal,
                             const std::optional<Color>& disabled) {
    return c.isEnabled ? normal : disabled;
}

Gradient qorPrimaryGradient(InteractionState state, const QorButtonColors& q) {
    switch (state) {
        case InteractionState::hovered:
            return Gradient{{q.qorBlueHover, q.qorBlackHalfOpacity}};
        case InteractionState::disabled:
            return Gradient{{q.qorBlackHalfOpacity, Color::black()}};
        // Pressed shares the normal gradient. In the primary look a press therefore shows through
        // the frame and the corner marks, not the background.
        default:
            return Gradient{{q.qorGray, q.qorBlackHalfOpacity}};
    }
}

// Shared by the primary look, which uses the entry as its frame, and by the type 2 look, which
// uses it as its outline. A change here alters both.
StateValues<Color> qorPrimaryBorders(const QorButtonColors& q) {
    return {q.qorPrimaryBorderNormal, q.qorPrimaryBorderHover, q.qorPrimaryBorderPressed,
            q.qorPrimaryBorderDisabled};
}

ButtonLook qorPrimary(ButtonLook look, const ButtonConfiguration& c, const QorButtonColors& q) {
    const InteractionState state = buttonState(flagsOf(c));
    look.textColor = qorText(c, q.qorPrimaryForegroundNormal, q.qorPrimaryForegroundDisabled);
    look.background = qorPrimaryGradient(state, q);
    // Frame and corner marks are chosen by the same state, so they change together.
    look.frame = qorPrimaryBorders(q)[state];
    look.cornerMarks =
        StateValues<Color>{q.qorPrimaryCornerStrokeNormal, q.qorPrimaryCornerStrokeHover,
                           q.qorPrimaryCornerStrokePressed, q.qorPrimaryCornerStrokeDisabled}[state];
    return look;
}

ButtonLook qorSecondary(ButtonLook look, const ButtonConfiguration& c, const QorButtonColors& q) {
    const InteractionState state = buttonState(flagsOf(c));
    look.textColor = qorText(c, q.qorSecondaryForegroundNormal, q.qorSecondaryForegroundDisabled);
    const StateValues<std::optional<Color>> backgrounds{
        q.qorSecondaryBackgroundNormal, q.qorSecondaryBackgroundHover, q.qorSecondaryBackgroundPressed,
        q.qorSecondaryBackgroundDisabled};
    // Qor secondary backgrounds are optional per state. An empty entry leaves the background that
    // came in with the look instead of overwriting it.
    if (const auto& background = backgrounds[state]) {
        look.background = *background;
    }
    look.frame = StateValues<Color>{q.qorSecondaryBorderNormal, q.qorSecondaryBorderHover,
                                    q.qorSecondaryBorderPressed, q.qorSecondaryBorderDisabled}[state];
    look.cornerMarks =
        StateValues<Color>{q.qorSecondaryCornerStrokeNormal, q.qorSecondaryCornerStrokeHover,
                           q.qorSecondaryCornerStrokePressed, q.qorSecondaryCornerStrokeDisabled}[state];
    return look;
}

}  // namespace

ButtonLook PrimaryButtonStyle::look(const ButtonConfiguration& c, const ThemeEnvironment& theme) const {
    ButtonLook base = box(width, height, fontSize);
    // The qor colours are the defaults of a freshly made set; the dialog style passes its own set
    // instead.
    return isQor(theme) ? qorPrimary(base, c, QorButtonColors{})
                        : themedPrimary(base, buttonState(flagsOf(c)), theme);
}

// The theme is not consulted, so this button looks the same in each one. Disabling it clears the
// visible flag rather than changing its colours.
ButtonLook PrimaryButton::look(const ButtonConfiguration& c, const ThemeEnvironment&) const {
    ButtonLook look = box(96, 24, 12);
    look.padding = 10;
    look.visible = c.isEnabled;
    look.background = Color::rgb(236, 236, 236);  // the window's default background
    look.cornerRadius = 13;
    look.outline = Color::rgb(255, 59, 48);  // the platform's standard red
    return look;
}

ButtonLook SecondaryButtonStyle::look(const ButtonConfiguration& c, const ThemeEnvironment& theme) const {
    ButtonLook base = box(width, height, fontSize);
    return isQor(theme) ? qorSecondary(base, c, QorButtonColors{}) : themedSecondary(base, c, theme);
}

ButtonLook SecondaryButtonStyleType2::look(const ButtonConfiguration& c,
                                           const ThemeEnvironment& theme) const {
    ButtonLook look = box(width, height, fontSize);
    // The qor branch returns before the selection is read, so it shows the same look whether or
    // not the button is selected. It uses the primary gradient and borders with an outline and
    // small corners in place of a frame and corner marks.
    if (isQor(theme)) {
        const QorButtonColors q;
        const InteractionState state = buttonState(flagsOf(c));
        look.textColor = qorText(c, q.qorPrimaryForegroundNormal, q.qorPrimaryForegroundDisabled);
        look.background = qorPrimaryGradient(state, q);
        look.cornerRadius = kQorType2CornerRadius;
        look.outline = qorPrimaryBorders(q)[state];
        return look;
    }
    InteractionFlags flags = flagsOf(c);
    // A selection that was never set counts as not selected.
    flags.selected = isSelected.value_or(false);
    const InteractionState state = selectedLastState(flags);
    look.textColor = theme.themedColor(kType2Text[state]);
    look.background = theme.themedColor(kType2Background[state]);
    look.cornerRadius = kThemedCornerRadius;
    // The test for disabled must stay in front of the lookup: the table repeats the normal border
    // in its disabled place, so without the test a disabled button would get the normal outline.
    look.outline =
        state == InteractionState::disabled ? kTransparent : theme.themedColor(kType2Border[state]);
    return look;
}

ButtonLook DialogButtonStyle::look(const ButtonConfiguration& c, const ThemeEnvironment& theme) const {
    ButtonLook base = box(width, height, 16);
    // The dialog type chooses between the primary and secondary helpers, and the theme then
    // chooses between the qor and themed version of each. Only the font size is fixed here.
    if (type == DialogButtonType::primary) {
        return isQor(theme) ? qorPrimary(base, c, qor) : themedPrimary(base, buttonState(flagsOf(c)), theme);
    }
    return isQor(theme) ? qorSecondary(base, c, qor) : themedSecondary(base, c, theme);
}

}  // namespace lumora::sdk
