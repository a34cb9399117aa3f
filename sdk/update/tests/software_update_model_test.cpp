/*
 * Pins down the update code's text handling with GoogleTest: ordering version strings, parsing and
 * encoding update records, building a version text from bundle info, and taking an installer's
 * file name from a URL path. Most tests walk a table of inputs and expected results, and print the
 * failing input where the table alone would not show it. One sample record is shared by the
 * parsing and encoding tests, which also edit it to make bad records, so its exact spelling
 * matters to several of them.
 */
#include "lumora/update/software_update_model.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "../download_folder.h"
#include "lumora/update/bundle_version.h"

using namespace lumora::sdk;

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests fix only the direction and not the size:
// for -7 it gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

// Key order and the lack of spaces are part of the expected toJson() output, and replaced()
// searches for snippets of this text, so an edit here must be carried into both tests.
const char* kGoodRecord =
    R"({"title":"Lumora Center","version":"1.2.0.10","releaseDate":"2024-05-01","downloadURL":"https://h/a.pkg",)"
    R"("releaseNote":"fixes","checksum":"ab","fileSize":"12 MB","criticalUpdate":false})";

}  // namespace

TEST(CompareVersions, ComparesDigitRunsByValueAndTheRestByCharacterCode) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // "1.10" against "1.9" is the telling case: by characters '1' sorts before '9', but as numbers
    // 10 is above 9. A string that is a prefix of the other sorts first.
    for (const auto& c : std::vector<Case>{
             {"1.2.0.10", "1.2.0.9", 1},
             {"1.10", "1.9", 1},
             {"1.2.0", "1.2.0.1", -1},
             {"1.2.0.9", "1.2.0.9", 0},
             {"1.1.9.99", "1.2.0.9", -1},
             {"2", "10", -1},
             {"1.02", "1.2", 0},  // leading zeros do not change a number's value
             {"100000000000000000000001", "99999999999999999999999", 1},  // beyond 64 bits
             {"1.2a", "1.2b", -1},
             {"1.2B", "1.2a", -1},                // case-sensitive: upper case sorts first
             {"1.2.0.1", "Unknown.Unknown", -1},  // digits sort before letters
             {"", "0", -1},
             {"", "", 0},
         }) {
        EXPECT_EQ(sign(compareVersions(c.left, c.right)), c.order) << c.left << " vs " << c.right;
        // Swapping the arguments must flip the sign, and equal versions must stay at 0.
        EXPECT_EQ(sign(compareVersions(c.right, c.left)), -c.order) << c.right << " vs " << c.left;
    }
}

TEST(ParseUpdateList, ReadsCompleteRecordsInOrderAndIgnoresOtherKeys) {
    // Empty strings count as present values, and the unknown "extra" key must not spoil the
    // record.
    const std::string second =
        R"({"title":"t","version":"0.9","releaseDate":"","downloadURL":"https://h/b.pkg","releaseNote":"",)"
        R"("checksum":"cd","fileSize":"1","criticalUpdate":true,"extra":[1,2]})";
    const auto list = parseUpdateList(std::string("[") + kGoodRecord + "," + second + "]");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].title, "Lumora Center");
    EXPECT_EQ((*list)[0].version, "1.2.0.10");
    EXPECT_EQ((*list)[0].releaseDate, "2024-05-01");
    EXPECT_EQ((*list)[0].downloadURL, "https://h/a.pkg");
    EXPECT_EQ((*list)[0].releaseNote, "fixes");
    EXPECT_EQ((*list)[0].checksum, "ab");
    EXPECT_EQ((*list)[0].fileSize, "12 MB");
    EXPECT_FALSE((*list)[0].criticalUpdate);
    EXPECT_EQ((*list)[1].version, "0.9");
    EXPECT_TRUE((*list)[1].criticalUpdate);
    // An empty array is a successful parse with no entries, unlike the failures below.
    EXPECT_EQ(parseUpdateList("[]")->size(), 0u);
}

