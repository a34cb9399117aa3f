/*
 * Compares the theme tables with expectations written out by hand. Each look has a table that maps
 * a role to an entry, and an entry resolves to a colour or gradient for a given appearance and
 * colour scheme. Selected rows are checked by value, and every role is then walked by index to
 * show that it resolves. The rest covers light and dark entries and the theme keys, including what
 * happens with an unknown key. Expected values are listed in the order velmor, qor, standard
 * throughout.
 */
#include "lumora/uikit/theme_table.h"

#include <gtest/gtest.h>

#include <variant>

#include "lumora/uikit/theme_environment.h"

using namespace lumora::sdk;
using R = ColorAsset;
using G = GradientAsset;

namespace {

// How a row of the tables is written: a colour, the SDK's title colour or a main-bundle colour.
struct Title {};
// Holds just the catalogue name. The colour is looked up in expected while a test runs, so
// building the static rows below does not touch the bundles.
struct App {
    const char* name;
};
using Value = std::variant<Color, Title, App>;

Color expected(const Value& value) {
    if (const auto* color = std::get_if<Color>(&value)) return *color;
    if (std::holds_alternative<Title>(value)) {
        return namedColor("Colors/Velmor/AppTitleBarBackground", sdkResourceBundle());
    }
    // Color and Title have been ruled out above, so std::get cannot throw here.
    return namedColor(std::get<App>(value).name, mainBundle());
}

// The text must be a valid colour, because the optional from fromHex is dereferenced without a
// check. The opacity defaults to opaque.
Color hex(const char* text, double opacity = 1.0) { return Color::fromHex(text)->withOpacity(opacity); }
// These constants must stay above kRows: statics in one file are initialised from top to bottom,
// and the rows copy them.
const Color kWhite = Color::white();
const Color kClear = Color::clear();

// The three values are positional, so two looks swapped in a row would still compile and show up
// only as a failed comparison.
struct Row {
    ColorAsset role;
    Value velmor, qor, standard;
};

// A selection of roles, not the complete list. Some rows look redundant but fix a rule: the App
// rows name the same catalogue colour for all three looks, and the Title rows show which roles
// share the title bar colour.
const Row kRows[] = {
    {R::brandPrimary, hex("#CDAC83"), hex("#FF0000"), hex("#006CE1")},
    {R::brandSecondary, hex("#FADEBD"), hex("#FADEBD"), hex("#0051A8")},
    {R::brandTertiary, hex("#9A7A59"), hex("#9A7A59"), hex("#003A7A")},
    {R::brandDisablePrimary, hex("#404552"), hex("#404552"), hex("#B3B3B3")},
    {R::brandDisableSenondary, hex("#23272F"), hex("#23272F"), hex("#23272F")},
    {R::basicPrimary, hex("#FFFFFF"), hex("#FFFFFF"), hex("#000000")},
    {R::basicSecondary100, hex("#EBEBEB"), hex("#0F0F10"), hex("#FFFFFF")},
    {R::appBackground, hex("#111112"), hex("#111112"), hex("#111112")},
    {R::transparnecyPrimary, hex("#CDAC83", 0.2), hex("#CDAC83", 0.2), hex("#CDAC83", 0.2)},
    {R::textPrimaryColor, hex("#CDAC83"), kWhite, hex("#000000")},
    {R::textSecondaryColor, hex("#EBEBEB"), Title{}, hex("#707070")},
    {R::backgroundColor, Title{}, Title{}, Title{}},
    {R::titleBarBackgroundColor, Title{}, Title{}, Title{}},
    {R::borderColor, Title{}, Title{}, Title{}},
    {R::primaryButtonBorderDefault, Title{}, kClear, Title{}},
    {R::primaryButtonBorderHover, Title{}, kClear, Title{}},
    {R::primaryButtonTextDisabled, Title{}, kClear, Title{}},
    {R::sidebarDivider, Color::rgb(51, 56, 69), kWhite, Color::rgb(255, 255, 255, 0.25)},
    {R::sidebarIndicatorColorSelected, hex("#CDAC83"), kWhite, hex("#FFFFFF")},
    {R::sidebarForegroundColorDefault, hex("#EBEBEB"), kWhite, hex("#FFFFFF")},
    {R::sidebarForegroundColorSelected, hex("#EFCBA1"), kWhite, hex("#FFFFFF")},
    {R::sidebarFixedForegroundColorDefault, Color::rgb(255, 255, 255), Color::rgb(255, 255, 255),
     Color::rgb(255, 255, 255)},
    {R::sidebarFixedForegroundColorSelected, Color::rgb(205, 172, 131), Color::rgb(205, 172, 131),
     Color::rgb(205, 172, 131)},
    {R::sidebarFixedIconBackgroundColorSelected, Color::rgb(205, 172, 131), Color::rgb(205, 172, 131),
     Color::rgb(255, 255, 255, 0.15)},
    {R::buttonBackgroundColorNormal, App{"Colors/Velmor/Brand/primary"}, App{"Colors/Velmor/Brand/primary"},
     App{"Colors/Velmor/Brand/primary"}},
    {R::buttonBackgroundColorHovered, App{"Colors/Velmor/Brand/secondary"},
     App{"Colors/Velmor/Brand/secondary"}, App{"Colors/Velmor/Brand/secondary"}},
    {R::buttonBackgroundColorPressed, App{"Colors/Velmor/Brand/tertiary"},
     App{"Colors/Velmor/Brand/tertiary"}, App{"Colors/Velmor/Brand/tertiary"}},
    {R::buttonBackgroundColorDisabled, App{"Colors/Velmor/Brand/disablePrimary"},
     App{"Colors/Velmor/Brand/disablePrimary"}, App{"Colors/Velmor/Brand/disablePrimary"}},
    {R::buttonForegroundColorNormal, App{"Colors/Velmor/Text/secondary100"},
     App{"Colors/Velmor/Text/secondary100"}, App{"Colors/Velmor/Text/secondary100"}},
    {R::primaryButtonBackgroundColorNormal, hex("#CDAC83"), hex("#006CE1"), hex("#006CE1")},
    {R::primaryButtonForegroundColorNormal, hex("#0F0F10"), kWhite, kWhite},
    {R::secondaryButtonBackgroundColorNormal, kClear, kWhite, kWhite},
    {R::switchButtonTextColor, hex("#F2F2F2"), hex("#0F0F0F"), hex("#000000")},
    {R::switchButtonBorderColorNormalOn, hex("#DFC9A9"), hex("#FFFFFF"), hex("#006CE1")},
    {R::switchButtonBackgroundColorNormalOn, Color::rgb(205, 172, 131, 0.6), hex("#FFFFFF"), hex("#006CE1")},
    {R::switchButtonCircleColorNormalOn, hex("#FFE9D1"), hex("#181818"), hex("#FFFFFF")},
    {R::comboBoxBorderColorNormal, hex("#5B606C"), hex("#666666"), hex("#818181")},
    {R::comboBoxItemBackgroundNormal, hex("#23272F"), hex("#282828"), kWhite},
    {R::comboBoxItemBackgroundColorNormal, kClear, Color::rgb(0, 0, 0, 0.2), kClear},
    {R::comboBoxCornerColorNormal, kClear, hex("#CCCCCC"), kClear},
    {R::comboBoxExpandedAreaBorder, hex("#5B606C"), hex("#5B606C"), hex("#5B606C")},
    {R::comboBoxExpandedAreaBackground, hex("#23272F"), hex("#23272F"), hex("#23272F")},
    {R::radioButtonBorderNormal, hex("#CDAC83"), hex("#F2F2F2"), hex("#006CE1")},
    {R::presetModeButtonBorderColorDefault, hex("#CDAC83"), hex("#666666"), kClear},
    {R::sliderBarBackgroundColor, hex("#34363C"), hex("#333333"), hex("#818181")},
    {R::popupEULABackgroundColor, hex("#23272F"), hex("#666666"), hex("#FFFFFF")},
};

// The order has to match the values arrays in the tests, which are indexed with the same counter.
// Storing addresses means the keys are not read while statics are still being initialised,
// whatever order the files come in.
const ThemeKey* const kLooks[] = {&ThemeKey::velmorTheme, &ThemeKey::qorTheme, &ThemeKey::standardTheme};

}  // namespace

