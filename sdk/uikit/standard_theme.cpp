/*
 * Supplies the colours and gradients of the standard theme from two constant tables. An entry
 * carries no role name in its data, so its position alone ties it to a ColorAsset or
 * GradientAsset; the numbers beside the entries are comments that the compiler does not check. A
 * new role must be inserted at the same place as in its enumeration, or the entries after it shift
 * to the wrong roles. std::array rejects too many entries, but quietly fills up missing ones at
 * the end with default values. Some entries are literal colours, others name a colour by path
 * through app().
 */
#include "theme_table_data.h"

namespace lumora::sdk {

namespace {

using namespace theme_data;

// The standard look: white pages, black text, blue accents and a blue sidebar.
constexpr std::array<ColorSpec, kColorAssetCount> kStandardColors = {{
    hex("#006CE1"),                             // 0 brandPrimary
    hex("#0051A8"),                             // 1 brandSecondary
    hex("#003A7A"),                             // 2 brandTertiary
    hex("#B3B3B3"),                             // 3 brandDisablePrimary
    hex("#23272F"),                             // 4 brandDisableSenondary
    hex("#000000"),                             // 5 basicPrimary
    hex("#000000", 0.25),                       // 6 basicPrimary25
    hex("#000000", 0.5),                        // 7 basicPrimary50
    hex("#000000", 0.75),                       // 8 basicPrimary75
    hex("#000000"),                             // 9 basicPrimary100
    hex("#FFFFFF"),                             // 10 basicSecondary
    hex("#FFFFFF", 0.25),                       // 11 basicSecondary25
    hex("#FFFFFF", 0.5),                        // 12 basicSecondary50
    hex("#FFFFFF", 0.75),                       // 13 basicSecondary75
    hex("#FFFFFF"),                             // 14 basicSecondary100
    hex("#D9D9D9"),                             // 15 divider
    hex("#111112"),                             // 16 appBackground
    hex("#F2F2F2"),                             // 17 headerBackground
    hex("#CDAC83", 0.2),                        // 18 transparnecyPrimary
    hex("#E5484D", 0.2),                        // 19 transparencyError
    hex("#000000", 0.1),                        // 20 transparency1
    hex("#000000", 0.2),                        // 21 transparency2
    hex("#000000", 0.3),                        // 22 transparency3
    hex("#000000", 0.4),                        // 23 transparency4
    hex("#000000", 0.5),                        // 24 transparency5
    hex("#000000", 0.6),                        // 25 transparency6
    hex("#000000", 0.7),                        // 26 transparency7
    hex("#000000", 0.8),                        // 27 transparency8
    hex("#000000", 0.9),                        // 28 transparency9
    hex("#E8F7EE"),                             // 29 toastSuccessFill
    hex("#2EA664"),                             // 30 toastSuccessStoke
    hex("#2EA664"),                             // 31 toastSuccessIcon
    hex("#E5484D"),                             // 32 error
    hex("#000000"),                             // 33 textPrimaryColor
    hex("#707070"),                             // 34 textSecondaryColor
    kTitle,                                     // 35 backgroundColor
    kTitle,                                     // 36 titleBarBackgroundColor
    kTitle,                                     // 37 borderColor
    kTitle,                                     // 38 primaryButtonBorderDefault
    kTitle,                                     // 39 primaryButtonBorderHover
    kTitle,                                     // 40 primaryButtonBorderPressed
    kTitle,                                     // 41 primaryButtonBorderDisabled
    kTitle,                                     // 42 primaryButtonTextDefault
    kTitle,                                     // 43 primaryButtonTextHover
    kTitle,                                     // 44 primaryButtonTextPressed
    kTitle,                                     // 45 primaryButtonTextDisabled
    rgba(255, 255, 255, 0.25),                  // 46 sidebarDivider
    kClear,                                     // 47 sidebarIndicatorColorDefault
    hex("#FFFFFF"),                             // 48 sidebarIndicatorColorSelected
    rgba(255, 255, 255, 0.5),                   // 49 sidebarIndicatorColorHovered
    hex("#FFFFFF"),                             // 50 sidebarIndicatorColorPressed
    kClear,                                     // 51 sidebarIndicatorColorDisabled
    hex("#FFFFFF"),                             // 52 sidebarForegroundColorDefault
    hex("#FFFFFF"),                             // 53 sidebarForegroundColorSelected
    hex("#FFFFFF"),                             // 54 sidebarForegroundColorHovered
    hex("#FFFFFF"),                             // 55 sidebarForegroundColorPressed
    rgba(255, 255, 255, 0.4),                   // 56 sidebarForegroundColorDisabled
    rgb(255, 255, 255),                         // 57 sidebarFixedForegroundColorDefault
    rgb(205, 172, 131),                         // 58 sidebarFixedForegroundColorSelected
    rgb(250, 222, 189),                         // 59 sidebarFixedForegroundColorHovered
    rgb(205, 172, 131),                         // 60 sidebarFixedForegroundColorPressed
    rgba(255, 255, 255, 0.4),                   // 61 sidebarFixedForegroundColorDisabled
    kClear,                                     // 62 sidebarFixedIconBackgroundColorDefault
    rgba(255, 255, 255, 0.15),                  // 63 sidebarFixedIconBackgroundColorSelected
    rgba(255, 255, 255, 0.1),                   // 64 sidebarFixedIconBackgroundColorHovered
    rgba(255, 255, 255, 0.25),                  // 65 sidebarFixedIconBackgroundColorPressed
    kClear,                                     // 66 sidebarFixedIconBackgroundColorDisabled
    hex("#D9D9D9"),                             // 67 pageSectionDivider
    app("Colors/Velmor/Brand/primary"),         // 68 buttonBackgroundColorNormal
    app("Colors/Velmor/Brand/secondary"),       // 69 buttonBackgroundColorHovered
    app("Colors/Velmor/Brand/tertiary"),        // 70 buttonBackgroundColorPressed
    app("Colors/Velmor/Brand/disablePrimary"),  // 71 buttonBackgroundColorDisabled
    app("Colors/Velmor/Text/secondary100"),     // 72 buttonForegroundColorNormal
    hex("#006CE1"),                             // 73 primaryButtonBackgroundColorNormal
    hex("#248DFF"),                             // 74 primaryButtonBackgroundColorHovered
    hex("#0051A8"),                             // 75 primaryButtonBackgroundColorPressed
    hex("#B3B3B3"),                             // 76 primaryButtonBackgroundColorDisabled
    kWhite,                                     // 77 primaryButtonForegroundColorNormal
    kWhite,                                     // 78 primaryButtonForegroundColorHovered
    kWhite,                                     // 79 primaryButtonForegroundColorPressed
    hex("#FFFFFF"),                             // 80 primaryButtonForegroundColorDisabled
    hex("#006CE1"),                             // 81 primaryButtonBorderColorNormal
    hex("#248DFF"),                             // 82 primaryButtonBorderColorHovered
    hex("#0051A8"),                             // 83 primaryButtonBorderColorPressed
    hex("#B3B3B3"),                             // 84 primaryButtonBorderColorDisabled
    kWhite,                                     // 85 secondaryButtonBackgroundColorNormal
    hex("#E6F0FC"),                             // 86 secondaryButtonBackgroundColorHovered
    hex("#CCE1F9"),                             // 87 secondaryButtonBackgroundColorPressed
    hex("#F2F2F2"),                             // 88 secondaryButtonBackgroundColorDisabled
    hex("#006CE1"),                             // 89 secondaryButtonForegroundColorNormal
    hex("#0051A8"),                             // 90 secondaryButtonForegroundColorHovered
    hex("#003A7A"),                             // 91 secondaryButtonForegroundColorPressed
    hex("#B3B3B3"),                             // 92 secondaryButtonForegroundColorDisabled
    hex("#006CE1"),                             // 93 secondaryButtonBorderColorNormal
    hex("#0051A8"),                             // 94 secondaryButtonBorderColorHovered
    hex("#003A7A"),                             // 95 secondaryButtonBorderColorPressed
    hex("#B3B3B3"),                             // 96 secondaryButtonBorderColorDisabled
    hex("#000000"),                             // 97 secondary2ButtonTextNormal
    hex("#006CE1"),                             // 98 secondary2ButtonTextHover
    hex("#003A7A"),                             // 99 secondary2ButtonTextPressed
    hex("#B3B3B3"),                             // 100 secondary2ButtonTextDisabled
    hex("#FFFFFF"),                             // 101 secondary2ButtonTextSelected
    hex("#818181"),                             // 102 secondary2ButtonBorderNormal
    hex("#006CE1"),                             // 103 secondary2ButtonBorderHover
    hex("#003A7A"),                             // 104 secondary2ButtonBorderPressed
    hex("#B3B3B3"),                             // 105 secondary2ButtonBorderDisabled
    hex("#006CE1"),                             // 106 secondary2ButtonBorderSelected
    hex("#FFFFFF"),                             // 107 secondary2ButtonBackgroundNormal
    hex("#E6F0FC"),                             // 108 secondary2ButtonBackgroundHover
    hex("#CCE1F9"),                             // 109 secondary2ButtonBackgroundPressed
    hex("#F2F2F2"),                             // 110 secondary2ButtonBackgroundDisabled
    hex("#006CE1"),                             // 111 secondary2ButtonBackgroundSelected
    hex("#000000"),                             // 112 switchButtonTextColor
    hex("#006CE1"),                             // 113 switchButtonBorderColorNormalOn
    hex("#248DFF"),                             // 114 switchButtonBorderColorHoveredOn
    hex("#0051A8"),                             // 115 switchButtonBorderColorPressedOn
    hex("#B3B3B3"),                             // 116 switchButtonBorderColorDisabledOn
    hex("#006CE1"),                             // 117 switchButtonBackgroundColorNormalOn
    hex("#248DFF"),                             // 118 switchButtonBackgroundColorHoveredOn
    hex("#0051A8"),                             // 119 switchButtonBackgroundColorPressedOn
    hex("#B3B3B3"),                             // 120 switchButtonBackgroundColorDisabledOn
    hex("#FFFFFF"),                             // 121 switchButtonCircleColorNormalOn
    hex("#FFFFFF"),                             // 122 switchButtonCircleColorHoveredOn
    hex("#FFFFFF"),                             // 123 switchButtonCircleColorPressedOn
    hex("#F2F2F2"),                             // 124 switchButtonCircleColorDisabledOn
    hex("#818181"),                             // 125 switchButtonBorderColorNormalOff
    hex("#006CE1"),                             // 126 switchButtonBorderColorHoveredOff
    hex("#0051A8"),                             // 127 switchButtonBorderColorPressedOff
    hex("#B3B3B3"),                             // 128 switchButtonBorderColorDisabledOff
    hex("#818181"),                             // 129 switchButtonCircleColorNormalOff
    hex("#006CE1"),                             // 130 switchButtonCircleColorHoveredOff
    hex("#0051A8"),                             // 131 switchButtonCircleColorPressedOff
    hex("#B3B3B3"),                             // 132 switchButtonCircleColorDisabledOff
    hex("#006CE1"),                             // 133 currentStepColor
    hex("#B3B3B3"),                             // 134 otherStepColor
    hex("#000000"),                             // 135 checkboxForgroundColorNormal
    hex("#006CE1"),                             // 136 checkboxForgroundColorHovered
    hex("#003A7A"),                             // 137 checkboxForgroundColorPressed
    hex("#B3B3B3"),                             // 138 checkboxForgroundColorDisabled
    hex("#006CE1"),                             // 139 checkedBackgroundNormal
    hex("#248DFF"),                             // 140 checkedBackgroundHovered
    hex("#003A7A"),                             // 141 checkedBackgroundPressed
    hex("#B3B3B3"),                             // 142 checkedBackgroundDisabled
    hex("#FFFFFF"),                             // 143 uncheckedBackgroundNormal
    hex("#FFFFFF"),                             // 144 uncheckedBackgroundHovered
    hex("#F2F2F2"),                             // 145 uncheckedBackgroundPressed
    hex("#F2F2F2"),                             // 146 uncheckedBackgroundDisabled
    hex("#FFFFFF"),                             // 147 checkerBoxSymbolColorNormal
    hex("#F2F2F2"),                             // 148 checkerBoxSymbolColorDisabled
    hex("#000000"),                             // 149 comboBoxForegroundColorNormal
    hex("#006CE1"),                             // 150 comboBoxForegroundColorHovered
    hex("#003A7A"),                             // 151 comboBoxForegroundColorPressed
    hex("#B3B3B3"),                             // 152 comboBoxForegroundColorDisabled
    hex("#FFFFFF"),                             // 153 comboBoxForegroundColorNormalModelTitle
    hex("#FFFFFF"),                             // 154 comboBoxForegroundColorHoveredModelTitle
    hex("#F2F2F2"),                             // 155 comboBoxForegroundColorPressedModelTitle
    rgba(255, 255, 255, 0.4),                   // 156 comboBoxForegroundColorDisabledModelTitle
    hex("#818181"),                             // 157 comboBoxBorderColorNormal
    hex("#006CE1"),                             // 158 comboBoxBorderColorHovered
    hex("#003A7A"),                             // 159 comboBoxBorderColorPressed
    hex("#B3B3B3"),                             // 160 comboBoxBorderColorDisabled
    rgba(255, 255, 255, 0.5),                   // 161 comboBoxBorderColorNormalModelTitle
    hex("#FFFFFF"),                             // 162 comboBoxBorderColorHoveredModelTitle
    hex("#FFFFFF"),                             // 163 comboBoxBorderColorPressedModelTitle
    rgba(255, 255, 255, 0.25),                  // 164 comboBoxBorderColorDisabledModelTitle
    hex("#ffffff"),                             // 165 comboBoxItemBackgroundNormal
    hex("#E6F0FC"),                             // 166 comboBoxItemBackgroundHovered
    hex("#CCE1F9"),                             // 167 comboBoxItemBackgroundPressed
    hex("#006CE1"),                             // 168 comboBoxItemBackgroundSelected
    hex("#F2F2F2"),                             // 169 comboBoxItemBackgroundDisabled
    hex("#000000"),                             // 170 comboBoxItemForegroundColorNormal
    hex("#006CE1"),                             // 171 comboBoxItemForegroundColorHovered
    hex("#003A7A"),                             // 172 comboBoxItemForegroundColorPressed
    hex("#FFFFFF"),                             // 173 comboBoxItemForegroundColorSelected
    hex("#B3B3B3"),                             // 174 comboBoxItemForegroundColorDisabled
    kClear,                                     // 175 comboBoxItemBackgroundColorNormal
    kClear,                                     // 176 comboBoxItemBackgroundColorHovered
    rgba(0, 108, 225, 0.1),                     // 177 comboBoxItemBackgroundColorPressed
    kClear,                                     // 178 comboBoxItemBackgroundColorDisabled
    kClear,                                     // 179 comboBoxCornerColorNormal
    kClear,                                     // 180 comboBoxCornerColorHovered
    kClear,                                     // 181 comboBoxCornerColorPressed
    kClear,                                     // 182 comboBoxCornerColorDisabled
    hex("#5B606C"),                             // 183 comboBoxExpandedAreaBorder
    hex("#23272F"),                             // 184 comboBoxExpandedAreaBackground
    hex("#FFFFFF"),                             // 185 radioButtonBackgroundNormal
    hex("#FFFFFF"),                             // 186 radioButtonBackgroundHovered
    hex("#FFFFFF"),                             // 187 radioButtonBackgroundPressed
    hex("#F2F2F2"),                             // 188 radioButtonBackgroundDisabled
    hex("#000000"),                             // 189 radioButtonForegroundNormal
    hex("#006CE1"),                             // 190 radioButtonForegroundHovered
    hex("#003A7A"),                             // 191 radioButtonForegroundPressed
    hex("#B3B3B3"),                             // 192 radioButtonForegroundDisabled
    hex("#006CE1"),                             // 193 radioButtonBorderNormal
    hex("#248DFF"),                             // 194 radioButtonBorderHovered
    hex("#003A7A"),                             // 195 radioButtonBorderPressed
    hex("#B3B3B3"),                             // 196 radioButtonBorderDisabled
    hex("#006CE1"),                             // 197 radioButtonCenterNormal
    hex("#248DFF"),                             // 198 radioButtonCenterHovered
    hex("#003A7A"),                             // 199 radioButtonCenterPressed
    hex("#B3B3B3"),                             // 200 radioButtonCenterDisabled
    hex("#818181"),                             // 201 uncheckedRadioButtonNormal
    hex("#006CE1"),                             // 202 uncheckedRadioButtonHovered
    hex("#003A7A"),                             // 203 uncheckedRadioButtonPressed
    hex("#B3B3B3"),                             // 204 uncheckedRadioButtonDisabled
    hex("#000000"),                             // 205 uncheckedRadioButtonForegroundNormal
    hex("#B3B3B3"),                             // 206 uncheckedRadioButtonForegroundDisabled
    kClear,                                     // 207 presetModeButtonBorderColorDefault
    kClear,                                     // 208 presetModeButtonBorderColorHovered
    kClear,                                     // 209 presetModeButtonBorderColorPressed
    kClear,                                     // 210 presetModeButtonBorderColorDisabled
    hex("#FFFFFF"),                             // 211 presetModeButtonTextDefaultColor
    hex("#FFFFFF"),                             // 212 presetModeButtonTextSelectColor
    hex("#F2F2F2"),                             // 213 presetModeButtonTextDisabledColor
    kClear,                                     // 214 presetModeButtonCornerColorDefault
    kClear,                                     // 215 presetModeButtonCornerColorHovered
    kClear,                                     // 216 presetModeButtonCornerColorSelected
    kClear,                                     // 217 presetModeButtonCornerColorDisabled
    hex("#F2F2F2"),                             // 218 cardTitleBackgroundColor
    hex("#FFFFFF"),                             // 219 cardBackgroundColor
    hex("#D9D9D9"),                             // 220 cardBorderColor
    hex("#000000"),                             // 221 sliderTextForegroundColor
    hex("#818181"),                             // 222 sliderBarBackgroundColor
    hex("#000000"),                             // 223 presetModeTitleForegroundColor
    hex("#707070"),                             // 224 presetModeSubTitleForegroundColor
    hex("#FFFFFF"),                             // 225 popupEULABackgroundColor
    hex("#F2F2F2"),                             // 226 popupEULAContentBackgroundColor
    hex("#1452CC"),                             // 227 popupEULATitleTextColor
    hex("#000000"),                             // 228 popupEULAContentTextColor
}};

// Follows the same rule of position as the colours, but with its own numbering: entry 4 here has
// nothing to do with colour 4. An entry normally gives a start and an end colour, while the last
// one passes a single colour for a plain fill. States without a visible background hold a pair of
// kClear instead of being left out, which keeps the later entries in place. The sidebar states
// differ in the strength of their start, 0.35 for selected, 0.25 for pressed and 0.15 for hovered,
// and each runs out to 0.
constexpr std::array<GradientSpec, kGradientAssetCount> kStandardGradients = {{
    gradient(app("Colors/Velmor/PrimaryButtonBackgroundColor1"),
             app("Colors/Velmor/PrimaryButtonBackgroundColor2")),  // 0 primaryButtonBackgroundDefault
    gradient(app("Colors/Velmor/PrimaryButtonBackgroundColorHover1"),
             app("Colors/Velmor/PrimaryButtonBackgroundColorHover2")),  // 1 primaryButtonBackgroundHovered
    gradient(
        app("Colors/Velmor/PrimaryButtonBackgroundColorHoverPressed1"),
        app("Colors/Velmor/PrimaryButtonBackgroundColorHoverPressed2")),  // 2 primaryButtonBackgroundPressed
    gradient(
        app("Colors/Velmor/PrimaryButtonBackgroundColorHoverDisabled1"),
        app("Colors/Velmor/PrimaryButtonBackgroundColorHoverDisabled2")),  // 3
                                                                           // primaryButtonBackgroundDisabled
    gradient(rgb(0, 116, 255), rgb(20, 82, 204)),                          // 4 sidebarBaseBackground
    gradient(kClear, kClear),                                              // 5 sidebarBackgroundColorDefault
    gradient(grey(1, 0.35), grey(1, 0)),                                   // 6 sidebarBackgroundColorSelected
    gradient(grey(1, 0.15), grey(1, 0)),                                   // 7 sidebarBackgroundColorHovered
    gradient(grey(1, 0.25), grey(1, 0)),                                   // 8 sidebarBackgroundColorPressed
    gradient(kClear, kClear),                                              // 9 sidebarBackgroundColorDisabled
    gradient(rgb(0, 101, 255), rgb(20, 82, 204)),                          // 10 presetModeButtonColorDefault
    gradient(rgb(36, 141, 255), rgb(0, 108, 225)),                         // 11 presetModeButtonColorHovered
    gradient(rgb(152, 202, 255), rgb(141, 191, 244)),                      // 12 presetModeButtonColorPressed
    gradient(rgb(204, 204, 204)),                                          // 13 presetModeButtonColorDisabled
}};

}  // namespace

// The namespace must be spelled out: inside this method the plain name colorEntry finds the member
// itself, which hides the helper of the same name. Nothing is read from the object, so the answer
// depends on the role alone. Role 222, the slider's bar, for example, leads to the entry with
// #818181, and role 193, the ring of a checked radio button, to #006CE1.
ColorEntry StandardTheme::colorEntry(ColorAsset role) const { return theme_data::colorEntry(kStandardColors, role); }

// Looks in the gradient table by a GradientAsset, a separate type from ColorAsset, so the compiler
// keeps the two numberings from being mixed up. The helper needs its namespace here for the same
// reason as above.
GradientEntry StandardTheme::gradientEntry(GradientAsset role) const {
    return theme_data::gradientEntry(kStandardGradients, role);
}

}  // namespace lumora::sdk
