/*
 * Checks how displays are paired with I/O service records. A display's information dictionary is
 * turned into four-character keys, each with a position in the EDID UUID. A record then scores
 * points for keys found at those positions and for an equal path, product name or serial number,
 * and matchServices hands out the pairs from the highest score down. The tests follow that path
 * from keys to scores to assignment. Display information reaches matchServices through a lookup
 * callback, which returns no value for a display without a dictionary.
 */
#include "lumora/monitor/display_binding.h"

#include <gtest/gtest.h>

#include <map>

using lumora::platform::DisplayInformation;
using namespace lumora::sdk;

namespace {

// A display whose EDID UUID would be 2ECF0127-0000-0000-1A1E-0104B53B2178.
DisplayInformation sampleInfo() {
    DisplayInformation info;
    info.yearOfManufacture = 2020;
    info.weekOfManufacture = 26;
    info.vendorID = 0x2ECF;
    info.productID = 0x2701;
    // The sizes are in millimetres, but the UUID holds whole centimetres in hexadecimal: 597 gives
    // 59 or 3B, and 336 gives 33 or 21.
    info.horizontalImageSize = 597;
    info.verticalImageSize = 336;
    info.serialNumber = 4242;
    info.displayLocation = "/drm/card0-DP-1";
    // The German name stands first, so a score for the English one shows that the locale decides
    // and not the position.
    info.productNames = {{"de_DE", "Bildschirm"}, {"en_US", "KVO Q27"}};
    return info;
}

// The defaults match nothing in sampleInfo, so a case scores just for the fields it fills in.
IOregService record(std::string uuid, std::string path = {}, std::string name = {}, std::int64_t serial = 0,
                    int location = 1) {
    IOregService r;
    r.edidUUID = std::move(uuid);
    r.ioDisplayLocation = std::move(path);
    r.productName = std::move(name);
    r.serialNumber = serial;
    r.serviceLocation = location;
    r.location = "External";
    return r;
}

}  // namespace

TEST(DisplayBinding, UuidKeysComeFromTheInformationDictionary) {
    auto info = sampleInfo();
    auto keys = edidUuidKeys(info);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, "2ECF");
    EXPECT_EQ(keys[0].loc, 0);
    EXPECT_EQ(keys[1].key, "0127");  // product id byte-swapped
    EXPECT_EQ(keys[1].loc, 4);
    // Week 26 is 1A and 2020 - 1990 = 30 is 1E, joined in that order right after the third hyphen.
    EXPECT_EQ(keys[2].key, "1A1E");
    EXPECT_EQ(keys[2].loc, 19);
    EXPECT_EQ(keys[3].key, "3B21");  // 597 mm -> 59 -> 3B
    EXPECT_EQ(keys[3].loc, 30);

    info.yearOfManufacture = 1985;  // before 1990 gives the piece 00
    EXPECT_EQ(edidUuidKeys(info)[2].key, "1A00");
    info.horizontalImageSize = 9999;  // clamped to FF
    EXPECT_EQ(edidUuidKeys(info)[3].key, "FF21");
    // One missing field empties the whole list instead of dropping its own key, so the list must
    // be checked before it is indexed.
    info.weekOfManufacture.reset();
    EXPECT_TRUE(edidUuidKeys(info).empty());
}

