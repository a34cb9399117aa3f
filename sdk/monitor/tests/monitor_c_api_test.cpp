#include "lumora/monitor/monitor_c_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "lumora/monitor/vcp_api.h"
#include "lumora/testing/meeting_clock.h"
#include "monitor_fixtures.h"
#include "monitor_list.h"

using namespace lumora::sdk;
using namespace lumora::sdk::testing;
using lumora::platform::DisplayRegistry;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedDisplayRegistry;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedVcpValue;

namespace {

// The simulated screens with a listing text of the test's own, for listings the screens cannot give.
class ListingRegistry final : public DisplayRegistry {
public:
    ListingRegistry(std::shared_ptr<SimulatedDisplayRegistry> screens, std::string listing)
        : screens_(std::move(screens)), listing_(std::move(listing)) {}
    std::vector<lumora::platform::OnlineDisplay> onlineDisplays() override {
        return screens_->onlineDisplays();
    }
    std::vector<lumora::platform::RegistryRecord> registryRecords() override {
        return screens_->registryRecords();
    }
    std::string profilerListing() override { return listing_; }

private:
    std::shared_ptr<SimulatedDisplayRegistry> screens_;
    std::string listing_;
};

// The simulated screens where the system keeps no copy of the monitors' EDIDs: only their own EDID
// memory, over their buses, names them.
class RegistryWithoutEdids final : public DisplayRegistry {
public:
    explicit RegistryWithoutEdids(std::shared_ptr<SimulatedDisplayRegistry> screens) : screens_(std::move(screens)) {}
    std::vector<lumora::platform::OnlineDisplay> onlineDisplays() override {
        auto displays = screens_->onlineDisplays();
        for (auto& display : displays) display.edid.clear();
        return displays;
    }
    std::vector<lumora::platform::RegistryRecord> registryRecords() override {
        return screens_->registryRecords();
    }

private:
    std::shared_ptr<SimulatedDisplayRegistry> screens_;
};

std::map<std::uint8_t, SimulatedVcpValue> fullTable() {
    std::map<std::uint8_t, SimulatedVcpValue> table;
    for (int code = 0; code < 256; ++code) {
        table[static_cast<std::uint8_t>(code)] = {0, 0xFFFF};
    }
    return table;
}

// Two monitors of the maker (displays 2 and 31), one of another maker (4) and a display of the
// maker without a channel (5); the C interface's list runs on them with a manual clock.
class CInterface : public ::testing::Test {
protected:
    void SetUp() override {
        makerA = makeMonitor(monitorFacts("KVO Q27", "A1"), "(prot(monitor)model(Q27))", fullTable());
        makerB = makeMonitor(monitorFacts("KVO U32", "B1"), "(prot(monitor)model(U32))", fullTable());
        other = makeMonitor(monitorFacts("DEL P24", "D1", "DEL"), "(prot(monitor))", fullTable());
        screens = std::make_shared<SimulatedDisplayRegistry>();
        screens->addScreen(screenWith(2, makerA, 0));
        screens->addScreen(screenWith(31, makerB, 2560));
        screens->addScreen(screenWith(4, other, 5120));
        auto orphan = screenWith(5, nullptr, 7680);
        orphan.edid = lumora::platform::makeEdid(monitorFacts("KVO Q27", "Z9"));
        screens->addScreen(orphan);
        lumora::platform::setDisplayRegistry(screens);
        MonitorList::shared().setClock(&clock);
        DeviceStatus::Series.store(ProductLine::NONE);
    }
    void TearDown() override {
        MonitorList::shared().setClock(nullptr);
        lumora::platform::setDisplayRegistry(std::make_shared<SimulatedDisplayRegistry>());
        DeviceStatus::Series.store(ProductLine::NONE);
    }

    std::uint32_t enumerate() {
        ::testing::internal::CaptureStdout();
        const auto count = EnumMonitorsCount();
        printed = ::testing::internal::GetCapturedStdout();
        return count;
    }

    static std::vector<std::uint8_t> lastFrame(const SimulatedMonitor& monitor) {
        auto frames = monitor.recentFrames();
        return frames.empty() ? std::vector<std::uint8_t>{} : frames.back();
    }

    ManualClock clock;
    std::shared_ptr<SimulatedMonitor> makerA, makerB, other;
    std::shared_ptr<SimulatedDisplayRegistry> screens;
    std::string printed;
};

}  // namespace

