/*
 * Follows mode-capability data from JSON text to the rows that PelloraContext holds for a product
 * line. The decoder tests build a valid asset with modeObject and asset, change one detail and
 * check that the text is either decoded into rows or rejected as a whole. The load tests go
 * through a bundle and look at what ends up in the context, above all after a failure. The last
 * test loads the shipped assets and compares their mode indexes with the preset tables.
 */
#include "model/mode_config_parser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/pellora_context.h"
#include "model/preset_catalogue.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::ProductLine;

namespace {

// The members that a mode object must have. The rejection test erases them one by one and expects
// a failure for each, so a key listed here that the decoder does not require makes that test fail.
const char* const kModeKeys[] = {"ModeIndex",
                                 "ModeName",
                                 "Brightness",
                                 "Contrast",
                                 "Saturation",
                                 "Hue",
                                 "OverDrive",
                                 "Umbrex",
                                 "Sharpness",
                                 "DNLR",
                                 "Gamma",
                                 "BlueLightFilter",
                                 "ColorTemperature",
                                 "RedGain",
                                 "GreenGain",
                                 "BlueGain",
                                 "RedOffset",
                                 "GreenOffset",
                                 "BlueOffset",
                                 "SixAxisSaturationR",
                                 "SixAxisSaturationG",
                                 "SixAxisSaturationB",
                                 "SixAxisSaturationC",
                                 "SixAxisSaturationM",
                                 "SixAxisSaturationY",
                                 "DynamicDimming",
                                 "Rotation",
                                 "InputRange",
                                 "BlackSignal",
                                 "BlackBacklight"};

// A mode object with every flag "False" except those named.
nlohmann::json modeObject(const std::string& index, std::initializer_list<const char*> trueFlags = {}) {
    nlohmann::json mode = nlohmann::json::object();
    for (const char* key : kModeKeys) {
        mode[key] = "False";
    }
    // The loop has filled these two with "False" as well, so they must be set after it.
    mode["ModeIndex"] = index;
    mode["ModeName"] = "Mode " + index;
    // Comes last so that the named flags win over the defaults. A misspelt name would add a
    // further member instead of raising an error.
    for (const char* key : trueFlags) {
        mode[key] = "True";
    }
    return mode;
}

// The root is an array of blocks, and this builds one with a single block; tests that need a
// second block push it themselves.
nlohmann::json asset(std::vector<nlohmann::json> modes, const std::string& series = "Gaming") {
    return nlohmann::json::array(
        {{{"FileInfo", {{"Series", series}, {"Version", "1"}}}, {"ModeCapabilities", std::move(modes)}}});
}

TEST(ModeAssetTest, DecodesBlocksAndModesInOrderWithFlagsOnlyForTrue) {
    auto data =
        asset({modeObject("01", {"Brightness", "OverDrive", "BlackBacklight", "DNLR"}), modeObject("1F")});
    // Neither a lower-case "true" nor a "True " with a trailing space equals "True", so both flags
    // must come out false without the asset being rejected.
    data[0]["ModeCapabilities"][1]["Hue"] = "true";
    data[0]["ModeCapabilities"][1]["Contrast"] = "True ";
    // This block uses index 01 again under another series. It must give a third row, so rows are
    // not merged by index.
    data.push_back({{"FileInfo", {{"Series", "Other"}, {"Version", "2"}}},
                    {"ModeCapabilities", {modeObject("01", {"Hue"})}}});
    RecordingLogger logger;
    const auto rows = ModeConfigPaser::decodeModeCapability(&logger, data.dump());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].series, "Gaming");
    EXPECT_EQ((*rows)[0].modeName, "Mode 01");
    EXPECT_TRUE((*rows)[0].brightness);
    // The member OverDrive is the one that arrives as glidara, so JSON names and field names do
    // not match one to one.
    EXPECT_TRUE((*rows)[0].glidara);
    EXPECT_TRUE((*rows)[0].backlight);
    EXPECT_TRUE((*rows)[0].dnlr);
    EXPECT_FALSE((*rows)[0].hue);
    // The index text is hexadecimal: "1F" gives 31.
    EXPECT_EQ((*rows)[1].modeIndex, 0x1Fu);
    EXPECT_FALSE((*rows)[1].hue);
    EXPECT_FALSE((*rows)[1].contrast);
    EXPECT_EQ((*rows)[2].series, "Other");
    EXPECT_EQ((*rows)[2].version, "2");
    EXPECT_TRUE((*rows)[2].hue);
    EXPECT_TRUE(logger.lines().empty());
}