TEST(ThemeTables, GivenColourRowsInEachLook) {
    for (const Row& row : kRows) {
        const Value* values[] = {&row.velmor, &row.qor, &row.standard};
        for (int look = 0; look < 3; ++look) {
            // The empty second argument means that no colour scheme is known. With an explicit
            // dark appearance none is needed.
            EXPECT_EQ(themeTable(*kLooks[look])->colorEntry(row.role).resolve(AppearancePreference::dark, {}),
                      expected(*values[look]))
                << colorAssetName(row.role) << " in " << *kLooks[look];
        }
    }
}

TEST(ThemeTables, TitleFamilyFollowsTheBackgroundRoleExceptQor) {
    const ColorAsset sameAsTitle[] = {R::titleBarBackgroundColor,     R::borderColor,
                                      R::primaryButtonBorderHover,    R::primaryButtonBorderPressed,
                                      R::primaryButtonBorderDisabled, R::primaryButtonTextDefault,
                                      R::primaryButtonTextHover,      R::primaryButtonTextPressed,
                                      R::primaryButtonTextDisabled};
    // This colour is itself read through namedColor, so the comparisons below show only that the
    // roles agree with it. The fixed values at the end of the test tie it to a real colour.
    const Color title = expected(Title{});
    for (ColorAsset role : sameAsTitle) {
        EXPECT_EQ(VelmorTheme().colorEntry(role).resolve(AppearancePreference::dark, {}), title);
        EXPECT_EQ(StandardTheme().colorEntry(role).resolve(AppearancePreference::dark, {}), title);
    }
    EXPECT_EQ(QorTheme().colorEntry(R::titleBarBackgroundColor).resolve(AppearancePreference::dark, {}),
              title);
    EXPECT_EQ(QorTheme().colorEntry(R::borderColor).resolve(AppearancePreference::dark, {}), title);
    // These seven roles are addressed by number, so adding or moving a role before 45 in
    // ColorAsset shifts the range and the loop then tests other roles.
    for (int role = 39; role <= 45; ++role) {
        EXPECT_EQ(QorTheme().colorEntry(ColorAsset(role)).resolve(AppearancePreference::dark, {}), kClear)
            << role;
    }
    // The catalogue colours come from the bundles, not from a stand-in.
    EXPECT_EQ(title, hex("#1A1E25"));
    EXPECT_EQ(expected(App{"Colors/Velmor/Brand/primary"}), hex("#CDAC83"));
}