// Declared first: the process's list is still unbuilt.
TEST_F(CInterface, BeforeTheFirstListingEveryCallFails) {
    EXPECT_EQ(SetBrightness("2", 40), 0u);
    EXPECT_EQ(makerA->statistics().writes, 0);
}

TEST_F(CInterface, ListsTheMakersMonitorsThatHaveAChannel) {
    EXPECT_EQ(enumerate(), 2u);
    EXPECT_NE(printed.find("FindDisplay\xEF\xBC\x9A"
                           "2\n"),
              std::string::npos);
    EXPECT_NE(printed.find("FindService\xEF\xBC\x9A"
                           "sim/KVO Q27\n"),
              std::string::npos);
    EXPECT_NE(printed.find("x:2560.0 y:0.0 w:2560.0 h:1440.0\n"), std::string::npos);
    EXPECT_NE(printed.find("Failed to get AVService for displayID: 5\n"), std::string::npos);

    ::testing::internal::CaptureStdout();
    void* out = nullptr;
    EXPECT_EQ(EnumMonitorsData(&out), 0u);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(out, nullptr);
    auto* monitors = static_cast<CMonitorData*>(out);
    EXPECT_STREQ(monitors[0].DisplayID, "2");
    EXPECT_STREQ(monitors[0].Name, "KVO Q27");
    EXPECT_STREQ(monitors[0].SerialNumber, "A1");
    EXPECT_STREQ(monitors[1].DisplayID, "31");
    EXPECT_STREQ(monitors[1].Name, "KVO U32");
    FreeMonitorData(out, 1000);  // too large a count frees the two elements only
    FreeMonitorData(out, 2);     // a second free of the same array is ignored
    FreeMonitorData(nullptr, 3);
    int foreign = 0;
    FreeMonitorData(&foreign, 1);  // not ours: ignored
}

TEST_F(CInterface, NoMonitorOfTheMakerGivesNull) {
    lumora::platform::setDisplayRegistry(
        std::make_shared<SimulatedDisplayRegistry>(std::vector{screenWith(4, other)}));
    ::testing::internal::CaptureStdout();
    void* out = &out;
    EXPECT_EQ(EnumMonitorsData(&out), 1u);
    EXPECT_EQ(out, nullptr);
    ::testing::internal::GetCapturedStdout();

    lumora::platform::setDisplayRegistry(std::make_shared<SimulatedDisplayRegistry>());
    EXPECT_EQ(enumerate(), 0u);
    EXPECT_EQ(printed, "Get SPDisplaysDataType information failed\n");
    EXPECT_EQ(SetBrightness("2", 40), 0u);  // the list was rebuilt empty
}

TEST_F(CInterface, ListingIdsAreHexadecimalAndTheSerialFollowsTheEdidOnlyWhenTheNamesAgree) {
    lumora::platform::setDisplayRegistry(std::make_shared<ListingRegistry>(screens, R"({"SPDisplaysDataType":[
        {"spdisplays_ndrvs":[
          {"_name":"KVO Q27","_spdisplays_displayID":"2","_spdisplays_display-serial-number":"P-A",
           "_spdisplays_display-vendor-id":"2ecf"},
          {"_name":"Renamed","_spdisplays_displayID":"1f","_spdisplays_display-serial-number":"P-B",
           "_spdisplays_display-vendor-id":"2ecf"},
          {"_name":"Offline","_spdisplays_displayID":"63","_spdisplays_display-vendor-id":"2ecf"},
          {"_name":"Bad","_spdisplays_displayID":"zz","_spdisplays_display-vendor-id":"2ecf"}]}]})"));
    ::testing::internal::CaptureStdout();
    void* out = nullptr;
    ASSERT_EQ(EnumMonitorsData(&out), 0u);
    ::testing::internal::GetCapturedStdout();
    auto* monitors = static_cast<CMonitorData*>(out);
    EXPECT_STREQ(monitors[0].SerialNumber, "A1");  // EDID name equals the listing's: the EDID serial
    EXPECT_STREQ(monitors[1].DisplayID, "31");     // "1f"
    EXPECT_STREQ(monitors[1].Name, "Renamed");
    EXPECT_STREQ(monitors[1].SerialNumber, "P-B");  // names differ: the listing's serial stays
    FreeMonitorData(out, 2);
    EXPECT_EQ(EnumMonitorsCount(), 2u);
}

