// The plug-ins' bundles as the build leaves them: every image is a symbol of the icon font or a drawing
// kept on purpose, each symbol stands out from what the page paints under it, and images that stand for
// different things look different.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "lumora/uikit/kit_qt.h"
#include "symbol_table.h"

namespace {

using lumora::artwork::bundleImageNames;
using lumora::artwork::groundFor;
using lumora::artwork::readSymbolTable;
using lumora::artwork::symbolFor;
using lumora::artwork::SymbolTable;

const char* const kSymbolBundles[] = {"Pellora", "ChromasetPlugin", "Tessaly"};

QString bundleFolder(const std::string& bundle) {
    return QStringLiteral(LUMORA_FRAMEWORKS) + '/' + QString::fromStdString(bundle) + ".framework/Resources";
}

SymbolTable tableOf(const std::string& bundle) {
    const QString file =
        QStringLiteral(LUMORA_SYMBOL_TABLES) + '/' + QString::fromStdString(bundle) + ".json";
    auto read = readSymbolTable(file.toStdString());
    EXPECT_TRUE(read.table) << read.error;
    return read.table ? *read.table : SymbolTable{};
}

QImage imageOf(const std::string& bundle, const std::string& name) {
    QImage image(bundleFolder(bundle) + "/" + QString::fromStdString(name) + ".png");
    EXPECT_FALSE(image.isNull()) << bundle << ": " << name;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The contrast the image's ink reaches over the ground: the picture laid over it, the ratio of each
// pixel that differs from the ground at all, the value that a quarter of them reach or pass (so that the
// antialiased edges of a thin stroke do not count as its colour). No ink at all reads as 1.
double inkContrast(const QImage& image, const QColor& ground) {
    std::vector<double> ratios;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double ratio = lumora::sdk::contrastRatio(
                lumora::sdk::composited(image.pixelColor(x, y), ground), ground);
            if (ratio > 1.05) ratios.push_back(ratio);
        }
    }
    if (ratios.empty()) return 1;
    const auto at = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 4);
    std::nth_element(ratios.begin(), at, ratios.end(), std::greater<>());
    return *at;
}

TEST(SymbolArtwork, EveryImageOfABundleIsASymbolOrAKeptDrawing) {
    for (const std::string bundle : kSymbolBundles) {
        const SymbolTable table = tableOf(bundle);
        const auto names = bundleImageNames(bundleFolder(bundle));
        EXPECT_FALSE(names.empty()) << bundle;
        for (const std::string& name : names) {
            EXPECT_NE(symbolFor(table, name), nullptr) << bundle << ": no symbol for " << name;
        }
    }
}

TEST(SymbolArtwork, IconsStandOutFromTheirGroundByThreeToOne) {
    int checked = 0;
    for (const std::string bundle : kSymbolBundles) {
        const SymbolTable table = tableOf(bundle);
        for (const std::string& name : bundleImageNames(bundleFolder(bundle))) {
            const auto ground = groundFor(table, name);
            if (!ground) continue;
            ++checked;
            EXPECT_GE(inkContrast(imageOf(bundle, name), *ground), 3.0)
                << bundle << ": " << name << " on " << ground->name().toStdString();
        }
    }
    // The strip's arrows, the sidebar icons and the check marks of every look at least.
    EXPECT_GE(checked, 30);
}

TEST(SymbolArtwork, ImagesOfDifferentThingsLookDifferent) {
    struct Pair {
        const char* bundle;
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {
        {"Pellora", "STD_QTV/kavo_qnc_preset_mode_icon_Rec2020_n",
         "STD_QTV/kavo_qnc_preset_mode_icon_Rec709_n"},
        {"Pellora", "STD_QTV/kavo_qnc_mode_icon_User_Mode_1_n", "STD_QTV/kavo_qnc_mode_icon_User_Mode_2_n"},
        {"Pellora", "STD_QTV/kavo_qnc_mode_icon_User_Mode_2_n", "STD_QTV/kavo_qnc_mode_icon_User_Mode_3_n"},
        {"ChromasetPlugin", "STD_kavo_qnc_icon_color_calibration_mode_rec2020_n",
         "STD_kavo_qnc_icon_color_calibration_mode_rec709_n"},
        {"ChromasetPlugin", "STD_kavo_qnc_icon_osd_control_user1_n", "STD_kavo_qnc_icon_osd_control_user2_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_01_n", "kavo_qnc_std_mode_style_icon_pip_02_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_01_n", "kavo_qnc_std_mode_style_icon_pip_03_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_01_n", "kavo_qnc_std_mode_style_icon_pip_04_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_02_n", "kavo_qnc_std_mode_style_icon_pip_03_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_02_n", "kavo_qnc_std_mode_style_icon_pip_04_n"},
        {"Tessaly", "kavo_qnc_std_mode_style_icon_pip_03_n", "kavo_qnc_std_mode_style_icon_pip_04_n"},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NE(imageOf(pair.bundle, pair.first), imageOf(pair.bundle, pair.second))
            << pair.bundle << ": " << pair.first << " and " << pair.second;
    }
}

TEST(SymbolArtwork, DisabledImagesOfEveryLookAreDrawnDisabled) {
    const SymbolTable table = tableOf("Tessaly");
    const auto disabled = lumora::artwork::colourFor(table.colours, "kavo_qnc_std_mode_style_icon_pip_01_d");
    ASSERT_TRUE(disabled);
    int checked = 0;
    for (const std::string& name : bundleImageNames(bundleFolder("Tessaly"))) {
        const bool isDisabled = name.ends_with("_d") || name.ends_with("_d_off") || name.ends_with("_d_on");
        if (!isDisabled) continue;
        ++checked;
        EXPECT_EQ(lumora::artwork::colourFor(table.colours, name), disabled) << name;
    }
    // The gaming look's cards, switched off and at the favourites' limit, among them.
    EXPECT_GE(checked, 3);
    EXPECT_NE(imageOf("Tessaly", "kavo_qnc_qor_mode_style_icon_pip_01_d_off"),
              imageOf("Tessaly", "kavo_qnc_qor_mode_style_icon_pip_01_n"));
}

// The height of the lowest band of rows that hold ink (a label under its glyph), inside the picture's
// edge; 0 when there is none.
int lowestInkBandHeight(const QImage& image) {
    const QColor plate = image.pixelColor(image.width() / 2, image.height() - 3);
    const auto inked = [&](int y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (std::abs(image.pixelColor(x, y).lightness() - plate.lightness()) > 60) return true;
        }
        return false;
    };
    int y = image.height() - 3;
    while (y > 2 && !inked(y)) --y;
    const int bottom = y;
    while (y > 2 && inked(y)) --y;
    return bottom - y;
}

TEST(SymbolArtwork, ModeTabsDrawTheirLabelsAtOneSize) {
    for (const char* look : {"STD_kavo_qnc_", "Velmor_kavo_qnc_kr_", "QOR_kavo_qnc_kr_"}) {
        std::vector<int> heights;
        for (const char* mode : {"multi_frame", "pip_pbp", "kvm"}) {
            const std::string name = (QString(look) + "multiscreen_mode_icon_" + mode + "_n").toStdString();
            heights.push_back(lowestInkBandHeight(imageOf("Tessaly", name)));
        }
        // Ascenders and the slash reach a little further than capitals; a size that follows the
        // word's length differs by many rows.
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_GT(*low, 0) << look;
        EXPECT_LE(*high - *low, 3) << look << ": " << heights[0] << ", " << heights[1] << ", " << heights[2];
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
