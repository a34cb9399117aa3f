/*
 * Checks the path from EDID bytes to display listings and registry records, for simulated screens
 * and for Linux DRM connectors. sampleFacts and makeEdid supply the identity data that the
 * registries parse again. The DRM test builds a miniature sysfs tree and passes its own channel
 * opener, so it needs no real display or I2C device and can record which buses are opened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_display_registry.h"

namespace fs = std::filesystem;
using namespace lumora::platform;

namespace {

// The values make byte order and unit conversion visible in the results: product 0x2701 has two
// different bytes, and the sizes are whole centimetres when divided by ten.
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

// An empty EDID is a valid input and stands for a screen that reports no identity. All screens
// share the same bounds, so those cannot tell them apart.
SimulatedScreen screen(std::uint32_t id, std::vector<std::uint8_t> edid = {}, bool builtIn = false) {
    SimulatedScreen screen;
    screen.displayId = id;
    screen.edid = std::move(edid);
    screen.builtIn = builtIn;
    screen.bounds = {0, 0, 2560, 1440};
    return screen;
}

void writeSysfsFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode matters because raw EDID bytes are written through this helper as well.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(EdidFacts, RoundTripsThroughTheBlockAndFormsTheRegistryUuid) {
    const auto edid = makeEdid(sampleFacts());
    ASSERT_EQ(edid.size(), 128u);
    const auto facts = parseEdidFacts(edid);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->vendorId, 0x2ECF);  // "KVO" packed
    EXPECT_EQ(facts->pnpId, "KVO");
    EXPECT_EQ(facts->productId, 0x2701);
    EXPECT_EQ(facts->serialNumber, 0x01020304u);
    EXPECT_EQ(facts->name, "KVO Q27");
    EXPECT_EQ(facts->serialText, "SN27A001");
    // Vendor at 0, product byte-swapped at 4, week and year at 19, sizes in cm at 30.
    EXPECT_EQ(facts->uuid, "2ECF0127-0000-0000-1A1E-0104B53C2278");
    auto broken = edid;
    // Byte 3 belongs to the fixed EDID header and is normally 0xFF. Clearing it also upsets the
    // block checksum, so this does not show which of the two leads to the rejection.
    broken[3] = 0;
    EXPECT_FALSE(parseEdidFacts(broken));
    EXPECT_FALSE(parseEdidFacts({}));
}

TEST(SimulatedDisplayRegistry, ListsScreensAndOneRecordPerScreen) {
    SimulatedDisplayRegistry registry;
    // The identifiers 3, 1 and 9 are deliberately out of order: displays are listed as they were
    // added, not sorted.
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
    // serviceLocation counts records from 1 and is not the display identifier, which is 3 for this
    // record. The screen without an EDID still gets a record, the third.
    EXPECT_EQ(records[0].serviceLocation, 1);
    EXPECT_EQ(records[0].location, "External");
    EXPECT_EQ(records[0].manufacturerID, "KVO");
    EXPECT_EQ(records[1].location, "Embedded");
    EXPECT_EQ(records[2].serviceLocation, 3);

    EXPECT_TRUE(registry.removeScreen(1));
    EXPECT_FALSE(registry.removeScreen(1));
    EXPECT_EQ(registry.onlineDisplays().size(), 2u);
}

TEST(DisplayRegistry, ProfilerListingHasTheProfilerShape) {
    SimulatedDisplayRegistry registry({screen(31, makeEdid(sampleFacts()))});
    const auto json = nlohmann::json::parse(registry.profilerListing());
    const auto& display = json.at("SPDisplaysDataType").at(0).at("spdisplays_ndrvs").at(0);
    // The identifier is lower-case hexadecimal without a prefix: 31 becomes "1f".
    EXPECT_EQ(display.at("_spdisplays_displayID"), "1f");
    EXPECT_EQ(display.at("_name"), "KVO Q27");
    EXPECT_EQ(display.at("_spdisplays_display-serial-number"), "SN27A001");
    EXPECT_EQ(display.at("_spdisplays_display-vendor-id"), "2ecf");
}

TEST(DrmDisplayRegistry, ReadsConnectorsAndBindsEachToItsOwnBusOnly) {
    TemporaryFolder root("drm");
    const fs::path drm = root.path() / "class/drm";
    const fs::path devices = root.path() / "devices";
    // DP-1, HDMI-A-1 and DP-2 all carry this same EDID, so identity cannot decide which bus
    // belongs to which connector. Only the ddc link can.
    const auto edid = makeEdid(sampleFacts());
    const std::string edidText(edid.begin(), edid.end());

    // DP-1: connected, connector_id 77, ddc link straight to i2c-5.
    writeSysfsFile(drm / "card0-DP-1/status", "connected\n");
    writeSysfsFile(drm / "card0-DP-1/edid", edidText);
    writeSysfsFile(drm / "card0-DP-1/connector_id", "77\n");
    writeSysfsFile(drm / "card0-DP-1/modes", "2560x1440\n1920x1080\n");
    // The link target itself is named i2c-5, so the bus number comes from its folder name. The
    // HDMI case below has to look one level deeper.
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
    // Points at the bus DP-1 uses, so offering it for the panel would show up as a service on its
    // record or as another opened path.
    fs::create_directory_symlink(devices / "i2c-5", drm / "card0-eDP-1/ddc");
    // Disconnected and non-connector entries.
    writeSysfsFile(drm / "card0-DP-3/status", "disconnected\n");
    // Neither this folder nor the plain version file has a connector status, so they must add no
    // display and no record.
    writeSysfsFile(drm / "renderD128/dev", "226:128\n");
    writeSysfsFile(drm / "version", "drm 1.1.0\n");

    std::vector<std::string> opened;
    DrmDisplayRegistry registry(drm, "/dev", [&](const std::string& path) {
        opened.push_back(path);
        // The registry only needs a non-null channel here, so a one-byte allocation takes its
        // place. Nothing may call through the pointer, and the deleter casts back to char to match
        // the new.
        return std::shared_ptr<I2CChannel>(reinterpret_cast<I2CChannel*>(new char),
                                           [](I2CChannel* p) { delete reinterpret_cast<char*>(p); });
    });

    const auto displays = registry.onlineDisplays();
    // Upper case sorts before lower case, which puts eDP-1 last.
    ASSERT_EQ(displays.size(), 4u);  // DP-1, DP-2, HDMI-A-1, eDP-1 in folder order
    EXPECT_EQ(displays[0].displayId, 77u);
    // The width comes from the first line of the modes file, 2560x1440.
    EXPECT_EQ(displays[0].bounds.width, 2560);
    EXPECT_EQ(displays[2].displayId, DrmDisplayRegistry::displayNumberOf(drm / "card0-HDMI-A-1"));
    // Without a connector_id the number is derived from the connector's path and has its top bit
    // set, which keeps it apart from small kernel numbers such as 77.
    EXPECT_NE(displays[2].displayId & 0x80000000u, 0u);
    EXPECT_TRUE(displays[3].builtIn);

    const auto records = registry.registryRecords();
    ASSERT_EQ(records.size(), 5u);  // DP-3 (disconnected) is still a connection of the registry
    // Holds pointers into records, which must therefore stay unchanged while the map is in use.
    std::map<std::string, const RegistryRecord*> byName;
    for (const auto& record : records) {
        byName[fs::path(record.ioDisplayLocation).filename().string()] = &record;
    }
    EXPECT_TRUE(byName["card0-DP-1"]->service);
    EXPECT_TRUE(byName["card0-HDMI-A-1"]->service);
    EXPECT_FALSE(byName["card0-DP-2"]->service);
    EXPECT_FALSE(byName["card0-eDP-1"]->service);
    EXPECT_EQ(byName["card0-eDP-1"]->location, "Embedded");
    // Exactly two opens, in connector order, over both calls above: each bus is opened once and
    // nothing is opened for DP-2 or eDP-1.
    EXPECT_EQ(opened, (std::vector<std::string>{"/dev/i2c-5", "/dev/i2c-7"}));
}

TEST(DrmDisplayRegistry, AMachineWithoutDrmListsNothing) {
    // A missing folder counts as no displays and must not throw.
    DrmDisplayRegistry registry("/nonexistent/drm");
    EXPECT_TRUE(registry.onlineDisplays().empty());
    EXPECT_TRUE(registry.registryRecords().empty());
}