TEST(ParseUpdateList, RejectsTheWholeListForOneBadRecord) {
    const std::string good = kGoodRecord;
    // Swaps one snippet in a fresh copy of the good record. The snippet must occur verbatim, since
    // std::string::replace throws when find() returns npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return "[" + text + "]";
    };
    // Covers text that is not a complete array, an element that is no object, missing keys and
    // wrongly typed values. In the ",42]" case a valid record comes first, and still nothing is
    // returned.
    for (const std::string& text : std::vector<std::string>{
             "", "not json",
             good,  // an object, not an array
             "[" + good + ",", "[" + good + ",42]", replaced(R"(,"criticalUpdate":false)", ""),
             replaced(R"("fileSize":"12 MB")", R"("fileSize":12)"),
             replaced(R"("version":"1.2.0.10")", R"("version":null)"),
             replaced(R"("criticalUpdate":false)", R"("criticalUpdate":"false")"),
             replaced(R"("title":"Lumora Center",)", ""),
             "[\"\xff\xfe\"]",  // not UTF-8
         }) {
        EXPECT_FALSE(parseUpdateList(text)) << text;
    }
}

TEST(SoftwareUpdateModel, EqualsAndHashesOverAllFieldsAndEncodesTheKeysInOrder) {
    const SoftwareUpdateModel model = parseUpdateList(std::string("[") + kGoodRecord + "]")->front();
    EXPECT_EQ(model.toJson(), kGoodRecord);
    EXPECT_EQ(parseUpdateList(std::string("[").append(model.toJson()).append("]"))->front(), model);
    SoftwareUpdateModel other = model;
    other.criticalUpdate = true;
    EXPECT_NE(other, model);
    // The repeated model collapses only if equal models hash alike, leaving two elements from
    // three.
    std::unordered_set<SoftwareUpdateModel> set{model, model, other};
    EXPECT_EQ(set.size(), 2u);
}

TEST(BundleVersionText, JoinsTheTwoKeysWithUnknownForWhatIsMissing) {
    struct Case {
        // nullopt stands for having no info text at all, which gives the same result as unparsable
        // text.
        std::optional<std::string> info;
        const char* version;
    };
    // Each half falls back separately: the number 1 is not a string, so it becomes Unknown while
    // "15" is kept.
    for (const auto& c : std::vector<Case>{
             {R"({"CFBundleShortVersionString":"1.2.0","CFBundleVersion":"15"})", "1.2.0.15"},
             {R"({"CFBundleShortVersionString":"1.2.0"})", "1.2.0.Unknown"},
             {R"({"CFBundleShortVersionString":1,"CFBundleVersion":"15"})", "Unknown.15"},
             {"broken", "Unknown.Unknown"},
             {std::nullopt, "Unknown.Unknown"},
         }) {
        EXPECT_EQ(bundleVersionText(c.info), c.version);
    }
}

TEST(InstallerFileName, DecodesTheLastComponentAndRefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> name;
    };
    // "..%2Fetc%2Fpasswd" shows that the path is split before decoding: the decoded slashes then
    // cause a refusal, where the reverse order would yield "passwd". Encoded dots, a NUL byte and
    // broken escapes are refused too.
    for (const auto& c : std::vector<Case>{
             {"/pub/App/LumoraCenter%201.2.pkg", "LumoraCenter 1.2.pkg"},
             {"/a.pkg", "a.pkg"},
             {"/", std::nullopt},
             {"", std::nullopt},
             {"/pub/", std::nullopt},
             {"/pub/.", std::nullopt},
             {"/pub/..", std::nullopt},
             {"/pub/%2e%2E", std::nullopt},
             {"/pub/..%2Fetc%2Fpasswd", std::nullopt},
             {"/pub/a%00.pkg", std::nullopt},
             {"/pub/a%zz.pkg", std::nullopt},
             {"/pub/a%2", std::nullopt},
         }) {
        EXPECT_EQ(update_detail::installerFileName(c.path), c.name) << c.path;
    }
}
