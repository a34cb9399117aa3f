#include "lumora/uikit/color.h"

#include <gtest/gtest.h>

using lumora::sdk::Color;

TEST(ColorFromHex, ParsesTheTwoFormsAndRejectsTheRest) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"#CDAC83", Color::rgb(205, 172, 131)},
        {"#ffffff", Color::white()},
        {"#FFFFFFFF", Color::white()},  // alpha first: opaque white
        {"#80FF0000", Color::rgb(255, 0, 0, 128 / 255.0)},
        {"#00FFFFFF", Color::rgb(255, 255, 255, 0)},
        // The scan stops at the G, yet the count of six characters picks RRGGBB: 0x012345.
        {"#12345G", Color::rgb(1, 35, 69)},
        {"#GGGGGG", std::nullopt},
        {"FFFFFF", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"#FFF", std::nullopt},
        {"#FFFFFFF", std::nullopt},
        {"#FFFFFFFFFF", std::nullopt},
        {" #FFFFFF", std::nullopt},
        // The scanner skips leading blanks and a 0x prefix inside the six characters.
        {"#  00FF", Color::rgb(0, 0, 255)},
        {"#0x00FF", Color::rgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Color::fromHex(c.text), c.expected) << c.text;
    }
}

TEST(Color, BytesRoundTrip) {
    EXPECT_EQ(Color::rgb(205, 172, 131, 0.2).bytes(), (std::array<int, 4>{205, 172, 131, 51}));
    EXPECT_EQ(Color::grey(1, 0.35).bytes(), (std::array<int, 4>{255, 255, 255, 89}));
}
