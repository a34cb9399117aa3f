/*
 * Defines one complete look as two constant tables, one for colours and one for gradients, plus
 * the two methods that read them. Tables are positional: the numeric value of a role is the index
 * of its row, and the number beside each row is there to check that by eye. A row inserted,
 * removed or moved without the same change in the role enumeration shifts the meaning of the rows
 * after it, and the compiler does not notice. Rows hold recipes rather than finished colours,
 * which are resolved at each lookup.
 */
#include "theme_table_data.h"

namespace lumora::sdk {

namespace {

using namespace theme_data;

// The professional look: dark surfaces, gold accents.
constexpr std::array<ColorSpec, kColorAssetCount> kVelmorColors = {{
    hex("#CDAC83"),                             // 0 brandPrimary
    hex("#FADEBD"),                             // 1 brandSecondary
    hex("#9A7A59"),                             // 2 brandTertiary
    hex("#404552"),                             // 3 brandDisablePrimary
    hex("#23272F"),                             // 4 brandDisableSenondary
    hex("#FFFFFF"),                             // 5 basicPrimary
    hex("#FFFFFF", 0.25),                       // 6 basicPrimary25
    hex("#FFFFFF", 0.5),                        // 7 basicPrimary50
    hex("#FFFFFF", 0.75),                       // 8 basicPrimary75
    hex("#FFFFFF"),                             // 9 basicPrimary100
    hex("#EBEBEB"),                             // 10 basicSecondary
    hex("#EBEBEB", 0.25),                       // 11 basicSecondary25
    hex("#EBEBEB", 0.5),                        // 12 basicSecondary50
    hex("#EBEBEB", 0.75),                       // 13 basicSecondary75
    hex("#EBEBEB"),                             // 14 basicSecondary100
    hex("#333845"),                             // 15 divider
    hex("#111112"),                             // 16 appBackground
    hex("#1A1E25"),                             // 17 headerBackground
    hex("#CDAC83", 0.2),                        // 18 transparnecyPrimary
    hex("#FF4D4F", 0.2),                        // 19 transparencyError
    hex("#FFFFFF", 0.1),                        // 20 transparency1
    hex("#FFFFFF", 0.2),                        // 21 transparency2
    hex("#FFFFFF", 0.3),                        // 22 transparency3
    hex("#FFFFFF", 0.4),                        // 23 transparency4
    hex("#FFFFFF", 0.5),                        // 24 transparency5
    hex("#FFFFFF", 0.6),                        // 25 transparency6
    hex("#FFFFFF", 0.7),                        // 26 transparency7
    hex("#FFFFFF", 0.8),                        // 27 transparency8
    hex("#FFFFFF", 0.9),                        // 28 transparency9
    hex("#1E3A2B"),                             // 29 toastSuccessFill
    hex("#2EA664"),                             // 30 toastSuccessStoke
    hex("#2EA664"),                             // 31 toastSuccessIcon
    hex("#FF4D4F"),                             // 32 error
    hex("#CDAC83"),                             // 33 textPrimaryColor
    hex("#EBEBEB"),                             // 34 textSecondaryColor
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
    rgb(51, 56, 69),                            // 46 sidebarDivider
    kClear,                                     // 47 sidebarIndicatorColorDefault
    hex("#CDAC83"),                             // 48 sidebarIndicatorColorSelected
    hex("#9A7A59"),                             // 49 sidebarIndicatorColorHovered
    hex("#CDAC83"),                             // 50 sidebarIndicatorColorPressed
    kClear,                                     // 51 sidebarIndicatorColorDisabled
    hex("#EBEBEB"),                             // 52 sidebarForegroundColorDefault
    hex("#EFCBA1"),                             // 53 sidebarForegroundColorSelected
    hex("#FADEBD"),                             // 54 sidebarForegroundColorHovered
    hex("#CDAC83"),                             // 55 sidebarForegroundColorPressed
    hex("#404552"),                             // 56 sidebarForegroundColorDisabled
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
    hex("#333845"),                             // 67 pageSectionDivider
    app("Colors/Velmor/Brand/primary"),         // 68 buttonBackgroundColorNormal
    app("Colors/Velmor/Brand/secondary"),       // 69 buttonBackgroundColorHovered
    app("Colors/Velmor/Brand/tertiary"),        // 70 buttonBackgroundColorPressed
    app("Colors/Velmor/Brand/disablePrimary"),  // 71 buttonBackgroundColorDisabled
    app("Colors/Velmor/Text/secondary100"),     // 72 buttonForegroundColorNormal
    hex("#CDAC83"),                             // 73 primaryButtonBackgroundColorNormal
    hex("#FADEBD"),                             // 74 primaryButtonBackgroundColorHovered
    hex("#9A7A59"),                             // 75 primaryButtonBackgroundColorPressed
    hex("#404552"),                             // 76 primaryButtonBackgroundColorDisabled
    hex("#0F0F10"),                             // 77 primaryButtonForegroundColorNormal
    hex("#0F0F10"),                             // 78 primaryButtonForegroundColorHovered
    hex("#0F0F10"),                             // 79 primaryButtonForegroundColorPressed
    hex("#23272F"),                             // 80 primaryButtonForegroundColorDisabled
    hex("#CDAC83"),                             // 81 primaryButtonBorderColorNormal
    hex("#FADEBD"),                             // 82 primaryButtonBorderColorHovered
    hex("#9A7A59"),                             // 83 primaryButtonBorderColorPressed
    hex("#404552"),                             // 84 primaryButtonBorderColorDisabled
    kClear,                                     // 85 secondaryButtonBackgroundColorNormal
    hex("#CDAC83", 0.2),                        // 86 secondaryButtonBackgroundColorHovered
    hex("#9A7A59", 0.3),                        // 87 secondaryButtonBackgroundColorPressed
    hex("#23272F"),                             // 88 secondaryButtonBackgroundColorDisabled
    hex("#CDAC83"),                             // 89 secondaryButtonForegroundColorNormal
    hex("#FADEBD"),                             // 90 secondaryButtonForegroundColorHovered
    hex("#CDAC83"),                             // 91 secondaryButtonForegroundColorPressed
    hex("#404552"),                             // 92 secondaryButtonForegroundColorDisabled
    hex("#CDAC83"),                             // 93 secondaryButtonBorderColorNormal
    hex("#FADEBD"),                             // 94 secondaryButtonBorderColorHovered
    hex("#9A7A59"),                             // 95 secondaryButtonBorderColorPressed
    hex("#404552"),                             // 96 secondaryButtonBorderColorDisabled
    hex("#EBEBEB"),                             // 97 secondary2ButtonTextNormal
    hex("#FADEBD"),                             // 98 secondary2ButtonTextHover
    hex("#CDAC83"),                             // 99 secondary2ButtonTextPressed
    hex("#404552"),                             // 100 secondary2ButtonTextDisabled
    hex("#0F0F10"),                             // 101 secondary2ButtonTextSelected
    hex("#5B606C"),                             // 102 secondary2ButtonBorderNormal
    hex("#FADEBD"),                             // 103 secondary2ButtonBorderHover
    hex("#9A7A59"),                             // 104 secondary2ButtonBorderPressed
    hex("#404552"),                             // 105 secondary2ButtonBorderDisabled
    hex("#CDAC83"),                             // 106 secondary2ButtonBorderSelected
    kClear,                                     // 107 secondary2ButtonBackgroundNormal
    hex("#CDAC83", 0.2),                        // 108 secondary2ButtonBackgroundHover
    hex("#9A7A59", 0.3),                        // 109 secondary2ButtonBackgroundPressed
    hex("#23272F"),                             // 110 secondary2ButtonBackgroundDisabled
    hex("#CDAC83"),                             // 111 secondary2ButtonBackgroundSelected
    hex("#F2F2F2"),                             // 112 switchButtonTextColor
    hex("#DFC9A9"),                             // 113 switchButtonBorderColorNormalOn
    hex("#FADEBD"),                             // 114 switchButtonBorderColorHoveredOn
    hex("#CDAC83"),                             // 115 switchButtonBorderColorPressedOn
    hex("#404552"),                             // 116 switchButtonBorderColorDisabledOn
    rgba(205, 172, 131, 0.6),                   // 117 switchButtonBackgroundColorNormalOn
    rgba(250, 222, 189, 0.6),                   // 118 switchButtonBackgroundColorHoveredOn
    rgba(154, 122, 89, 0.6),                    // 119 switchButtonBackgroundColorPressedOn
    rgba(64, 69, 82, 0.6),                      // 120 switchButtonBackgroundColorDisabledOn
    hex("#FFE9D1"),                             // 121 switchButtonCircleColorNormalOn
    hex("#FFFFFF"),                             // 122 switchButtonCircleColorHoveredOn
    hex("#FADEBD"),                             // 123 switchButtonCircleColorPressedOn
    hex("#8A8F9C"),                             // 124 switchButtonCircleColorDisabledOn
    hex("#5B606C"),                             // 125 switchButtonBorderColorNormalOff
    hex("#8A8F9C"),                             // 126 switchButtonBorderColorHoveredOff
    hex("#CDAC83"),                             // 127 switchButtonBorderColorPressedOff
    hex("#404552"),                             // 128 switchButtonBorderColorDisabledOff
    hex("#5B606C"),                             // 129 switchButtonCircleColorNormalOff
    hex("#8A8F9C"),                             // 130 switchButtonCircleColorHoveredOff
    hex("#CDAC83"),                             // 131 switchButtonCircleColorPressedOff
    hex("#404552"),                             // 132 switchButtonCircleColorDisabledOff
    hex("#CDAC83"),                             // 133 currentStepColor
    hex("#404552"),                             // 134 otherStepColor
    hex("#EBEBEB"),                             // 135 checkboxForgroundColorNormal
    hex("#FADEBD"),                             // 136 checkboxForgroundColorHovered
    hex("#CDAC83"),                             // 137 checkboxForgroundColorPressed
    hex("#404552"),                             // 138 checkboxForgroundColorDisabled
    hex("#CDAC83"),                             // 139 checkedBackgroundNormal
    hex("#FADEBD"),                             // 140 checkedBackgroundHovered
    hex("#9A7A59"),                             // 141 checkedBackgroundPressed
    hex("#404552"),                             // 142 checkedBackgroundDisabled
    kClear,                                     // 143 uncheckedBackgroundNormal
    kClear,                                     // 144 uncheckedBackgroundHovered
    kClear,                                     // 145 uncheckedBackgroundPressed
    hex("#23272F"),                             // 146 uncheckedBackgroundDisabled
    hex("#0F0F10"),                             // 147 checkerBoxSymbolColorNormal
    hex("#23272F"),                             // 148 checkerBoxSymbolColorDisabled
    hex("#EBEBEB"),                             // 149 comboBoxForegroundColorNormal
    hex("#FADEBD"),                             // 150 comboBoxForegroundColorHovered
    hex("#CDAC83"),                             // 151 comboBoxForegroundColorPressed
    hex("#5B606C"),                             // 152 comboBoxForegroundColorDisabled
    hex("#EBEBEB"),                             // 153 comboBoxForegroundColorNormalModelTitle
    hex("#FADEBD"),                             // 154 comboBoxForegroundColorHoveredModelTitle
    hex("#CDAC83"),                             // 155 comboBoxForegroundColorPressedModelTitle
    hex("#5B606C"),                             // 156 comboBoxForegroundColorDisabledModelTitle
    hex("#5B606C"),                             // 157 comboBoxBorderColorNormal
    hex("#CDAC83"),                             // 158 comboBoxBorderColorHovered
    hex("#9A7A59"),                             // 159 comboBoxBorderColorPressed
    hex("#404552"),                             // 160 comboBoxBorderColorDisabled
    hex("#5B606C"),                             // 161 comboBoxBorderColorNormalModelTitle
    hex("#CDAC83"),                             // 162 comboBoxBorderColorHoveredModelTitle
    hex("#9A7A59"),                             // 163 comboBoxBorderColorPressedModelTitle
    hex("#404552"),                             // 164 comboBoxBorderColorDisabledModelTitle
    hex("#23272F"),                             // 165 comboBoxItemBackgroundNormal
    hex("#333845"),                             // 166 comboBoxItemBackgroundHovered
    hex("#404552"),                             // 167 comboBoxItemBackgroundPressed
    hex("#1A1E25"),                             // 168 comboBoxItemBackgroundSelected
    hex("#23272F"),                             // 169 comboBoxItemBackgroundDisabled
    hex("#EBEBEB"),                             // 170 comboBoxItemForegroundColorNormal
    hex("#FADEBD"),                             // 171 comboBoxItemForegroundColorHovered
    hex("#CDAC83"),                             // 172 comboBoxItemForegroundColorPressed
    hex("#CDAC83"),                             // 173 comboBoxItemForegroundColorSelected
    hex("#5B606C"),                             // 174 comboBoxItemForegroundColorDisabled
    kClear,                                     // 175 comboBoxItemBackgroundColorNormal
    rgba(205, 172, 131, 0.1),                   // 176 comboBoxItemBackgroundColorHovered
    rgba(154, 122, 89, 0.2),                    // 177 comboBoxItemBackgroundColorPressed
    kClear,                                     // 178 comboBoxItemBackgroundColorDisabled
    kClear,                                     // 179 comboBoxCornerColorNormal
    kClear,                                     // 180 comboBoxCornerColorHovered
    kClear,                                     // 181 comboBoxCornerColorPressed
    kClear,                                     // 182 comboBoxCornerColorDisabled
    hex("#5B606C"),                             // 183 comboBoxExpandedAreaBorder
    hex("#23272F"),                             // 184 comboBoxExpandedAreaBackground
    kClear,                                     // 185 radioButtonBackgroundNormal
    kClear,                                     // 186 radioButtonBackgroundHovered
    kClear,                                     // 187 radioButtonBackgroundPressed
    hex("#23272F"),                             // 188 radioButtonBackgroundDisabled
    hex("#EBEBEB"),                             // 189 radioButtonForegroundNormal
    hex("#FADEBD"),                             // 190 radioButtonForegroundHovered
    hex("#CDAC83"),                             // 191 radioButtonForegroundPressed
    hex("#404552"),                             // 192 radioButtonForegroundDisabled
    hex("#CDAC83"),                             // 193 radioButtonBorderNormal
    hex("#FADEBD"),                             // 194 radioButtonBorderHovered
    hex("#9A7A59"),                             // 195 radioButtonBorderPressed
    hex("#404552"),                             // 196 radioButtonBorderDisabled
    hex("#CDAC83"),                             // 197 radioButtonCenterNormal
    hex("#FADEBD"),                             // 198 radioButtonCenterHovered
    hex("#9A7A59"),                             // 199 radioButtonCenterPressed
    hex("#404552"),                             // 200 radioButtonCenterDisabled
    hex("#5B606C"),                             // 201 uncheckedRadioButtonNormal
    hex("#8A8F9C"),                             // 202 uncheckedRadioButtonHovered
    hex("#CDAC83"),                             // 203 uncheckedRadioButtonPressed
    hex("#404552"),                             // 204 uncheckedRadioButtonDisabled
    hex("#EBEBEB"),                             // 205 uncheckedRadioButtonForegroundNormal
    hex("#404552"),                             // 206 uncheckedRadioButtonForegroundDisabled
    hex("#CDAC83"),                             // 207 presetModeButtonBorderColorDefault
    hex("#FADEBD"),                             // 208 presetModeButtonBorderColorHovered
    hex("#9A7A59"),                             // 209 presetModeButtonBorderColorPressed
    hex("#404552"),                             // 210 presetModeButtonBorderColorDisabled
    hex("#EBEBEB"),                             // 211 presetModeButtonTextDefaultColor
    hex("#0F0F10"),                             // 212 presetModeButtonTextSelectColor
    hex("#404552"),                             // 213 presetModeButtonTextDisabledColor
    kClear,                                     // 214 presetModeButtonCornerColorDefault
    kClear,                                     // 215 presetModeButtonCornerColorHovered
    kClear,                                     // 216 presetModeButtonCornerColorSelected
    kClear,                                     // 217 presetModeButtonCornerColorDisabled
    hex("#1A1E25"),                             // 218 cardTitleBackgroundColor
    hex("#23272F"),                             // 219 cardBackgroundColor
    hex("#333845"),                             // 220 cardBorderColor
    hex("#EBEBEB"),                             // 221 sliderTextForegroundColor
    hex("#34363C"),                             // 222 sliderBarBackgroundColor
    hex("#CDAC83"),                             // 223 presetModeTitleForegroundColor
    hex("#EBEBEB"),                             // 224 presetModeSubTitleForegroundColor
    hex("#23272F"),                             // 225 popupEULABackgroundColor
    hex("#1A1E25"),                             // 226 popupEULAContentBackgroundColor
    hex("#CDAC83"),                             // 227 popupEULATitleTextColor
    hex("#EBEBEB"),                             // 228 popupEULAContentTextColor
}};

// Rows follow the numeric order of GradientAsset, and the colours within a row keep their order as
// the stops. Row 6 gives two stops, about (0.980, 0.871, 0.741) and (0.604, 0.478, 0.349), both at
// opacity 0.3; rows 11 to 13 give a single one, so drawing code must not count on two. Too many
// rows do not compile, but too few do: the remaining rows have a count of 0 and resolve to a
// gradient without colours. Rows 0 to 3 depend on colour catalogues, and a name found in none
// becomes a transparent stop.
constexpr std::array<GradientSpec, kGradientAssetCount> kVelmorGradients = {{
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
    gradient(kBlack, kBlack),                                              // 4 sidebarBaseBackground
    gradient(kClear, kClear),                                              // 5 sidebarBackgroundColorDefault
    gradient(rgba(250, 222, 189, 0.3), rgba(154, 122, 89, 0.3)),           // 6 sidebarBackgroundColorSelected
    gradient(rgba(250, 222, 189, 0.3), rgba(154, 122, 89, 0.1)),           // 7 sidebarBackgroundColorHovered
    gradient(rgba(154, 122, 89, 0.5), rgba(154, 122, 89, 0.1)),            // 8 sidebarBackgroundColorPressed
    gradient(kClear, kClear),                                              // 9 sidebarBackgroundColorDisabled
    gradient(rgba(250, 222, 189, 0.2), rgba(154, 122, 89, 0.3)),           // 10 presetModeButtonColorDefault
    gradient(rgb(120, 95, 69)),                                            // 11 presetModeButtonColorHovered
    gradient(rgb(205, 172, 131)),                                          // 12 presetModeButtonColorPressed
    gradient(rgba(64, 69, 82, 0.2)),                                       // 13 presetModeButtonColorDisabled
}};

}  // namespace

// The theme_data qualifier is needed: inside this method the plain name finds the member itself
// and hides the template. The role is cast to an index and read with at(), so a value past the
// table throws std::out_of_range instead of reading foreign memory. Role 18 picks #CDAC83 with
// 0.2, an opaque literal whose opacity 1 times 0.2 gives 0.2. Roles 35 to 45 share one catalogue
// name in the SDK's bundle, so they change together. Roles 68 to 72 ask the application's
// catalogue first, then the SDK's, and end as clear if neither has the name.
ColorEntry VelmorTheme::colorEntry(ColorAsset role) const { return theme_data::colorEntry(kVelmorColors, role); }

// Works like colorEntry, with one more step: resolveGradient runs each stop of the row through
// resolveColor. The table has one set of stops per role, with no separate light and dark rows, so
// a variant for one appearance cannot be expressed here by adding a row.
GradientEntry VelmorTheme::gradientEntry(GradientAsset role) const {
    // For role 12 this reads a row with a count of 1 and builds a gradient with the single colour
    // 205, 172, 131, each divided by 255. The gradient is built anew on each call, so the caller's
    // entry does not refer back to the table.
    return theme_data::gradientEntry(kVelmorGradients, role);
}

}  // namespace lumora::sdk