TEST(ModeAssetTest, RejectsTheWholeAssetForAnyMissingOrMistypedMember) {
    std::vector<std::pair<std::string, std::string>> cases;  // description, data
    for (const char* key : kModeKeys) {
        // The first mode stays whole and the second one is damaged, so a decoder that returned the
        // rows read up to the error would be caught.
        auto data = asset({modeObject("01"), modeObject("02")});
        data[0]["ModeCapabilities"][1].erase(key);
        cases.emplace_back(std::string("missing ") + key, data.dump());
    }
    auto boolean = asset({modeObject("01")});
    // Flags are texts, so a real JSON true is a type error and not another way to write "True".
    boolean[0]["ModeCapabilities"][0]["Brightness"] = true;
    cases.emplace_back("JSON boolean", boolean.dump());
    auto number = asset({modeObject("01")});
    number[0]["ModeCapabilities"][0]["ModeIndex"] = 1;
    cases.emplace_back("number index", number.dump());
    auto noInfo = asset({modeObject("01")});
    noInfo[0].erase("FileInfo");
    cases.emplace_back("no FileInfo", noInfo.dump());
    auto noVersion = asset({modeObject("01")});
    noVersion[0]["FileInfo"].erase("Version");
    cases.emplace_back("no Version", noVersion.dump());
    // Index 0 takes the block out of its array: the content is valid, but the root is an object.
    cases.emplace_back("object root", asset({modeObject("01")})[0].dump());
    cases.emplace_back("not JSON", "[{");
    cases.emplace_back("empty", "");
    cases.emplace_back("array of numbers", "[1]");
    for (const auto& [what, data] : cases) {
        RecordingLogger logger;
        EXPECT_FALSE(ModeConfigPaser::decodeModeCapability(&logger, data)) << what;
        // An assertion rather than an expectation, because the lines below index the first entry.
        ASSERT_EQ(logger.lines().size(), 1u) << what;
        EXPECT_EQ(logger.lines()[0].level, lumora::sdk::LoggerLevel::Error);
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test; the rest of the message is left open.
        EXPECT_EQ(logger.lines()[0].message.rfind("[Pellora]Error decoding JSON: ", 0), 0u) << what;
    }
}

TEST(ModeAssetTest, FlagTextsOtherThanTrueAreFalse) {
    for (const char* text : {"true", "TRUE", "True ", "1", ""}) {
        auto data = asset({modeObject("01")});
        data[0]["ModeCapabilities"][0]["Gamma"] = text;
        const auto rows = ModeConfigPaser::decodeModeCapability(nullptr, data.dump());
        // A wrong text differs from a wrong type: the asset is accepted and the flag reads as
        // false.
        ASSERT_TRUE(rows) << text;
        EXPECT_FALSE((*rows)[0].gamma) << text;
    }
}

TEST(ModeAssetTest, EmptyArrayIsAcceptedAndGivesNoRows) {
    const auto rows = ModeConfigPaser::decodeModeCapability(nullptr, "[]");
    // Tests that a result is present, not that it has content; a rejected asset would give no
    // result at all.
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(HexScannerTest, Cases) {
    // Leading white space and a 0x prefix are skipped, then digits are taken up to the first
    // character that is not hexadecimal. "1Fz" thus stops at 31, while in "1Fab" the a and b still
    // count and give 0x1FAB. Without digits the result is 0, and the minus sign in "-1" is no
    // digit. "100000000" needs 33 bits and is held at the maximum instead of wrapping round to 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1F", 31},
        {"0x1f", 31},
        {" 0X1F", 31},
        {"\n\t1F", 31},
        {"1Fz", 31},
        {"1Fab", 0x1FAB},
        {"", 0},
        {"zz", 0},
        {"0x", 0},
        {"0", 0},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"100000000", 0xFFFFFFFFu},
        {"0F01", 0x0F01},
        {"-1", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(scanHexUInt32(text), expected) << '"' << text << '"';
    }
}

TEST(ModeAssetLoadTest, UnsupportedLinesLogAndTouchNothing) {
    PelloraContext context;
    // The row planted here would be lost if a load for an unsupported line cleared or replaced
    // rows of Gaming.
    context.setModeRows(ProductLine::Gaming, {UIModeControlAbleByConfig{}});
    for (const auto line : {ProductLine::LightBar, ProductLine::NONE}) {
        RecordingLogger logger;
        ModeConfigPaser::loadModeCapability(context, line, &logger, shippedBundle());
        ASSERT_EQ(logger.messages().size(), 1u);
        EXPECT_EQ(logger.messages()[0], line == ProductLine::LightBar
                                            ? "[Pellora]Unsupported or no device series: LightBar."
                                            : "[Pellora]Unsupported or no device series: NONE.");
    }
    EXPECT_EQ(context.modeRows(ProductLine::Gaming).size(), 1u);
}