TEST(ThemeTables, GradientRows) {
    auto grad = [](std::initializer_list<Color> colors) { return Gradient{colors}; };
    const Gradient red = grad({Color::rgb(153, 0, 48), Color::rgb(76, 0, 24)});
    const Gradient clear2 = grad({kClear, kClear});
    // Builds a pair from two catalogue names that end in 1 and 2. With the suffix Hover they are
    // PrimaryButtonBackgroundColorHover1 and PrimaryButtonBackgroundColorHover2; with an empty
    // suffix the digit follows Color directly.
    auto app2 = [&grad](const char* suffix) {
        const std::string base = std::string("Colors/Velmor/PrimaryButtonBackgroundColor") + suffix;
        return grad({namedColor(base + "1", mainBundle()), namedColor(base + "2", mainBundle())});
    };
    struct GRow {
        GradientAsset role;
        Gradient velmor, qor, standard;
    };
    // The number of colours is part of the expectation. Qor uses a single clear colour for the
    // default and disabled sidebar where the other looks use two, and three colours for the
    // sidebar base. Its primary button has the same red pair in all four states, so pointer
    // feedback there does not come from this gradient.
    const GRow rows[] = {
        {G::primaryButtonBackgroundDefault, app2(""), red, app2("")},
        {G::primaryButtonBackgroundHovered, app2("Hover"), red, app2("Hover")},
        {G::primaryButtonBackgroundPressed, app2("HoverPressed"), red, app2("HoverPressed")},
        {G::primaryButtonBackgroundDisabled, app2("HoverDisabled"), red, app2("HoverDisabled")},
        {G::sidebarBaseBackground, grad({Color::black(), Color::black()}),
         grad({Color::rgb(51, 60, 36, 0.141), Color::rgb(0, 0, 0, 0.149), Color::rgb(0, 0, 0, 0.149)}),
         grad({Color::rgb(0, 116, 255), Color::rgb(20, 82, 204)})},
        {G::sidebarBackgroundColorDefault, clear2, grad({kClear}), clear2},
        {G::sidebarBackgroundColorSelected,
         grad({Color::rgb(250, 222, 189, 0.3), Color::rgb(154, 122, 89, 0.3)}), red,
         grad({Color::grey(1, 0.35), Color::grey(1, 0)})},
        {G::sidebarBackgroundColorHovered,
         grad({Color::rgb(250, 222, 189, 0.3), Color::rgb(154, 122, 89, 0.1)}), red,
         grad({Color::grey(1, 0.15), Color::grey(1, 0)})},
        {G::sidebarBackgroundColorPressed,
         grad({Color::rgb(154, 122, 89, 0.5), Color::rgb(154, 122, 89, 0.1)}), red,
         grad({Color::grey(1, 0.25), Color::grey(1, 0)})},
        {G::sidebarBackgroundColorDisabled, clear2, grad({kClear}), clear2},
        {G::presetModeButtonColorDefault,
         grad({Color::rgb(250, 222, 189, 0.2), Color::rgb(154, 122, 89, 0.3)}),
         grad({Color::rgb(0, 0, 0, 0.3)}), grad({Color::rgb(0, 101, 255), Color::rgb(20, 82, 204)})},
        {G::presetModeButtonColorHovered, grad({Color::rgb(120, 95, 69)}), grad({Color::rgb(8, 54, 76, 0.2)}),
         grad({Color::rgb(36, 141, 255), Color::rgb(0, 108, 225)})},
        {G::presetModeButtonColorPressed, grad({Color::rgb(205, 172, 131)}),
         grad({Color::rgb(77, 8, 12, 0.2)}), grad({Color::rgb(152, 202, 255), Color::rgb(141, 191, 244)})},
        {G::presetModeButtonColorDisabled, grad({Color::rgb(64, 69, 82, 0.2)}),
         grad({Color::rgb(0, 0, 0, 0.3)}), grad({Color::rgb(204, 204, 204)})},
    };
    for (const GRow& row : rows) {
        const Gradient* values[] = {&row.velmor, &row.qor, &row.standard};
        for (int look = 0; look < 3; ++look) {
            // The light appearance is used here and dark for the colour rows; the next test shows
            // for colours that the choice makes no difference in these tables.
            EXPECT_EQ(
                themeTable(*kLooks[look])->gradientEntry(row.role).resolve(AppearancePreference::light, {}),
                *values[look])
                << gradientAssetName(row.role) << " in " << *kLooks[look];
        }
    }
}