TEST_F(CInterface, DisplayNumberTextIsParsedStrictly) {
    ASSERT_EQ(enumerate(), 2u);
    const char* rejected[] = {"abc", "", "4294967296", " 2", "2.0", "-2", "3"};
    for (const char* text : rejected) {
        std::uint32_t current = 12345;
        std::uint32_t max = 67890;
        EXPECT_EQ(GetBrightness(text, &current, &max), 0u) << '"' << text << '"';
        EXPECT_EQ(current, 12345u);
        EXPECT_EQ(max, 67890u);
    }
    EXPECT_EQ(GetBrightness(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(SetBrightness("4", 10), 0u);  // another maker's monitor is not listed
    EXPECT_EQ(other->statistics().writes, 0);
    EXPECT_EQ(SetBrightness("+2", 70), 1u);
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    EXPECT_EQ(GetBrightness("2", &current, &max), 1u);
    EXPECT_EQ(current, 70u);
    EXPECT_EQ(max, 0xFFFFu);
}

TEST_F(CInterface, EachFunctionUsesItsCode) {
    ASSERT_EQ(enumerate(), 2u);
    using CSetter = uint32_t (*)(const char*, uint32_t);
    using CGetter = uint32_t (*)(const char*, uint32_t*, uint32_t*);
    const std::pair<CSetter, std::uint8_t> setters[] = {
        {SetBrightness, 0x10},
        {SetContrast, 0x12},
        {SetColorPreset, 0x14},
        {SetRed, 0x16},
        {SetGreen, 0x18},
        {SetBlue, 0x1A},
        {SetRedOffset, 0x6C},
        {SetGreenOffset, 0x6E},
        {SetBlueOffset, 0x70},
        {SetGamma, 0x72},
        {SetSaturation, 0x8A},
        {SetHue, 0x90},
        {SetOD, 0xE0},
        {SetPowerSaving, 0xE1},
        {SetScreenSaver0xE2, 0xE2},
        {SetCrosshair, 0xE3},
        {SetInputRange, 0xE4},
        {SetHexelTimer, 0xE4},
        {SetUmbrex, 0xE5},
        {SetDynamicDimming, 0xE5},
        {SetBlueLightFilter, 0xE6},
        {SetDisplayAlignment, 0xE7},
        {SetHexelPosition, 0xE8},
        {SetFPSCounter, 0xEA},
        {SetProximitySensor, 0xED},
        {SetScreenSaver0xF9, 0xF9},
        {SetDisplayMode, 0xDC},
    };
    std::uint16_t value = 100;
    for (const auto& [setter, code] : setters) {
        EXPECT_EQ(setter("31", ++value), 1u) << std::hex << int(code);
        EXPECT_EQ(makerB->vcp(code)->current, value) << std::hex << int(code);
    }
    const std::pair<CGetter, std::uint8_t> getters[] = {
        {GetBrightness, 0x10},
        {GetContrast, 0x12},
        {GetColorPreset, 0x14},
        {GetRed, 0x16},
        {GetGreen, 0x18},
        {GetBlue, 0x1A},
        {GetRedOffset, 0x6C},
        {GetGreenOffset, 0x6E},
        {GetBlueOffset, 0x70},
        {GetGamma, 0x72},
        {GetSaturation, 0x8A},
        {GetHue, 0x90},
        {GetOrientation, 0xAA},
        {GetOD, 0xE0},
        {GetPowerSaving, 0xE1},
        {GetScreenSaver0xE2, 0xE2},
        {GetInputRange, 0xE4},
        {GetUmbrex, 0xE5},
        {GetDynamicDimmingStatus, 0xE5},
        {GetBlueLightFilter, 0xE6},
        {GetProximitySensor, 0xED},
        {GetScreenSaver0xF9, 0xF9},
        {GetDisplayMode, 0xDC},
    };
    for (const auto& [getter, code] : getters) {
        makerB->setVcp(code, {++value, 300});
        std::uint32_t current = 0;
        std::uint32_t max = 0;
        EXPECT_EQ(getter("31", &current, &max), 1u) << std::hex << int(code);
        EXPECT_EQ(lastFrame(*makerB)[2], code);
        EXPECT_EQ(current, value) << std::hex << int(code);
        EXPECT_EQ(max, 300u) << std::hex << int(code);
    }
    EXPECT_EQ(ResetModeDefault("31"), 1u);
    EXPECT_EQ(makerB->vcp(0xEC)->current, 1);
    EXPECT_EQ(SetVCP("31", 0x42, 9), 1u);
    EXPECT_EQ(makerB->vcp(0x42)->current, 9);
    EXPECT_EQ(SetVCP("31", 0x100, 9), 0u);
    EXPECT_EQ(SetVCP("31", 0x42, 0x10000), 0u);
}

TEST_F(CInterface, ProductLineFunctionsAndBitFieldReads) {
    ASSERT_EQ(enumerate(), 2u);
    EXPECT_EQ(SetVelmorPreset("99", 4), 0u);
    EXPECT_EQ(DeviceStatus::Series.load(), ProductLine::NONE);  // changed only once the monitor is found
    EXPECT_EQ(SetVelmorPreset("2", 4), 1u);
    EXPECT_EQ(makerA->vcp(0xE3)->current, 0x0400);
    EXPECT_EQ(DeviceStatus::Series.load(), ProductLine::Velmor);
    EXPECT_EQ(SetVelmorPreset("2", 0x1003), 0u);  // does not fit after the shift: refused
    EXPECT_EQ(makerA->vcp(0xE3)->current, 0x0400);
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    EXPECT_EQ(GetDisplayMode("2", &current, &max), 1u);
    EXPECT_EQ(DeviceStatus::Series.load(), ProductLine::Gaming);

    // GetDNLR reports bit 1 of 0xFD, as VCPAPI.GetDNLR does, not 0xE1.
    makerA->setVcp(0xFD, {0x0107, 0x0102});
    makerA->setVcp(0xE1, {55, 66});
    EXPECT_EQ(GetDNLR("2", &current, &max), 1u);
    EXPECT_EQ(current, 2u);
    EXPECT_EQ(max, 2u);
    EXPECT_TRUE(GetUniformityStatus("2"));
    EXPECT_TRUE(GetUniformitySupportStatus("2"));
    EXPECT_FALSE(GetAmbientEffectBrightnessStatus("2"));
    makerA->setVcp(0xFD, {0x1800, 0x0100});
    EXPECT_FALSE(GetUniformityStatus("2"));
    EXPECT_TRUE(GetUniformitySupportStatus("2"));  // whatever the current value
    EXPECT_TRUE(GetAmbientEffectBrightnessStatus("2"));
    EXPECT_TRUE(GetAmbientEffectColorTempStatus("2"));

    makerA->setVcp(0xFD, {0x1800, 0xFFFF});  // the simulated monitor clamps writes to the maximum
    EXPECT_EQ(SetUniformity("2", 0x0100), 1u);
    EXPECT_EQ(makerA->vcp(0xFD)->current, 0x0100);  // written as given
    EXPECT_EQ(SetDNLR("2", 1), 1u);
    EXPECT_EQ(makerA->vcp(0xFD)->current, 0x0102);

    makerA->setVcp(0xE5, {254, 10});
    EXPECT_FALSE(GetDynamicDimmingSupportStatus("2"));
    makerA->setVcp(0xE5, {3, 10});
    EXPECT_TRUE(GetDynamicDimmingSupportStatus("2"));
    makerA->setVcp(0xEF, {0x01, 0xFF});
    EXPECT_TRUE(GetKAVOMonitorSupport("2"));
    makerA->setVcp(0xEF, {0xFE, 0xFF});
    EXPECT_FALSE(GetKAVOMonitorSupport("2"));

    makerA->setVcp(0xFF, {0x0142, 12});
    std::uint32_t fw = 7;
    std::uint32_t panel = 7;
    EXPECT_EQ(GetFWVersion("2", &fw, &panel), 1u);
    EXPECT_EQ(fw, 12u);
    EXPECT_EQ(panel, 0x42u);

    makerA->setSilent(true);
    current = max = 9;
    EXPECT_EQ(GetDNLR("2", &current, &max), 0u);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(max, 0u);
    EXPECT_EQ(GetFWVersion("2", &fw, &panel), 0u);
    EXPECT_EQ(fw, 0u);
    EXPECT_EQ(panel, 0u);
    EXPECT_EQ(SetUniformity("2", 1), 0u);
    current = 4;
    max = 0;
    EXPECT_EQ(GetHue("2", &current, &max), 0u);
    EXPECT_EQ(current, 4u);
    EXPECT_EQ(max, 100u);
}

// A monitor without a code says so in its reply; every function over that code fails, as for a
// monitor that does not answer, instead of reading 0 and 0.
TEST_F(CInterface, CodesTheMonitorLacksFailTheirFunctions) {
    ASSERT_EQ(enumerate(), 2u);
    for (const std::uint8_t code : {0x12, 0xE5, 0xFD, 0xFE}) {
        makerA->removeVcp(code);
    }
    std::uint32_t current = 5;
    std::uint32_t max = 6;
    EXPECT_EQ(GetContrast("2", &current, &max), 0u);
    EXPECT_EQ(GetVCP("2", 0xFE, &current, &max), 0u);
    EXPECT_EQ(current, 5u);
    EXPECT_EQ(max, 6u);
    EXPECT_EQ(GetVCPResult("2", 0xFE, &current, &max), static_cast<std::uint32_t>(CVCPUnsupported));
    EXPECT_EQ(GetVCPResult("2", 0x10, &current, &max), static_cast<std::uint32_t>(CVCPRead));
    EXPECT_EQ(GetVCPResult("99", 0x10, &current, &max), static_cast<std::uint32_t>(CVCPNoAnswer));
    EXPECT_FALSE(GetDynamicDimmingSupportStatus("2"));
    EXPECT_FALSE(GetUniformitySupportStatus("2"));
    const auto sets = makerA->statistics().vcpSets;
    EXPECT_EQ(SetUniformity("2", 0x0100), 0u);  // 0xFD is written only after it was read
    EXPECT_EQ(makerA->statistics().vcpSets, sets);
    makerB->setSilent(true);
    EXPECT_EQ(GetVCPResult("31", 0x10, &current, &max), static_cast<std::uint32_t>(CVCPNoAnswer));
}

TEST_F(CInterface, CapabilityText) {
    ASSERT_EQ(enumerate(), 2u);
    char buffer[64];
    std::uint32_t length = 0;
    EXPECT_EQ(GetCapabilitiesText("2", buffer, sizeof buffer, &length), 1u);
    EXPECT_STREQ(buffer, "(prot(monitor)model(Q27))");
    EXPECT_EQ(length, std::strlen("(prot(monitor)model(Q27))"));
    char tiny[6];
    EXPECT_EQ(GetCapabilitiesText("2", tiny, sizeof tiny, &length), 1u);
    EXPECT_STREQ(tiny, "(prot");
    EXPECT_EQ(GetCapabilitiesText("4", buffer, sizeof buffer, &length), 0u);
}

// The monitors are named from the system's copy of their EDIDs: no EDID is read over a bus, by a
// listing or a request to one monitor.
TEST_F(CInterface, TheSystemsEDIDsNameTheMonitorsWithoutABusRead) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(EnumMonitorWithID("31"), 1u);
    EXPECT_EQ(EnumMonitorsCount(), 2u);
    ::testing::internal::GetCapturedStdout();
    std::uint32_t current = 0, maximum = 0;
    EXPECT_EQ(GetVCPResult("2", 0x10, &current, &maximum), static_cast<std::uint32_t>(CVCPRead));
    EXPECT_EQ(makerA->statistics().edidReads + makerB->statistics().edidReads + other->statistics().edidReads, 0);
}

// A monitor this process has not heard from is asked once: a silent one refuses the write, which is its
// answer (no wait, no read after it), a get or a set alike; one that answered gets the transport's
// retries afterwards.
TEST_F(CInterface, AMonitorNotYetHeardFromIsAskedOnce) {
    ASSERT_EQ(enumerate(), 2u);
    makerA->setSilent(true);
    std::uint32_t current = 0, maximum = 0;
    clock.resetSleeps();
    const auto before = makerA->statistics();
    EXPECT_EQ(GetVCPResult("2", 0x10, &current, &maximum), static_cast<std::uint32_t>(CVCPNoAnswer));
    EXPECT_EQ(SetBrightness("2", 5), 0u);
    EXPECT_EQ(clock.sleepCount(), 0);
    EXPECT_EQ(makerA->statistics().writes - before.writes, 2) << "one write each";
    EXPECT_EQ(makerA->statistics().reads - before.reads, 0);
    makerA->setSilent(false);
    EXPECT_EQ(GetVCPResult("2", 0x10, &current, &maximum), static_cast<std::uint32_t>(CVCPRead));
    makerA->setSilentCode(0x12, true);
    clock.resetSleeps();
    EXPECT_EQ(GetVCPResult("2", 0x12, &current, &maximum), static_cast<std::uint32_t>(CVCPNoAnswer));
    EXPECT_EQ(clock.sleepCount(), 2 * SiliconDDC::kCycles) << "it answered before: the retries";
}

// A capability string the monitor cuts short comes with its text, said to be cut; a whole one is whole.
TEST_F(CInterface, ACutCapabilityStringIsSaidToBeCut) {
    ASSERT_EQ(enumerate(), 2u);
    makerB->setVcp(0xFF, {0, 4242});  // a firmware no other test stored a string for
    ASSERT_TRUE(makerB->setCapabilities("(prot(monitor)model(U3"));
    char buffer[64];
    std::uint32_t length = 0;
    std::uint32_t whole = 1;
    EXPECT_EQ(GetCapabilitiesTextWhole("31", buffer, sizeof buffer, &length, &whole), 1u);
    EXPECT_STREQ(buffer, "(prot(monitor)model(U3");
    EXPECT_EQ(whole, 0u);
    EXPECT_EQ(GetCapabilitiesTextWhole("2", buffer, sizeof buffer, &length, &whole), 1u);
    EXPECT_EQ(whole, 1u);
}

// Where the system keeps no copy of the EDIDs, a request to one monitor lists that monitor alone: no
// other display costs an EDID read.
TEST_F(CInterface, ListingOneMonitorReadsThatMonitorOnly) {
    lumora::platform::setDisplayRegistry(std::make_shared<RegistryWithoutEdids>(screens));
    const auto edidReads = [&] {
        return std::vector{makerA->statistics().edidReads, makerB->statistics().edidReads,
                           other->statistics().edidReads};
    };
    const auto listWith = [&](const char* displayID) {
        ::testing::internal::CaptureStdout();
        const auto listed = EnumMonitorWithID(displayID);
        printed = ::testing::internal::GetCapturedStdout();
        return listed;
    };
    EXPECT_EQ(listWith("31"), 1u);
    EXPECT_EQ(edidReads(), (std::vector<std::int64_t>{0, 1, 0}));
    EXPECT_NE(printed.find("FindDisplay\xEF\xBC\x9A"
                           "31\n"),
              std::string::npos);
    EXPECT_EQ(printed.find("FindDisplay\xEF\xBC\x9A"
                           "2\n"),
              std::string::npos);
    EXPECT_EQ(SetBrightness("31", 40), 1u);
    EXPECT_EQ(SetBrightness("2", 40), 0u);  // listed alone: the other monitor is not in the list

    EXPECT_EQ(listWith("abc"), 0u);  // not a display number: the list stays as it was
    EXPECT_EQ(SetBrightness("31", 41), 1u);
    // Another maker's monitor, a display without a channel, one that is not online: nothing is read.
    for (const char* unlisted : {"4", "5", "9"}) {
        EXPECT_EQ(listWith(unlisted), 0u) << unlisted;
        EXPECT_EQ(SetBrightness("31", 42), 0u) << unlisted;
    }
    EXPECT_EQ(edidReads(), (std::vector<std::int64_t>{0, 1, 0}));

    // The names read stay known: listing it again reads nothing, a full listing reads the others.
    EXPECT_EQ(listWith("31"), 1u);
    EXPECT_EQ(enumerate(), 2u);
    EXPECT_EQ(edidReads(), (std::vector<std::int64_t>{1, 1, 1}));
}

// detect asks each display once, all at once: two monitors of the maker that never answer refuse one
// write each, which tells them without a wait or a read, and both are told with detect's reason.
TEST_F(CInterface, DetectTellsTwoSilentMonitorsInOneRequestEach) {
    makerA->setSilent(true);
    makerB->setSilent(true);
    std::vector<char> report(16384);
    std::uint32_t length = 0;
    clock.resetSleeps();
    const auto beforeA = makerA->statistics();
    const auto beforeB = makerB->statistics();
    EXPECT_EQ(DetectDisplaysText(report.data(), static_cast<std::uint32_t>(report.size()), &length), 0u);
    EXPECT_EQ(clock.sleepCount(), 0);
    for (const auto& [monitor, before] : {std::pair{makerA, beforeA}, std::pair{makerB, beforeB}}) {
        EXPECT_EQ(monitor->statistics().writes - before.writes, 1);
        EXPECT_EQ(monitor->statistics().reads - before.reads, 0);
    }
    const std::string text(report.data(), length);
    std::size_t silent = 0;
    for (auto at = text.find("no answer over DDC/CI"); at != std::string::npos;
         at = text.find("no answer over DDC/CI", at + 1)) {
        ++silent;
    }
    EXPECT_EQ(silent, 2u) << text;
    EXPECT_NE(text.find("(DDC/CI may be off in the monitor's menu)"), std::string::npos) << text;

    // Side by side: each monitor's waits end only once both are under way (monitors that take the
    // write, so that there are waits).
    makerA->setSilent(false);
    makerB->setSilent(false);
    lumora::testing::MeetingClock bothAtOnce(2);
    MonitorList::shared().setClock(&bothAtOnce);
    DetectDisplaysText(report.data(), static_cast<std::uint32_t>(report.size()), &length);
    MonitorList::shared().setClock(&clock);
    EXPECT_EQ(bothAtOnce.mostAtOnce(), 2) << "the two displays were asked one after the other";
}

// A command's explanation of one display: that display alone is looked at, and a monitor the command
// has just found silent is not asked again.
TEST_F(CInterface, DetectOfOneDisplayAsksNothingItAlreadyKnows) {
    makerA->setSilent(true);
    ASSERT_EQ(enumerate(), 2u);
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    clock.resetSleeps();
    EXPECT_EQ(GetBrightness("2", &current, &max), 0u);
    EXPECT_EQ(clock.sleepCount(), 0) << "one write, refused";
    std::vector<char> report(16384);
    std::uint32_t length = 0;
    struct Case {
        const char* display;
        std::uint32_t reachable;
        int sleeps;  // the waits of the requests it makes
        const char* says;
    };
    const Case cases[] = {
        {"2", 0, 0, "no answer over DDC/CI"},  // known silent: not asked again
        {"31", 1, 2, "Display 31"},            // not yet asked: one request, the other display not at all
        {"9", 0, 0, "No external display found."},  // no such display
        {"x", 0, 0, "No external display found."},
    };
    for (const auto& c : cases) {
        clock.resetSleeps();
        const auto writesOfA = makerA->statistics().writes;
        EXPECT_EQ(DetectDisplayText(c.display, report.data(), static_cast<std::uint32_t>(report.size()), &length),
                  c.reachable)
            << c.display;
        EXPECT_EQ(clock.sleepCount(), c.sleeps) << c.display;
        EXPECT_EQ(makerA->statistics().writes, writesOfA) << c.display;
        const std::string text(report.data(), length);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.display << ": " << text;
    }
}

TEST(MonitorListText, DoublesAsTheirDecimalText) {
    EXPECT_EQ(MonitorList::doubleText(2560), "2560.0");
    EXPECT_EQ(MonitorList::doubleText(-1920), "-1920.0");
    EXPECT_EQ(MonitorList::doubleText(0.5), "0.5");
    EXPECT_EQ(MonitorList::doubleText(0), "0.0");
}

TEST_F(CInterface, RebuildingTheListWhileOtherThreadsUseItIsSafe) {
    ASSERT_EQ(enumerate(), 2u);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        users.emplace_back([&] {
            while (!stop) {
                std::uint32_t current = 0;
                std::uint32_t max = 0;
                answered += GetBrightness("31", &current, &max) == 1 ? 1 : 0;
                void* data = nullptr;
                if (EnumMonitorsData(&data) == 0) {
                    FreeMonitorData(data, 2);
                }
            }
        });
    }
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) {
        EnumMonitorsCount();
    }
    stop = true;
    for (auto& user : users) {
        user.join();
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(makerB->integrityViolations().empty());
    EXPECT_EQ(EnumMonitorsCount(), 2u);
}