TEST(ModeAssetLoadTest, AFailedLoadLeavesItsLineWithoutRowsAndNeverWithAnotherLinesRows) {
    TemporaryFolder folder;
    folder.write("DisplayModeCapability_Gaming.json", asset({modeObject("01", {"Brightness"})}).dump());
    // Valid JSON with the wrong root, so this load fails in decoding. MainStream gets no file at
    // all, so that one fails earlier, in finding its asset.
    folder.write("DisplayModeCapability_Velmor.json", "{\"not\": \"an array\"}");
    const auto bundle = lumora::sdk::Bundle::open(folder.path());
    PelloraContext context;
    RecordingLogger logger;
    ModeConfigPaser::loadModeCapability(context, ProductLine::Gaming, &logger, bundle);
    ASSERT_EQ(context.modeRows(ProductLine::Gaming).size(), 1u);

    // An old row is planted first, so the empty list afterwards shows that the failed load removed
    // it.
    context.setModeRows(ProductLine::MainStream, {UIModeControlAbleByConfig{}});
    ModeConfigPaser::loadModeCapability(context, ProductLine::MainStream, &logger, bundle);
    EXPECT_TRUE(logger.contains("[Pellora]Failed to load JSON asset for MainStream."));
    EXPECT_TRUE(context.modeRows(ProductLine::MainStream).empty());

    ModeConfigPaser::loadModeCapability(context, ProductLine::Velmor, &logger, bundle);
    EXPECT_TRUE(context.modeRows(ProductLine::Velmor).empty());
    EXPECT_EQ(context.modeRows(ProductLine::Gaming).size(), 1u);

    // A null bundle ends like a missing file, with the same kind of log message.
    ModeConfigPaser::loadModeCapability(context, ProductLine::Portable, &logger, nullptr);
    EXPECT_TRUE(logger.contains("[Pellora]Failed to load JSON asset for Portable."));
}

// Every preset value the strip can select on a line has a mode row in the line's shipped asset.
// Velmor monitors read a plain preset p back as p x 256 + 0xFF and an HDR preset with its sub-mode.
TEST(ShippedAssetsTest, EveryLineHasARowForEverySelectablePreset) {
    const auto bundle = shippedBundle();
    ASSERT_TRUE(bundle);
    auto loadedIndexes = [&](ProductLine line) {
        // A fresh context for each line, so rows loaded for another line cannot stand in for
        // missing ones.
        PelloraContext context;
        RecordingLogger logger;
        ModeConfigPaser::loadModeCapability(context, line, &logger, bundle);
        // The streamed part is evaluated when the check fails, which means that something was
        // logged, so front() has an entry to return.
        EXPECT_TRUE(logger.lines().empty()) << logger.messages().front();
        std::set<std::uint32_t> indexes;
        for (const auto& row : context.modeRows(line)) {
            indexes.insert(row.modeIndex);
        }
        return indexes;
    };
    // The second argument serves to deduce T, which selects the preset table; its value is not
    // used.
    auto expectFamily = [&]<typename T>(ProductLine line, T) {
        const auto indexes = loadedIndexes(line);
        for (const auto& entry : presetTable<T>()) {
            // The none entry stands for no preset, so no row is expected for it.
            if (entry.preset != T::none) {
                EXPECT_TRUE(indexes.contains(rawValue(entry.preset))) << rawValue(entry.preset);
            }
        }
    };
    expectFamily(ProductLine::Gaming, GamingPreset::none);
    expectFamily(ProductLine::MainStream, LustrelPreset::none);
    expectFamily(ProductLine::Portable, PortablePreset::none);

    const auto velmor = loadedIndexes(ProductLine::Velmor);
    for (const auto& entry : kVelmorPresets) {
        const auto p = rawValue(entry.preset);
        if (entry.preset == VelmorPreset::none) {
            continue;
        }
        // These three presets need a row for each of the sub-modes 0 to 2, with the preset in the
        // high byte: 0x0F with sub-mode 2 gives 0x0F02.
        if (p == 0x0F || p == 0x10 || p == 0x14) {
            for (std::uint32_t subMode = 0; subMode <= 2; ++subMode) {
                EXPECT_TRUE(velmor.contains(p << 8 | subMode)) << p << "/" << subMode;
            }
        } else {
            // The low byte is zero after the shift, so the or equals an addition: a preset of 1
            // would give 0x01FF, or 511.
            EXPECT_TRUE(velmor.contains(p << 8 | 0xFF)) << p;
        }
    }
}

}  // namespace