TEST(ThemeTables, EveryRoleIsOneValueForAllAppearancesAndResolves) {
    for (const ThemeKey* look : kLooks) {
        const auto table = themeTable(*look);
        // Casting the index to a role relies on the enum running without gaps from 0 to the count.
        // A role added to the enum is covered without a change here.
        for (std::size_t i = 0; i < kColorAssetCount; ++i) {
            const ColorEntry entry = table->colorEntry(ColorAsset(i));
            EXPECT_TRUE(entry.isSingleValue());
            const Color dark = entry.resolve(AppearancePreference::dark, {});
            EXPECT_EQ(entry.resolve(AppearancePreference::light, {}), dark);
            // With the system appearance the scheme argument decides, so a dark scheme has to give
            // the dark result.
            EXPECT_EQ(entry.resolve(AppearancePreference::system, ColorScheme::dark), dark);
        }
        for (std::size_t i = 0; i < kGradientAssetCount; ++i) {
            EXPECT_FALSE(table->gradientEntry(GradientAsset(i))
                             .resolve(AppearancePreference::dark, {})
                             .colors.empty());
        }
    }
    // These lines pin positions in the enum and the matching names. A role inserted before one of
    // them moves its number, and a name list that is out of step with the enum fails here. The
    // names are compared letter for letter, so correcting a spelling in one place only breaks the
    // match.
    EXPECT_EQ(colorAssetName(ColorAsset(228)), "popupEULAContentTextColor");
    EXPECT_EQ(colorAssetName(R::checkboxForgroundColorNormal), "checkboxForgroundColorNormal");
    EXPECT_EQ(static_cast<int>(R::checkboxForgroundColorNormal), 135);
    EXPECT_EQ(static_cast<int>(R::comboBoxExpandedAreaBackground), 184);
}