TEST(DisplayBinding, MatchScoreTable) {
    const std::string uuid = "2ECF0127-0000-0000-1A1E-0104B53B2178";
    const std::string path = "/drm/card0-DP-1";
    struct Case {
        const char* what;
        IOregService record;
        int score;
    };
    // An equal path is worth 10, and each key, the name and the serial number are worth 1, so a
    // full match gives 10 + 4 + 1 + 1 = 16. Everything besides the path adds up to 6 and can't
    // outweigh it.
    const Case cases[] = {
        {"everything", record(uuid, path, "kvo q27", 4242), 16},
        {"vendor and product pieces and the path", record("2ECF0127-0000-0000-FFFF-FFFFFFFFFFFF", path), 12},
        {"only the path", record("", path), 10},
        {"only the four pieces", record(uuid), 4},
        {"the English name, ignoring case", record("", "", "KVO Q27"), 1},
        {"not the first locale's name", record("", "", "Bildschirm"), 0},
        {"the serial number", record("", "", "", 4242), 1},
        {"another path", record("", "/drm/card0-DP-2"), 0},
        // A text shorter than loc + 4 is compared by its last four characters.
        {"a short UUID", record("2ECF"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ioregMatchScore(sampleInfo(), c.record), c.score) << c.what;
    }
    EXPECT_EQ(ioregMatchScore(std::nullopt, record(uuid, path, "KVO Q27", 4242)), 0)
        << "no information dictionary";
}

TEST(DisplayBinding, AKeyOfZerosNeverScores) {
    auto info = sampleInfo();
    info.vendorID = 0;
    EXPECT_EQ(edidUuidKeys(info)[0].key, "0000");
    // The record's text at position 0 equals the key 0000, and its other compared positions hold
    // FFFF, so the 0 expected here depends on the zero key being ignored.
    EXPECT_EQ(ioregMatchScore(info, record("0000FFFF-0000-0000-FFFF-FFFFFFFFFFFF")), 0);
}

TEST(DisplayBinding, AssignmentTakesTheBestPairsAndLeavesZeroScoresUnbound) {
    auto infoA = sampleInfo();
    auto infoB = sampleInfo();
    infoB.displayLocation = "/drm/card0-DP-2";
    std::map<std::uint32_t, std::optional<DisplayInformation>> infos = {
        {1, infoA}, {2, infoB}, {3, std::nullopt}};
    const auto lookup = [&](std::uint32_t id) { return infos[id]; };

    // Record 1 matches both displays by the four pieces (4); record 2 is display 2's own path (10 + 4).
    const std::vector<IOregService> records = {
        record("2ECF0127-0000-0000-1A1E-0104B53B2178", "/drm/card0-DP-9", "", 0, 1),
        record("2ECF0127-0000-0000-1A1E-0104B53B2178", "/drm/card0-DP-2", "", 0, 2),
    };
    // Display 1 scores 4 with both records. The pair worth 14 is settled first and uses up
    // location 2, which leaves location 1 for display 1. The results keep that order, not the
    // order of the ids passed in.
    const auto matches = matchServices({1, 2, 3}, records, lookup);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].displayID, 2u);
    EXPECT_EQ(matches[0].serviceLocation, 2);
    EXPECT_EQ(matches[0].matchScore, 14);
    EXPECT_EQ(matches[1].displayID, 1u);
    EXPECT_EQ(matches[1].serviceLocation, 1);
    EXPECT_EQ(matches[1].matchScore, 4);
    // Display 3 has no information dictionary: it scores 0 everywhere and gets nothing.
}

TEST(DisplayBinding, APathMatchWinsOverPiecesAndEachLocationIsUsedOnce) {
    std::map<std::uint32_t, std::optional<DisplayInformation>> infos = {{1, sampleInfo()}};
    const auto lookup = [&](std::uint32_t id) { return infos[id]; };
    const std::vector<IOregService> records = {
        record("2ECF0127-0000-0000-1A1E-0104B53B2178", "", "", 0, 1),  // 4
        record("", "/drm/card0-DP-1", "", 0, 2),                       // 10
    };
    const auto matches = matchServices({1}, records, lookup);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].serviceLocation, 2);

    // Two displays wanting the same location: the first in display order wins a tie.
    infos[2] = sampleInfo();
    // The lookup captures the map by reference, so it sees the entry just added for display 2.
    // Both displays score 10 for the one record.
    const auto shared = matchServices({1, 2}, {record("", "/drm/card0-DP-1", "", 0, 7)}, lookup);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].displayID, 1u);
}

TEST(DisplayBinding, AnEmulatorPlugIsMarkedDummy) {
    std::map<std::uint32_t, std::optional<DisplayInformation>> infos = {{1, sampleInfo()}};
    auto plug = record("", "/drm/card0-DP-1");
    plug.manufacturerID = "AOC";
    plug.productName = "28E850";
    const auto matches = matchServices({1}, {plug}, [&](std::uint32_t id) { return infos[id]; });
    // The path alone binds the plug. Being a dummy doesn't remove the match from the result; the
    // flag is left for the caller to act on.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_TRUE(matches[0].dummy);
    EXPECT_FALSE(matches[0].discouraged);
}
