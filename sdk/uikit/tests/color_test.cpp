#include "lumora/uikit/color.h"

#include <gtest/gtest.h>

#include <QColor>

#include "lumora/uikit/kit_qt.h"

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

TEST(ColorContrast, RatiosOfKnownPairs) {
    using lumora::sdk::contrastRatio;
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(112, 112, 112), QColor(112, 112, 112)), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(112, 112, 112), QColor(241, 243, 247)), 4.5, 0.1);
    // Translucent colours count as laid over black: grey 102 at 50 % is grey 51.
    EXPECT_NEAR(contrastRatio(QColor::fromRgbF(0.4, 0.4, 0.4, 0.5), QColor(51, 51, 51)), 1.0, 0.02);
}

TEST(ColorContrast, CompositingAndTheStrongerOfTwo) {
    using lumora::sdk::composited;
    using lumora::sdk::moreContrasting;
    // Half white over black is mid grey; a translucent ground is itself laid over black first.
    EXPECT_EQ(composited(QColor(255, 255, 255, 128), Qt::black).toRgb(), QColor(128, 128, 128));
    EXPECT_EQ(composited(QColor(255, 0, 0, 0), QColor(255, 255, 255, 128)).toRgb(), QColor(128, 128, 128));
    EXPECT_EQ(moreContrasting(Qt::black, Qt::white, Qt::black), QColor(Qt::white));
    EXPECT_EQ(moreContrasting(Qt::white, Qt::white, Qt::black), QColor(Qt::black));
    // A translucent candidate counts as laid over the ground: white at 10 % barely shows on black.
    EXPECT_EQ(moreContrasting(Qt::black, QColor(255, 255, 255, 26), QColor(90, 90, 90)), QColor(90, 90, 90));
}