TEST(ThemeTables, LightDarkEntriesFollowTheAppearance) {
    // The first colour is for light and the second for dark. The first two checks pass the
    // opposite scheme to show that an explicit appearance overrides it; system follows the scheme,
    // and without one it falls back to light.
    const ColorEntry entry(Color::white(), Color::black());
    EXPECT_EQ(entry.resolve(AppearancePreference::light, ColorScheme::dark), Color::white());
    EXPECT_EQ(entry.resolve(AppearancePreference::dark, ColorScheme::light), Color::black());
    EXPECT_EQ(entry.resolve(AppearancePreference::system, ColorScheme::dark), Color::black());
    EXPECT_EQ(entry.resolve(AppearancePreference::system, std::nullopt), Color::white());
}

TEST(ThemeKeys, StaticsNamesAndList) {
    EXPECT_EQ(ThemeKey("velmorTheme"), ThemeKey::velmorTheme);
    // Equal keys must hash alike, or a key built from text would miss the entry stored under the
    // static one in a hash container.
    EXPECT_EQ(std::hash<ThemeKey>{}(ThemeKey("velmorTheme")), std::hash<ThemeKey>{}(ThemeKey::velmorTheme));
    // Keys compare by their exact text, so a different capital makes a different key.
    EXPECT_FALSE(ThemeKey("VelmorTheme") == ThemeKey::velmorTheme);
    // named gives the capitalised form, which is not itself a valid key: the line above shows that
    // such a spelling compares unequal.
    EXPECT_EQ(named(ThemeKey::qorTheme), "QorTheme");
    EXPECT_EQ(named(ThemeKey::velmorTheme), "VelmorTheme");
    EXPECT_EQ(named(ThemeKey::standardTheme), "StandardTheme");
    // The order of the list is part of the comparison, not just its contents.
    EXPECT_EQ(themes(),
              (std::vector<ThemeKey>{ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}));
    EXPECT_EQ(initialThemeKey(), ThemeKey::standardTheme);
    EXPECT_EQ(initialAppearance(), AppearancePreference::dark);
}

TEST(ThemeKeysDeathTest, UndefinedThemeStopsTheProgram) {
    // The checks below run in a child process, so the stop is observed there while the remaining
    // tests go on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(themeTable(ThemeKey("nightTheme")), "You are accessing an undefined theme.");
    // A lower-case t is enough to make the key unknown. The lookup does not fall back to a similar
    // name or to the initial look.
    EXPECT_DEATH(named(ThemeKey("qortheme")), "You are accessing an undefined theme.");
}
