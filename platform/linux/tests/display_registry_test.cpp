/*
 * Tests how displays are found, described and placed, without real hardware. EDID blocks are built
 * from sample facts and fed either to the simulated registry or, as files in a temporary folder
 * shaped like sysfs, to the DRM registry. The later tests match connectors to the screens a
 * desktop reports, then check that the registry's bounds follow that arrangement. Callbacks wait
 * in a manual queue, so a test sees a change only after it has run the queue.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_display_registry.h"

namespace fs = std::filesystem;
using namespace lumora::platform;

namespace {

// Name and serial are the parameters because they are what the tests vary: two blocks that differ
// only in the serial are already two different monitors to the EDID comparison.
EdidFacts sampleFacts(const std::string& name = "KVO Q27", std::uint32_t serial = 0x01020304) {
    EdidFacts facts;
    facts.pnpId = "KVO";
    facts.productId = 0x2701;
    facts.serialNumber = serial;
    facts.week = 0x1A;
    facts.year = 2020;
    facts.horizontalSizeMm = 600;
    facts.verticalSizeMm = 340;
    facts.name = name;
    facts.serialText = "SN27A001";
    return facts;
}

// An empty EDID stands for a display that tells nothing about itself; the registry still lists it,
// but without information.
SimulatedScreen screen(std::uint32_t id, std::vector<std::uint8_t> edid = {}, bool builtIn = false) {
    SimulatedScreen screen;
    screen.displayId = id;
    screen.edid = std::move(edid);
    screen.builtIn = builtIn;
    screen.bounds = {0, 0, 2560, 1440};
    return screen;
}

// Binary mode and a sized string let raw EDID bytes, zeros included, through unchanged. The
// temporary stream closes at the end of its statement, so the file is complete before a registry
// reads it.
void writeSysfsFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(EdidFacts, RoundTripsThroughTheBlockAndFormsTheRegistryUuid) {
    const auto edid = makeEdid(sampleFacts());
    ASSERT_EQ(edid.size(), 128u);
    const auto facts = parseEdidFacts(edid);
    ASSERT_TRUE(facts);
    // Five bits a letter with A as 1: K is 11, V is 22 and O is 15, so 11 * 1024 + 22 * 32 + 15 =
    // 0x2ECF.
    EXPECT_EQ(facts->vendorId, 0x2ECF);  // "KVO" packed
    EXPECT_EQ(facts->pnpId, "KVO");
    EXPECT_EQ(facts->productId, 0x2701);
    EXPECT_EQ(facts->serialNumber, 0x01020304u);
    EXPECT_EQ(facts->name, "KVO Q27");
    EXPECT_EQ(facts->serialText, "SN27A001");
    // Vendor at 0, product byte-swapped at 4, week and year at 19, sizes in cm at 30.
    EXPECT_EQ(facts->uuid, "2ECF0127-0000-0000-1A1E-0104B53C2278");
    auto broken = edid;
    // Byte 3 belongs to the fixed EDID header and must be 0xFF; a block without that header gives
    // no facts, just as an empty one does.
    broken[3] = 0;
    EXPECT_FALSE(parseEdidFacts(broken));
    EXPECT_FALSE(parseEdidFacts({}));
}

// Screens are listed in the order they were added, not by id: 3, 1, 9. Records follow the same
// order, but their service locations count from 1 and have nothing to do with the display ids.
TEST(SimulatedDisplayRegistry, ListsScreensAndOneRecordPerScreen) {
    SimulatedDisplayRegistry registry;
    registry.addScreen(screen(3, makeEdid(sampleFacts())));
    registry.addScreen(screen(1, makeEdid(sampleFacts("Built-in")), true));
    registry.addScreen(screen(9));  // no EDID: no information dictionary

    const auto displays = registry.onlineDisplays();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[0].displayId, 3u);
    ASSERT_TRUE(displays[0].information);
    EXPECT_EQ(displays[0].information->displayLocation, SimulatedDisplayRegistry::locationOf(3));
    EXPECT_EQ(displays[0].listingVendorId, "2ecf");
    EXPECT_FALSE(displays[2].information);

    const auto records = registry.registryRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].serviceLocation, 1);
    EXPECT_EQ(records[0].location, "External");
    EXPECT_EQ(records[0].manufacturerID, "KVO");
    EXPECT_EQ(records[1].location, "Embedded");
    EXPECT_EQ(records[2].serviceLocation, 3);

    EXPECT_TRUE(registry.removeScreen(1));
    // The second removal finds no such screen and reports that, leaving the other two in place.
    EXPECT_FALSE(registry.removeScreen(1));
    EXPECT_EQ(registry.onlineDisplays().size(), 2u);
}

// The listing has to parse as JSON with these exact keys. Ids are written as lowercase hex without
// a prefix, so display 31 reads "1f".
TEST(DisplayRegistry, ProfilerListingHasTheProfilerShape) {
    SimulatedDisplayRegistry registry({screen(31, makeEdid(sampleFacts()))});
    const auto json = nlohmann::json::parse(registry.profilerListing());
    const auto& display = json.at("SPDisplaysDataType").at(0).at("spdisplays_ndrvs").at(0);
    EXPECT_EQ(display.at("_spdisplays_displayID"), "1f");
    EXPECT_EQ(display.at("_name"), "KVO Q27");
    EXPECT_EQ(display.at("_spdisplays_display-serial-number"), "SN27A001");
    EXPECT_EQ(display.at("_spdisplays_display-vendor-id"), "2ecf");
}

TEST(DrmDisplayRegistry, ReadsConnectorsAndBindsEachToItsOwnBusOnly) {
    TemporaryFolder root("drm");
    const fs::path drm = root.path() / "class/drm";
    const fs::path devices = root.path() / "devices";
    const auto edid = makeEdid(sampleFacts());
    // The three external connectors that are connected share these same bytes, so the EDID cannot
    // tell which bus belongs to which: only the ddc link can.
    const std::string edidText(edid.begin(), edid.end());

    // DP-1: connected, connector_id 77, ddc link straight to i2c-5.
    writeSysfsFile(drm / "card0-DP-1/status", "connected\n");
    writeSysfsFile(drm / "card0-DP-1/edid", edidText);
    writeSysfsFile(drm / "card0-DP-1/connector_id", "77\n");
    writeSysfsFile(drm / "card0-DP-1/modes", "2560x1440\n1920x1080\n");
    fs::create_directories(devices / "i2c-5");
    fs::create_directory_symlink(devices / "i2c-5", drm / "card0-DP-1/ddc");
    // HDMI-A-1: connected, no connector_id, ddc link to an adapter whose i2c-dev folder names i2c-7.
    writeSysfsFile(drm / "card0-HDMI-A-1/status", "connected\n");
    writeSysfsFile(drm / "card0-HDMI-A-1/edid", edidText);
    fs::create_directories(devices / "adapter/i2c-dev/i2c-7");
    fs::create_directory_symlink(devices / "adapter", drm / "card0-HDMI-A-1/ddc");
    // DP-2: connected but without a ddc link: it must not take a neighbour's bus.
    writeSysfsFile(drm / "card0-DP-2/status", "connected\n");
    writeSysfsFile(drm / "card0-DP-2/edid", edidText);
    // eDP-1: the built-in panel; its bus is not offered.
    writeSysfsFile(drm / "card0-eDP-1/status", "connected\n");
    // The panel links to a real bus folder, the one DP-1 uses, so a missing service below comes
    // from its being built in and not from a missing link. It has no edid file either.
    fs::create_directory_symlink(devices / "i2c-5", drm / "card0-eDP-1/ddc");
    // Disconnected and non-connector entries.
    writeSysfsFile(drm / "card0-DP-3/status", "disconnected\n");
    // Neither entry has a status file or a connector name, so neither may turn up as a display or
    // a record.
    writeSysfsFile(drm / "renderD128/dev", "226:128\n");
    writeSysfsFile(drm / "version", "drm 1.1.0\n");

    std::vector<std::string> opened;
    // The opener stands in for real I2C devices and notes each path it is asked for, which shows
    // what the registry touched and in what order.
    DrmDisplayRegistry registry(drm, "/dev", [&](const std::string& path) {
        opened.push_back(path);
        // The registry needs a non-null channel here, but the test calls nothing on it, so one
        // char serves as a placeholder. The deleter casts back to char so that the delete fits the
        // new.
        return std::shared_ptr<I2CChannel>(reinterpret_cast<I2CChannel*>(new char),
                                           [](I2CChannel* p) { delete reinterpret_cast<char*>(p); });
    });

    const auto displays = registry.onlineDisplays();
    // Names sort by byte value, so the uppercase D and H come before the lowercase e; the indexes
    // below depend on that order.
    ASSERT_EQ(displays.size(), 4u);  // DP-1, DP-2, HDMI-A-1, eDP-1 in folder order
    EXPECT_EQ(displays[0].displayId, 77u);
    EXPECT_EQ(displays[0].bounds.width, 2560);
    // Without a connector_id the number is derived from the connector's path and has its top bit
    // set. An id read from the file, such as 77 (0x4D), leaves that bit clear, so the two kinds
    // stay apart.
    EXPECT_EQ(displays[2].displayId, DrmDisplayRegistry::displayNumberOf(drm / "card0-HDMI-A-1"));
    EXPECT_NE(displays[2].displayId & 0x80000000u, 0u);
    EXPECT_TRUE(displays[3].builtIn);

    const auto records = registry.registryRecords();
    ASSERT_EQ(records.size(), 5u);  // DP-3 (disconnected) is still a connection of the registry
    // Looked up by folder name, so these checks do not depend on the order of the records. The map
    // points into records, which must outlive it.
    std::map<std::string, const RegistryRecord*> byName;
    for (const auto& record : records) {
        byName[fs::path(record.ioDisplayLocation).filename().string()] = &record;
    }
    EXPECT_TRUE(byName["card0-DP-1"]->service);
    EXPECT_TRUE(byName["card0-HDMI-A-1"]->service);
    EXPECT_FALSE(byName["card0-DP-2"]->service);
    EXPECT_FALSE(byName["card0-eDP-1"]->service);
    EXPECT_EQ(byName["card0-eDP-1"]->location, "Embedded");
    // Exactly two opens: DP-2 has no link to follow and the panel's bus is left alone, so i2c-5 is
    // opened once although two connectors link to it.
    EXPECT_EQ(opened, (std::vector<std::string>{"/dev/i2c-5", "/dev/i2c-7"}));

    // One walk for the three together, the same facts; each display carries the kernel's EDID where it
    // offers one (the panel's is empty) and its connection either way.
    opened.clear();
    const auto snapshot = registry.snapshot();
    ASSERT_EQ(snapshot.online.size(), 4u);
    ASSERT_EQ(snapshot.records.size(), 5u);
    EXPECT_EQ(snapshot.listing, profilerListingOf(snapshot.online));
    // Cleared above and filled again with the same two paths: the snapshot opens each bus once,
    // though it yields displays, records and listing together.
    EXPECT_EQ(opened, (std::vector<std::string>{"/dev/i2c-5", "/dev/i2c-7"}));
    EXPECT_EQ(snapshot.online[0].edid, edid);
    EXPECT_EQ(snapshot.online[0].connection, (drm / "card0-DP-1").string());
    EXPECT_TRUE(snapshot.online[3].edid.empty());
    // With no EDID there is nothing to build the information from, yet the panel stays listed with
    // its connection.
    EXPECT_FALSE(snapshot.online[3].information);
    EXPECT_EQ(snapshot.online[3].connection, (drm / "card0-eDP-1").string());

    // One display asked for: its EDID and bus alone are read, its place is the whole walk's.
    opened.clear();
    const std::uint32_t hdmi = snapshot.online[2].displayId;
    const auto one = registry.snapshotOf(hdmi);
    ASSERT_EQ(one.online.size(), 4u);
    ASSERT_EQ(one.records.size(), 5u);
    EXPECT_EQ(opened, (std::vector<std::string>{"/dev/i2c-7"}));
    EXPECT_EQ(one.online[2].edid, edid);
    EXPECT_EQ(one.online[2].listingName, snapshot.online[2].listingName);
    EXPECT_EQ(one.online[2].information->displayLocation, snapshot.online[2].information->displayLocation);
    // When screens stand side by side, a position depends on the widths before it. Asking for one
    // display must therefore still count the others' modes, or its x would differ from the full
    // snapshot's.
    for (std::size_t i = 0; i < one.online.size(); ++i) {
        EXPECT_EQ(one.online[i].displayId, snapshot.online[i].displayId);
        EXPECT_EQ(one.online[i].bounds.x, snapshot.online[i].bounds.x) << i;
        EXPECT_EQ(one.online[i].bounds.width, snapshot.online[i].bounds.width) << i;
    }
    // DP-1 was not the display asked for, so its EDID stays unread although its id and bounds are
    // filled in.
    EXPECT_TRUE(one.online[0].edid.empty());
}

// A missing folder is an ordinary empty result, not an error: neither call may throw.
TEST(DrmDisplayRegistry, AMachineWithoutDrmListsNothing) {
    DrmDisplayRegistry registry("/nonexistent/drm");
    EXPECT_TRUE(registry.onlineDisplays().empty());
    EXPECT_TRUE(registry.registryRecords().empty());
}

TEST(DesktopLayout, ConnectorsFindTheirScreensByEdidThenByName) {
    // Same model and name, serials 1 and 2: the blocks differ only because of the serial, so a
    // match has to compare more than the name.
    const auto kvo = makeEdid(sampleFacts("KVO Q27", 1));
    const auto other = makeEdid(sampleFacts("KVO Q27", 2));
    auto withExtension = kvo;
    withExtension.resize(256, 0x5A);  // an extension block after the same base block
    const auto screen = [](std::string name, std::vector<std::string> outputs,
                           std::vector<std::uint8_t> edid) {
        // Bounds stay empty here, so only EDID and names can decide. Inside this test the lambda
        // hides the helper of the same name that makes simulated screens.
        return ArrangedScreen{std::move(name), std::move(outputs), std::move(edid), {}, 0, {}};
    };
    // A driver's output under a name of its own, with no EDID unless given, showing w x h turned so.
    const auto shown = [](std::string name, double w, double h, int degrees = 0,
                          std::vector<std::uint8_t> edid = {}) {
        return ArrangedScreen{name, {name}, std::move(edid), {0, 0, w, h}, degrees, {}};
    };
    const std::vector<std::pair<int, int>> glassesModes{{1920, 1080}, {1280, 720}};
    // The result has one entry per connector, in connector order: the index of its screen, or
    // nullopt for none. For example {1, 0} gives the first connector the second screen and the
    // second connector the first.
    struct Case {
        const char* what;
        std::vector<ConnectorIdentity> connectors;
        std::vector<ArrangedScreen> screens;
        std::vector<std::optional<std::size_t>> expected;
    };
    // Matching goes by EDID first, then by name, then by size among what is left. Size needs a
    // single candidate on both sides: 1280x1024 is not one of the modes, so DUMMY1 drops out and
    // DUMMY0 at index 1 is taken. A screen of 720x1280 turned by 270 degrees counts as 1280x720,
    // the second mode. Two fitting screens, or two fitting connectors, give no match rather than a
    // guess.
    const std::vector<Case> cases = {
        {"EDID wins over a name that points elsewhere",
         {{"card0-DP-1", kvo}, {"card0-DP-2", other}},
         {screen("DP-1", {"DP-1"}, other), screen("DP-2", {"DP-2"}, kvo)},
         {1, 0}},
        {"the base block decides, extensions do not",
         {{"card0-DP-1", kvo}},
         {screen("left", {"VGA-1"}, withExtension)},
         {0}},
        {"without EDID the kernel's names find the driver's",
         {{"card0-HDMI-A-1", {}}, {"card1-DP-3", {}}, {"card0-eDP-1", {}}},
         {screen("eDP1", {}, {}), screen("DP-3", {"DP-3"}, {}), screen("HDMI-1", {}, {})},
         {2, 1, 0}},
        {"a monitor's output names count like its own name",
         {{"card0-DP-2", {}}},
         {screen("screen-top", {"DP-2"}, {})},
         {0}},
        {"two monitors of one model without serials: the name tells them apart",
         {{"card0-DP-1", kvo}, {"card0-DP-2", kvo}},
         {screen("DP-2", {"DP-2"}, kvo), screen("DP-1", {"DP-1"}, kvo)},
         {1, 0}},
        {"the same EDID and no names that help: each still gets one screen",
         {{"card0-DP-1", kvo}, {"card0-DP-2", kvo}},
         {screen("A", {}, kvo), screen("B", {}, kvo)},
         {0, 1}},
        {"a connector the desktop does not show gets none",
         {{"card0-DP-1", kvo}, {"card0-DP-4", {}}},
         {screen("DP-1", {"DP-1"}, kvo)},
         {0, std::nullopt}},
        {"neither EDID nor name: the one screen left that shows one of its modes",
         {{"card0-DP-1", kvo, glassesModes}},
         {shown("DUMMY1", 1280, 1024), shown("DUMMY0", 1920, 1080)},
         {1}},
        {"a screen turned a quarter shows the mode upright",
         {{"card0-DP-1", kvo, glassesModes}},
         {shown("DUMMY0", 720, 1280, 270)},
         {0}},
        {"after EDID and names, only the screens left count",
         {{"card0-DP-1", kvo, glassesModes}, {"card0-DP-2", {}, glassesModes}},
         {shown("DP-2", 1920, 1080), shown("DUMMY0", 1920, 1080)},
         {1, 0}},
        {"two screens left of its size: none",
         {{"card0-DP-1", kvo, glassesModes}},
         {shown("DUMMY0", 1920, 1080), shown("DUMMY1", 1920, 1080)},
         {std::nullopt}},
        {"two connectors left that fit the one screen: none",
         {{"card0-DP-1", kvo, glassesModes}, {"card0-DP-3", other, {{1920, 1080}}}},
         {shown("DUMMY0", 1920, 1080)},
         {std::nullopt, std::nullopt}},
        {"a screen whose EDID is another display's is not taken by size",
         {{"card0-DP-1", kvo, glassesModes}},
         {shown("DUMMY0", 1920, 1080, 0, other)},
         {std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matchConnectorsToScreens(c.connectors, c.screens), c.expected);
    }
    // The card prefix is dropped and the spellings of different drivers are offered, which is how
    // the HDMI-1 and eDP1 screens in the cases find their connectors.
    EXPECT_EQ(desktopNamesOfConnector("card0-HDMI-A-1"),
              (std::vector<std::string>{"HDMI-1", "HDMI-A-1", "HDMI1"}));
}

// Takes one registry through the states of a desktop: none at all, one that has not answered, a
// full arrangement, a screen switched off, and a screen back under an unknown name. The steps
// build on each other, so their order matters.
TEST(DrmDisplayRegistry, BoundsFollowTheDesktopLayoutAndTheLogSaysWhichArrangement) {
    TemporaryFolder root("drm");
    const fs::path drm = root.path() / "class/drm";
    const auto top = makeEdid(sampleFacts("KVO Q27", 1));
    const auto bottom = makeEdid(sampleFacts("KVO Q32", 2));
    // HDMI gets an empty EDID, so it can be matched only by name or size. Its first mode is the
    // preferred one; the second ends in "i", which must not keep its size from being read.
    for (const auto& [name, edid, mode] :
         {std::tuple{"card0-DP-1", top, "2560x1440"}, std::tuple{"card0-DP-2", bottom, "3840x2160"},
          std::tuple{"card0-HDMI-A-1", std::vector<std::uint8_t>{}, "1920x1080\n1280x1024i"}}) {
        writeSysfsFile(drm / name / "status", "connected\n");
        writeSysfsFile(drm / name / "edid", std::string(edid.begin(), edid.end()));
        writeSysfsFile(drm / name / "modes", std::string(mode) + "\n");
    }
    DrmDisplayRegistry registry(drm);
    std::vector<std::string> log;
    // Lists the displays afresh at each call, so a change of layout shows in the next comparison.
    const auto bounds = [&registry] {
        std::vector<std::array<double, 4>> all;
        for (const auto& d : registry.onlineDisplays())
            all.push_back({d.bounds.x, d.bounds.y, d.bounds.width, d.bounds.height});
        return all;
    };
    using B = std::vector<std::array<double, 4>>;
    // Each x is the sum of the widths before it: 0, then 2560, then 2560 + 3840 = 6400.
    const B sideBySide{{0, 0, 2560, 1440}, {2560, 0, 3840, 2160}, {6400, 0, 1920, 1080}};

    registry.setDesktopLayout(nullptr, [&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(bounds(), sideBySide);
    EXPECT_EQ(bounds(), sideBySide);
    EXPECT_EQ(log,
              (std::vector<std::string>{"[DisplayRegistry] no desktop tells the arrangement (a console or an "
                                        "offscreen run): screens placed side by side in connector order"}))
        << "said once, not at every listing";

    auto layout = std::make_shared<SnapshotDesktopLayout>("the compositor");
    // Change callbacks are held here until runUntilIdle, so the counter can be checked at a known
    // point.
    auto queue = std::make_shared<ManualQueue>();
    int changes = 0;
    // False says no layout is there to report changes, but the registry keeps the callback and
    // attaches it when a layout is set on the next line.
    EXPECT_FALSE(registry.setScreenChangeCallback(queue, [&changes] { ++changes; })) << "no layout yet";
    registry.setDesktopLayout(layout, [&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(bounds(), sideBySide) << "a layout that has told nothing yet";
    EXPECT_EQ(log.back(),
              "[DisplayRegistry] the compositor does not answer: screens placed side by side in "
              "connector order");

    // One above the other (matched by EDID under names of their own), HDMI left of both, by name.
    layout->update({{"top", {}, top, {0, 0, 2560, 1440}, 0, {}},
                    {"bottom", {}, bottom, {0, 1440, 3840, 2160}, 0, {}},
                    {"HDMI-1", {}, {}, {-1920, 0, 1920, 1080}, 0, {}}});
    queue->runUntilIdle();
    EXPECT_EQ(changes, 1) << "the callback handed in before the layout reaches it";
    // The desktop's coordinates are taken as they are, negative ones included: HDMI at -1920 is
    // not shifted to start at zero.
    EXPECT_EQ(bounds(), (B{{0, 0, 2560, 1440}, {0, 1440, 3840, 2160}, {-1920, 0, 1920, 1080}}));
    EXPECT_EQ(log.back(),
              "[DisplayRegistry] screens as the compositor arranges them: card0-DP-1 is top card0-DP-2 "
              "is bottom card0-HDMI-A-1 is HDMI-1");

    // HDMI switched off on the desktop: it stands right of what the desktop shows.
    layout->update(
        {{"top", {}, top, {0, 0, 2560, 1440}, 0, {}}, {"bottom", {}, bottom, {0, 1440, 3840, 2160}, 0, {}}});
    queue->runUntilIdle();
    EXPECT_EQ(changes, 2);
    // The shown screens end at x = 2560 and x = 3840, so HDMI goes to the larger of the two, at y
    // = 0, in its preferred size of 1920x1080.
    EXPECT_EQ(bounds(), (B{{0, 0, 2560, 1440}, {0, 1440, 3840, 2160}, {3840, 0, 1920, 1080}}));

    // HDMI back under a name of the driver's own and without EDID, in a mode other than its preferred
    // one: the one screen left that shows one of its modes.
    layout->update({{"top", {}, top, {0, 0, 2560, 1440}, 0, {}},
                    {"bottom", {}, bottom, {0, 1440, 3840, 2160}, 0, {}},
                    {"DUMMY0", {"DUMMY0"}, {}, {2560, 0, 1280, 1024}, 0, {}}});
    queue->runUntilIdle();
    // HDMI takes the size the desktop shows, 1280x1024, not its preferred 1920x1080. EDID claims
    // top and bottom first, which leaves DUMMY0 as the single candidate for its second mode.
    EXPECT_EQ(bounds(), (B{{0, 0, 2560, 1440}, {0, 1440, 3840, 2160}, {2560, 0, 1280, 1024}}));
    EXPECT_EQ(log.back(),
              "[DisplayRegistry] screens as the compositor arranges them: card0-DP-1 is top card0-DP-2 "
              "is bottom card0-HDMI-A-1 is DUMMY0");
    // The same call that returned false before a layout was set now returns true.
    EXPECT_TRUE(registry.setScreenChangeCallback(queue, [] {}));
}
