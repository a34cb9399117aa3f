/*
 * Checks how screens are loaded from JSON: from a screen set, from one monitor definition, or from
 * a folder of definitions. The helpers write real files into a temporary folder, with EDID text
 * generated from a monitor name so that a loaded screen can be traced back to its source. A faulty
 * entry is reported and left out while the others still load.
 */
#include "lumora/platform/sim/simulated_screens.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_monitor.h"

namespace fs = std::filesystem;
using namespace lumora::platform;

namespace {

void writeDefinitionFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // loader opens the file.
    std::ofstream(path) << text;
}

std::string edidHex(const std::string& name) {
    EdidFacts facts;
    facts.pnpId = "KVO";
    facts.name = name;
    std::string hex;
    // Two hex digits and the terminating null that snprintf writes.
    char byte[3];
    for (const auto b : makeEdid(facts)) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        hex += byte;
    }
    return hex;
}

// extra is pasted in front of "vcp", so it must be empty or a whole member with its trailing
// comma, such as "displayId": 40, and nothing else. The x delimiter is needed because the
// capability text contains a parenthesis followed by a quote, which would end a plain raw string.
std::string definition(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name + R"(","edid":")" + edidHex(name) +
           R"x(","capabilities":"(prot(monitor))",)x" + extra +
           R"("vcp":{"10":{"current":50,"maximum":100}}})";
}

}  // namespace

TEST(SimulatedScreens, AScreenSetWithFileInlineAndPlainScreens) {
    TemporaryFolder folder("screens");
    writeDefinitionFile(folder.path() / "monitors/A.json", definition("A"));
    // The path monitors/A.json is relative to the folder of set.json. The second screen gives
    // neither number nor bounds, which makes the loader choose both.
    writeDefinitionFile(folder.path() / "set.json", R"({"screens":[
        {"displayId": 7, "monitor": "monitors/A.json", "bounds": [0, 0, 1920, 1080]},
        {"monitor": )" + definition("B") + R"(},
        {"displayId": 1, "builtIn": true, "edid": ")" +
                                              edidHex("Panel") + R"("},
        {"monitor": "missing.json"}]})");
    std::vector<std::string> errors;
    const auto screens = loadSimulatedScreens(folder.path() / "set.json", &errors);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(errors.size(), 1u);  // the missing monitor file
    EXPECT_EQ(screens[0].displayId, 7u);
    EXPECT_EQ(screens[0].bounds.width, 1920);
    ASSERT_TRUE(screens[0].channel);
    EXPECT_EQ(parseEdidFacts(screens[0].edid)->name, "A");
    EXPECT_EQ(screens[1].displayId, 8u);   // numbered after the highest so far
    EXPECT_EQ(screens[1].bounds.x, 1920);  // placed beside the first
    EXPECT_TRUE(screens[2].builtIn);
    EXPECT_FALSE(screens[2].channel);
    EXPECT_EQ(parseEdidFacts(screens[2].edid)->name, "Panel");
}

TEST(SimulatedScreens, OneDefinitionOrAFolderOfThem) {
    TemporaryFolder folder("screens");
    writeDefinitionFile(folder.path() / "defs/b.json", definition("B"));
    // Written after b.json but loaded first, because the folder is read in name order; b.json then
    // gets 40 + 1.
    writeDefinitionFile(folder.path() / "defs/a.json", definition("A", R"("displayId": 40,)"));
    writeDefinitionFile(folder.path() / "defs/broken.json", "{");
    std::vector<std::string> errors;
    const auto screens = loadSimulatedScreens(folder.path() / "defs", &errors);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].displayId, 40u);  // a.json gives its own number
    EXPECT_EQ(screens[1].displayId, 41u);
    EXPECT_EQ(errors.size(), 1u);

    const auto single = loadSimulatedScreens(folder.path() / "defs/b.json");
    ASSERT_EQ(single.size(), 1u);
    // With no other screen to count from, a definition without a number gets 2.
    EXPECT_EQ(single[0].displayId, 2u);

    // Without an error list, a missing or broken file simply gives an empty result.
    EXPECT_TRUE(loadSimulatedScreens(folder.path() / "nothing.json").empty());
    EXPECT_TRUE(loadSimulatedScreens(folder.path() / "defs/broken.json").empty());
}
