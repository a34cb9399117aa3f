/*
 * Supplies the colours and gradients of one theme from two constant tables. A caller asks for a
 * role, and the two lookup methods hand the matching table and that role to shared helpers in
 * theme_data, so the theme itself keeps no changing state here. Rows carry no key: the number and
 * name after each one are plain comments that the compiler does not check, and position alone ties
 * a value to its role. Inserting, removing or swapping a row therefore shifts colours onto other
 * roles without an error, so the order must change together with the role lists. Most colour rows
 * hold literal values, while rows 68 to 72 name theirs by a path through app().
 */
#include "theme_table_data.h"

namespace lumora::sdk {

namespace {

using namespace theme_data;

// The gaming look: black and greys, red and cyan accents; most of its controls draw fixed colours.
constexpr std::array<ColorSpec, kColorAssetCount> kQorColors = {{
    hex("#FF0000"),                             // 0 brandPrimary
    hex("#FADEBD"),                             // 1 brandSecondary
    hex("#9A7A59"),                             // 2 brandTertiary
    hex("#404552"),                             // 3 brandDisablePrimary
    hex("#23272F"),                             // 4 brandDisableSenondary
    hex("#FFFFFF"),                             // 5 basicPrimary
    hex("#FFFFFF", 0.25),                       // 6 basicPrimary25
    hex("#FFFFFF", 0.5),                        // 7 basicPrimary50
    hex("#FFFFFF", 0.75),                       // 8 basicPrimary75
    hex("#FFFFFF"),                             // 9 basicPrimary100
    hex("#0F0F10"),                             // 10 basicSecondary
    hex("#0F0F10", 0.25),                       // 11 basicSecondary25
    hex("#0F0F10", 0.5),                        // 12 basicSecondary50
    hex("#0F0F10", 0.75),                       // 13 basicSecondary75
    hex("#0F0F10"),                             // 14 basicSecondary100
    hex("#5B5B5B"),                             // 15 divider
    hex("#111112"),                             // 16 appBackground
    hex("#181818"),                             // 17 headerBackground
    hex("#CDAC83", 0.2),                        // 18 transparnecyPrimary
    hex("#FF0000", 0.2),                        // 19 transparencyError
    hex("#FFFFFF", 0.1),                        // 20 transparency1
    hex("#FFFFFF", 0.2),                        // 21 transparency2
    hex("#FFFFFF", 0.3),                        // 22 transparency3
    hex("#FFFFFF", 0.4),                        // 23 transparency4
    hex("#FFFFFF", 0.5),                        // 24 transparency5
    hex("#FFFFFF", 0.6),                        // 25 transparency6
    hex("#FFFFFF", 0.7),                        // 26 transparency7
    hex("#FFFFFF", 0.8),                        // 27 transparency8
    hex("#FFFFFF", 0.9),                        // 28 transparency9
    hex("#0F2A1A"),                             // 29 toastSuccessFill
    hex("#2EA664"),                             // 30 toastSuccessStoke
    hex("#2EA664"),                             // 31 toastSuccessIcon
    hex("#FF0050"),                             // 32 error
    kWhite,                                     // 33 textPrimaryColor
    kTitle,                                     // 34 textSecondaryColor
    kTitle,                                     // 35 backgroundColor
    kTitle,                                     // 36 titleBarBackgroundColor
    kTitle,                                     // 37 borderColor
    kClear,                                     // 38 primaryButtonBorderDefault
    kClear,                                     // 39 primaryButtonBorderHover
    kClear,                                     // 40 primaryButtonBorderPressed
    kClear,                                     // 41 primaryButtonBorderDisabled
    kClear,                                     // 42 primaryButtonTextDefault
    kClear,                                     // 43 primaryButtonTextHover
    kClear,                                     // 44 primaryButtonTextPressed
    kClear,                                     // 45 primaryButtonTextDisabled
    hex("#FFFFFFFF"),                           // 46 sidebarDivider
    kClear,                                     // 47 sidebarIndicatorColorDefault
    kWhite,                                     // 48 sidebarIndicatorColorSelected
    rgba(255, 255, 255, 0.5),                   // 49 sidebarIndicatorColorHovered
    kWhite,                                     // 50 sidebarIndicatorColorPressed
    kClear,                                     // 51 sidebarIndicatorColorDisabled
    kWhite,                                     // 52 sidebarForegroundColorDefault
    kWhite,                                     // 53 sidebarForegroundColorSelected
    kWhite,                                     // 54 sidebarForegroundColorHovered
    kWhite,                                     // 55 sidebarForegroundColorPressed
    hex("#5E5E5E"),                             // 56 sidebarForegroundColorDisabled
    rgb(255, 255, 255),                         // 57 sidebarFixedForegroundColorDefault
    rgb(205, 172, 131),                         // 58 sidebarFixedForegroundColorSelected
    rgb(250, 222, 189),                         // 59 sidebarFixedForegroundColorHovered
    rgb(154, 122, 89),                          // 60 sidebarFixedForegroundColorPressed
    rgb(64, 69, 82),                            // 61 sidebarFixedForegroundColorDisabled
    kClear,                                     // 62 sidebarFixedIconBackgroundColorDefault
    rgb(205, 172, 131),                         // 63 sidebarFixedIconBackgroundColorSelected
    rgba(205, 172, 131, 0.3),                   // 64 sidebarFixedIconBackgroundColorHovered
    rgba(154, 122, 89, 0.5),                    // 65 sidebarFixedIconBackgroundColorPressed
    kClear,                                     // 66 sidebarFixedIconBackgroundColorDisabled
    hex("#5B5B5B"),                             // 67 pageSectionDivider
    app("Colors/Velmor/Brand/primary"),         // 68 buttonBackgroundColorNormal
    app("Colors/Velmor/Brand/secondary"),       // 69 buttonBackgroundColorHovered
    app("Colors/Velmor/Brand/tertiary"),        // 70 buttonBackgroundColorPressed
    app("Colors/Velmor/Brand/disablePrimary"),  // 71 buttonBackgroundColorDisabled
    app("Colors/Velmor/Text/secondary100"),     // 72 buttonForegroundColorNormal
    hex("#006CE1"),                             // 73 primaryButtonBackgroundColorNormal
    hex("#248DFF"),                             // 74 primaryButtonBackgroundColorHovered
    hex("#0051A8"),                             // 75 primaryButtonBackgroundColorPressed
    hex("#404552"),                             // 76 primaryButtonBackgroundColorDisabled
    kWhite,                                     // 77 primaryButtonForegroundColorNormal
    kWhite,                                     // 78 primaryButtonForegroundColorHovered
    kWhite,                                     // 79 primaryButtonForegroundColorPressed
    hex("#5E5E5E"),                             // 80 primaryButtonForegroundColorDisabled
    hex("#006CE1"),                             // 81 primaryButtonBorderColorNormal
    hex("#248DFF"),                             // 82 primaryButtonBorderColorHovered
    hex("#0051A8"),                             // 83 primaryButtonBorderColorPressed
    hex("#404552"),                             // 84 primaryButtonBorderColorDisabled
    kWhite,                                     // 85 secondaryButtonBackgroundColorNormal
    hex("#F2F2F2"),                             // 86 secondaryButtonBackgroundColorHovered
    hex("#CCCCCC"),                             // 87 secondaryButtonBackgroundColorPressed
    hex("#666666"),                             // 88 secondaryButtonBackgroundColorDisabled
    hex("#0F0F0F"),                             // 89 secondaryButtonForegroundColorNormal
    hex("#0F0F0F"),                             // 90 secondaryButtonForegroundColorHovered
    hex("#0F0F0F"),                             // 91 secondaryButtonForegroundColorPressed
    hex("#B3B3B3"),                             // 92 secondaryButtonForegroundColorDisabled
    hex("#666666"),                             // 93 secondaryButtonBorderColorNormal
    hex("#CCCCCC"),                             // 94 secondaryButtonBorderColorHovered
    hex("#666666"),                             // 95 secondaryButtonBorderColorPressed
    hex("#333333"),                             // 96 secondaryButtonBorderColorDisabled
    hex("#FFFFFF"),                             // 97 secondary2ButtonTextNormal
    hex("#FFFFFF"),                             // 98 secondary2ButtonTextHover
    hex("#FFFFFF"),                             // 99 secondary2ButtonTextPressed
    hex("#5E5E5E"),                             // 100 secondary2ButtonTextDisabled
    hex("#0F0F0F"),                             // 101 secondary2ButtonTextSelected
    hex("#666666"),                             // 102 secondary2ButtonBorderNormal
    hex("#CCCCCC"),                             // 103 secondary2ButtonBorderHover
    hex("#666666"),                             // 104 secondary2ButtonBorderPressed
    hex("#333333"),                             // 105 secondary2ButtonBorderDisabled
    hex("#FFFFFF"),                             // 106 secondary2ButtonBorderSelected
    kClear,                                     // 107 secondary2ButtonBackgroundNormal
    rgba(255, 255, 255, 0.1),                   // 108 secondary2ButtonBackgroundHover
    rgba(255, 255, 255, 0.2),                   // 109 secondary2ButtonBackgroundPressed
    hex("#171717"),                             // 110 secondary2ButtonBackgroundDisabled
    hex("#FFFFFF"),                             // 111 secondary2ButtonBackgroundSelected
    hex("#0F0F0F"),                             // 112 switchButtonTextColor
    hex("#FFFFFF"),                             // 113 switchButtonBorderColorNormalOn
    hex("#FFFFFF"),                             // 114 switchButtonBorderColorHoveredOn
    hex("#CCCCCC"),                             // 115 switchButtonBorderColorPressedOn
    hex("#5E5E5E"),                             // 116 switchButtonBorderColorDisabledOn
    hex("#FFFFFF"),                             // 117 switchButtonBackgroundColorNormalOn
    hex("#F2F2F2"),                             // 118 switchButtonBackgroundColorHoveredOn
    hex("#CCCCCC"),                             // 119 switchButtonBackgroundColorPressedOn
    hex("#5E5E5E"),                             // 120 switchButtonBackgroundColorDisabledOn
    hex("#181818"),                             // 121 switchButtonCircleColorNormalOn
    hex("#181818"),                             // 122 switchButtonCircleColorHoveredOn
    hex("#181818"),                             // 123 switchButtonCircleColorPressedOn
    hex("#333333"),                             // 124 switchButtonCircleColorDisabledOn
    hex("#666666"),                             // 125 switchButtonBorderColorNormalOff
    hex("#CCCCCC"),                             // 126 switchButtonBorderColorHoveredOff
    hex("#FFFFFF"),                             // 127 switchButtonBorderColorPressedOff
    hex("#333333"),                             // 128 switchButtonBorderColorDisabledOff
    hex("#666666"),                             // 129 switchButtonCircleColorNormalOff
    hex("#CCCCCC"),                             // 130 switchButtonCircleColorHoveredOff
    hex("#FFFFFF"),                             // 131 switchButtonCircleColorPressedOff
    hex("#333333"),                             // 132 switchButtonCircleColorDisabledOff
    hex("#FF0000"),                             // 133 currentStepColor
    hex("#5B5B5B"),                             // 134 otherStepColor
    hex("#FFFFFF"),                             // 135 checkboxForgroundColorNormal
    hex("#FFFFFF"),                             // 136 checkboxForgroundColorHovered
    hex("#CCCCCC"),                             // 137 checkboxForgroundColorPressed
    hex("#5E5E5E"),                             // 138 checkboxForgroundColorDisabled
    hex("#FF0000"),                             // 139 checkedBackgroundNormal
    hex("#FF0050"),                             // 140 checkedBackgroundHovered
    hex("#990030"),                             // 141 checkedBackgroundPressed
    hex("#5E5E5E"),                             // 142 checkedBackgroundDisabled
    kClear,                                     // 143 uncheckedBackgroundNormal
    kClear,                                     // 144 uncheckedBackgroundHovered
    kClear,                                     // 145 uncheckedBackgroundPressed
    hex("#171717"),                             // 146 uncheckedBackgroundDisabled
    hex("#FFFFFF"),                             // 147 checkerBoxSymbolColorNormal
    hex("#5E5E5E"),                             // 148 checkerBoxSymbolColorDisabled
    hex("#FFFFFF"),                             // 149 comboBoxForegroundColorNormal
    hex("#FFFFFF"),                             // 150 comboBoxForegroundColorHovered
    hex("#CCCCCC"),                             // 151 comboBoxForegroundColorPressed
    hex("#5E5E5E"),                             // 152 comboBoxForegroundColorDisabled
    hex("#FFFFFF"),                             // 153 comboBoxForegroundColorNormalModelTitle
    hex("#FFFFFF"),                             // 154 comboBoxForegroundColorHoveredModelTitle
    hex("#CCCCCC"),                             // 155 comboBoxForegroundColorPressedModelTitle
    hex("#5E5E5E"),                             // 156 comboBoxForegroundColorDisabledModelTitle
    hex("#666666"),                             // 157 comboBoxBorderColorNormal
    hex("#CCCCCC"),                             // 158 comboBoxBorderColorHovered
    hex("#FFFFFF"),                             // 159 comboBoxBorderColorPressed
    hex("#333333"),                             // 160 comboBoxBorderColorDisabled
    hex("#666666"),                             // 161 comboBoxBorderColorNormalModelTitle
    hex("#CCCCCC"),                             // 162 comboBoxBorderColorHoveredModelTitle
    hex("#FFFFFF"),                             // 163 comboBoxBorderColorPressedModelTitle
    hex("#333333"),                             // 164 comboBoxBorderColorDisabledModelTitle
    hex("#282828"),                             // 165 comboBoxItemBackgroundNormal
    hex("#3A3A3A"),                             // 166 comboBoxItemBackgroundHovered
    hex("#4A4A4A"),                             // 167 comboBoxItemBackgroundPressed
    rgb(153, 0, 48),                            // 168 comboBoxItemBackgroundSelected
    hex("#282828"),                             // 169 comboBoxItemBackgroundDisabled
    hex("#FFFFFF"),                             // 170 comboBoxItemForegroundColorNormal
    hex("#FFFFFF"),                             // 171 comboBoxItemForegroundColorHovered
    hex("#FFFFFF"),                             // 172 comboBoxItemForegroundColorPressed
    hex("#FFFFFF"),                             // 173 comboBoxItemForegroundColorSelected
    hex("#5E5E5E"),                             // 174 comboBoxItemForegroundColorDisabled
    rgba(0, 0, 0, 0.2),                         // 175 comboBoxItemBackgroundColorNormal
    rgba(0, 128, 153, 0.2),                     // 176 comboBoxItemBackgroundColorHovered
    rgba(153, 0, 48, 0.2),                      // 177 comboBoxItemBackgroundColorPressed
    rgba(0, 0, 0, 0.3),                         // 178 comboBoxItemBackgroundColorDisabled
    hex("#CCCCCC"),                             // 179 comboBoxCornerColorNormal
    hex("#00D5FF"),                             // 180 comboBoxCornerColorHovered
    hex("#FF0050"),                             // 181 comboBoxCornerColorPressed
    hex("#5E5E5E"),                             // 182 comboBoxCornerColorDisabled
    hex("#5B606C"),                             // 183 comboBoxExpandedAreaBorder
    hex("#23272F"),                             // 184 comboBoxExpandedAreaBackground
    kClear,                                     // 185 radioButtonBackgroundNormal
    kClear,                                     // 186 radioButtonBackgroundHovered
    kClear,                                     // 187 radioButtonBackgroundPressed
    hex("#171717"),                             // 188 radioButtonBackgroundDisabled
    hex("#F2F2F2"),                             // 189 radioButtonForegroundNormal
    hex("#FFFFFF"),                             // 190 radioButtonForegroundHovered
    hex("#CCCCCC"),                             // 191 radioButtonForegroundPressed
    hex("#5E5E5E"),                             // 192 radioButtonForegroundDisabled
    hex("#F2F2F2"),                             // 193 radioButtonBorderNormal
    hex("#FFFFFF"),                             // 194 radioButtonBorderHovered
    hex("#CCCCCC"),                             // 195 radioButtonBorderPressed
    hex("#5E5E5E"),                             // 196 radioButtonBorderDisabled
    hex("#FF0000"),                             // 197 radioButtonCenterNormal
    hex("#FF0050"),                             // 198 radioButtonCenterHovered
    hex("#990030"),                             // 199 radioButtonCenterPressed
    hex("#5E5E5E"),                             // 200 radioButtonCenterDisabled
    hex("#666666"),                             // 201 uncheckedRadioButtonNormal
    hex("#CCCCCC"),                             // 202 uncheckedRadioButtonHovered
    hex("#FFFFFF"),                             // 203 uncheckedRadioButtonPressed
    hex("#333333"),                             // 204 uncheckedRadioButtonDisabled
    hex("#F2F2F2"),                             // 205 uncheckedRadioButtonForegroundNormal
    hex("#5E5E5E"),                             // 206 uncheckedRadioButtonForegroundDisabled
    hex("#666666"),                             // 207 presetModeButtonBorderColorDefault
    hex("#00D5FF"),                             // 208 presetModeButtonBorderColorHovered
    hex("#FF0050"),                             // 209 presetModeButtonBorderColorPressed
    hex("#333333"),                             // 210 presetModeButtonBorderColorDisabled
    hex("#FFFFFF"),                             // 211 presetModeButtonTextDefaultColor
    hex("#FFFFFF"),                             // 212 presetModeButtonTextSelectColor
    hex("#5E5E5E"),                             // 213 presetModeButtonTextDisabledColor
    hex("#CCCCCC"),                             // 214 presetModeButtonCornerColorDefault
    hex("#00D5FF"),                             // 215 presetModeButtonCornerColorHovered
    hex("#FF0050"),                             // 216 presetModeButtonCornerColorSelected
    hex("#5E5E5E"),                             // 217 presetModeButtonCornerColorDisabled
    rgba(0, 0, 0, 0.3),                         // 218 cardTitleBackgroundColor
    rgba(0, 0, 0, 0.2),                         // 219 cardBackgroundColor
    hex("#5B5B5B"),                             // 220 cardBorderColor
    hex("#FFFFFF"),                             // 221 sliderTextForegroundColor
    hex("#333333"),                             // 222 sliderBarBackgroundColor
    hex("#FFFFFF"),                             // 223 presetModeTitleForegroundColor
    hex("#CCCCCC"),                             // 224 presetModeSubTitleForegroundColor
    hex("#666666"),                             // 225 popupEULABackgroundColor
    hex("#282828"),                             // 226 popupEULAContentBackgroundColor
    hex("#FFFFFF"),                             // 227 popupEULATitleTextColor
    hex("#FFFFFF"),                             // 228 popupEULAContentTextColor
}};

// Rows follow the gradient roles by position, 0 to 13. A surplus row fails to compile, but a
// shortfall is not caught by the array size as such, so check the last index after an edit. The
// red pair in rows 0 to 3 and 6 to 8 is repeated on purpose-neutral terms: those states look the
// same as far as this table goes, and changing one leaves the others behind. Its first colour,
// rgb(153, 0, 48), equals hex #990030 in the colour table, and the second is about half of it per
// channel, 76, 0 and 24. Rows with one argument name a single colour.
constexpr std::array<GradientSpec, kGradientAssetCount> kQorGradients = {{
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 0 primaryButtonBackgroundDefault
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 1 primaryButtonBackgroundHovered
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 2 primaryButtonBackgroundPressed
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 3 primaryButtonBackgroundDisabled
    gradient(rgba(51, 60, 36, 0.141), rgba(0, 0, 0, 0.149), rgba(0, 0, 0, 0.149)),  // 4 sidebarBaseBackground
    gradient(kClear),                           // 5 sidebarBackgroundColorDefault
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 6 sidebarBackgroundColorSelected
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 7 sidebarBackgroundColorHovered
    gradient(rgb(153, 0, 48), rgb(76, 0, 24)),  // 8 sidebarBackgroundColorPressed
    gradient(kClear),                           // 9 sidebarBackgroundColorDisabled
    gradient(rgba(0, 0, 0, 0.3)),               // 10 presetModeButtonColorDefault
    gradient(rgba(8, 54, 76, 0.2)),             // 11 presetModeButtonColorHovered
    gradient(rgba(77, 8, 12, 0.2)),             // 12 presetModeButtonColorPressed
    gradient(rgba(0, 0, 0, 0.3)),               // 13 presetModeButtonColorDisabled
}};

}  // namespace

// The theme_data:: prefix is required: inside this method the plain name colorEntry finds the
// member itself, which hides the helper despite the using directive. As an example of a lookup,
// the EULA popup asks for popupEULABackgroundColor to fill its card, which is row 225 here,
// #666666, and for popupEULAContentBackgroundColor to fill the panel behind its text, row 226,
// #282828.
ColorEntry QorTheme::colorEntry(ColorAsset role) const { return theme_data::colorEntry(kQorColors, role); }

// Gradient roles are numbered separately from colour roles, so the same index means different
// things in the two tables: 4 is sidebarBaseBackground here but brandDisableSenondary among the
// colours. The separate GradientAsset parameter type keeps the two lookups apart.
GradientEntry QorTheme::gradientEntry(GradientAsset role) const {
    // Qualified for the same reason as the colour lookup: the unqualified name would resolve to
    // this member, which takes only a role, and the call with a table would not compile.
    return theme_data::gradientEntry(kQorGradients, role);
}

}  // namespace lumora::sdk
