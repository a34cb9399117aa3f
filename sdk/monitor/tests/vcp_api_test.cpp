/*
 * Drives the VCP calls and the retry helpers against a simulated monitor, and checks what reached
 * it: the bytes of the last frame, the counts of gets, sets and writes, and the waits taken on a
 * manual clock. A test builds a fixture, plants register values or a failure on the monitor, calls
 * through the handle, then compares the outputs with the monitor's own record. Counts run on for a
 * monitor's whole life, so a test takes a count or resets the sleeps just before the request it
 * measures. The product line and the previous set mode belong to the process, not the fixture, and
 * a test that changes them has to put them back.
 */
#include "lumora/monitor/vcp_api.h"

#include <gtest/gtest.h>

#include <functional>

#include "lumora/contract/product_settings.h"
#include "lumora/monitor/display_detection.h"
#include "lumora/monitor/monitor_answers.h"
#include "lumora/monitor/vcp_retry.h"
#include "monitor_fixtures.h"

using namespace lumora::sdk;
using namespace lumora::sdk::testing;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedVcpValue;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Restores the process's product line when a test changes it.
struct SeriesGuard {
    explicit SeriesGuard(ProductLine line) { DeviceStatus::Series.store(line); }
    // The line goes back to NONE, not to the value found at construction, so guards do not nest:
    // once an inner one ends, the rest of the outer scope runs with NONE.
    ~SeriesGuard() { DeviceStatus::Series.store(ProductLine::NONE); }
};

// The clock is declared before the api because members are initialised in declaration order and
// the api is built from the clock. The reverse order of destruction also keeps the clock alive
// until the api is gone.
struct VcpFixture {
    ManualClock clock;
    std::shared_ptr<SimulatedMonitor> monitor;
    MonitorHandle handle;
    VCPAPI api{clock};

    // An empty map stands for a monitor that has all 256 codes, each at 0 of 0xFFFF, so a test can
    // use any code without planting it. A test about missing codes passes its own map, and the
    // codes it leaves out are then unsupported.
    explicit VcpFixture(std::map<std::uint8_t, SimulatedVcpValue> vcp = {}) {
        if (vcp.empty()) {
            // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop
            // would not end.
            for (int code = 0; code < 256; ++code) {
                vcp[static_cast<std::uint8_t>(code)] = {0, 0xFFFF};
            }
        }
        monitor = makeMonitor(monitorFacts("KVO Q27", "A1"), "(prot(monitor))", std::move(vcp));
        // The handle's cell and the fixture share the one monitor: requests go in through the
        // handle, while the test plants values and reads statistics through the pointer.
        handle = std::make_shared<ChannelCell>(monitor);
    }

    // Gives the newest frame the monitor recorded, or an empty one when it recorded none, so a
    // request that was never sent shows up as a failed comparison instead of a read past the end.
    Bytes lastFrame() const {
        const auto frames = monitor->recentFrames();
        return frames.empty() ? Bytes{} : frames.back();
    }
    // The set frame 0x84 0x03 code high low checksum, without the checksum.
    static Bytes setFrame(std::uint8_t code, std::uint16_t value) {
        // The value goes high byte first: code 0xE3 with 0x0300 gives 84 03 E3 03 00.
        return {0x84, 0x03, code, static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value & 0xFF)};
    }
    Bytes lastFrameWithoutChecksum() const {
        auto frame = lastFrame();
        // Removing the last element of an empty vector is undefined, so an empty frame is passed
        // on as it is.
        if (!frame.empty()) {
            frame.pop_back();
        }
        return frame;
    }
};

using Setter = bool (VCPAPI::*)(const MonitorHandle&, std::uint32_t);
using Getter = bool (VCPAPI::*)(const MonitorHandle&, std::uint32_t&, std::uint32_t&);

}  // namespace

TEST(VCPAPI, EachSetterWritesItsCode) {
    // Member pointers let one loop run all the setters. The 0xDC row for SetTavrin holds while the
    // process's product line is not Velmor; under Velmor the same call writes 0xE3. Two setters
    // share 0xE5.
    const std::pair<Setter, std::uint8_t> table[] = {
        {&VCPAPI::SetBrightness, 0x10},
        {&VCPAPI::SetContrast, 0x12},
        {&VCPAPI::SetColorPreset, 0x14},
        {&VCPAPI::SetRed, 0x16},
        {&VCPAPI::SetGreen, 0x18},
        {&VCPAPI::SetBlue, 0x1A},
        {&VCPAPI::SetBacklight, 0x6B},
        {&VCPAPI::SetBlackLevelRed, 0x6C},
        {&VCPAPI::SetBlackLevelGreen, 0x6E},
        {&VCPAPI::SetBlackLevelBlue, 0x70},
        {&VCPAPI::SetSharpness, 0x87},
        {&VCPAPI::SetGamma, 0x72},
        {&VCPAPI::SetSaturation, 0x8A},
        {&VCPAPI::SetHue, 0x90},
        {&VCPAPI::SetOrientation, 0xAA},
        {&VCPAPI::SetTavrin, 0xDC},
        {&VCPAPI::SetOD, 0xE0},
        {&VCPAPI::SetVelmorInputRange, 0xE4},
        {&VCPAPI::SetUmbrex, 0xE5},
        {&VCPAPI::SetDynamicDimming, 0xE5},
        {&VCPAPI::SetBlueLightFilter, 0xE6},
        {&VCPAPI::SetDisplayAlignment, 0xE7},
        {&VCPAPI::SetReset, 0xEC},
        {&VCPAPI::SetBlackLevelSignal, 0xF2},
        {&VCPAPI::SetKVMMode, 0xF3},
        {&VCPAPI::SetPIPPBPMode, 0xF4},
        {&VCPAPI::SetPIPPBPSource, 0xF5},
        {&VCPAPI::SetPIPPBPColorSetting, 0xF6},
        {&VCPAPI::SetChromasetControlMode, 0x0F},
        {&VCPAPI::SetShortcuts, 0xFB},
    };
    VcpFixture f;
    std::uint16_t value = 1;
    for (const auto& [setter, code] : table) {
        // Raised before each call, so the rows write 2, 3, 4 and so on. A frame or register left
        // by an earlier row, such as the other setter of 0xE5, cannot pass for this one's.
        ++value;
        EXPECT_TRUE((f.api.*setter)(f.handle, value)) << std::hex << int(code);
        EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(code, value)) << std::hex << int(code);
        EXPECT_EQ(f.monitor->vcp(code)->current, value) << std::hex << int(code);
    }
    EXPECT_TRUE(f.api.SetVCP(f.handle, 0x42, 7));
    EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(0x42, 7));
    EXPECT_TRUE(f.api.SetVCPFeatureInternal(f.handle, 0x43, 8));
    EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(0x43, 8));
    // The instruction travels as its raw number, 11 for Shortcut2, on code 0xEB.
    EXPECT_TRUE(f.api.SetOSDInstruction(f.handle, VCPAPI::OSDOperate::Shortcut2));
    EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(0xEB, 11));
}

TEST(VCPAPI, EachGetterReadsItsCode) {
    // As with the setters, GetTavrin reads 0xDC here because no test line is set, and 0xE5 has two
    // getters.
    const std::pair<Getter, std::uint8_t> table[] = {
        {&VCPAPI::GetBrightness, 0x10},
        {&VCPAPI::GetContrast, 0x12},
        {&VCPAPI::GetColorPreset, 0x14},
        {&VCPAPI::GetRed, 0x16},
        {&VCPAPI::GetGreen, 0x18},
        {&VCPAPI::GetBlue, 0x1A},
        {&VCPAPI::GetInputSelect, 0x60},
        {&VCPAPI::GetBacklight, 0x6B},
        {&VCPAPI::GetBlackLevelRed, 0x6C},
        {&VCPAPI::GetBlackLevelGreen, 0x6E},
        {&VCPAPI::GetBlackLevelBlue, 0x70},
        {&VCPAPI::GetGamma, 0x72},
        {&VCPAPI::GetSharpness, 0x87},
        {&VCPAPI::GetSaturation, 0x8A},
        {&VCPAPI::GetHue, 0x90},
        {&VCPAPI::GetOrientation, 0xAA},
        {&VCPAPI::GetOD, 0xE0},
        {&VCPAPI::GetVelmorInputRange, 0xE4},
        {&VCPAPI::GetUmbrex, 0xE5},
        {&VCPAPI::GetDynamicDimming, 0xE5},
        {&VCPAPI::GetBlueLightFilter, 0xE6},
        {&VCPAPI::GetDisplayAlignment, 0xE7},
        {&VCPAPI::GetMonitorSupport, 0xEF},
        {&VCPAPI::GetBlackLevelSignal, 0xF2},
        {&VCPAPI::GetTavrin, 0xDC},
        {&VCPAPI::GetKVMMode, 0xF3},
        {&VCPAPI::GetPIPPBPMode, 0xF4},
        {&VCPAPI::GetPIPPBPSource, 0xF5},
        {&VCPAPI::GetPIPPBPColorSetting, 0xF6},
        {&VCPAPI::GetChromasetControlMode, 0x0F},
        {&VCPAPI::GetShortcuts, 0xFB},
    };
    VcpFixture f;
    std::uint16_t value = 10;
    for (const auto& [getter, code] : table) {
        // The current values run from 11 upwards and stay below the maximum of 200, so a getter
        // that swapped its two outputs or read another row's code would be caught. Hue passes with
        // 200 too: its own maximum of 100 does not replace one the monitor gives.
        f.monitor->setVcp(code, {++value, 200});
        std::uint32_t current = 0;
        std::uint32_t max = 0;
        EXPECT_TRUE((f.api.*getter)(f.handle, current, max)) << std::hex << int(code);
        // The checksum is the XOR of 0x3F with the frame's other bytes. For brightness, 0x3F ^
        // 0x82 ^ 0x01 ^ 0x10 is 0xAC, so the frame is 82 01 10 AC.
        EXPECT_EQ(f.lastFrame(),
                  (Bytes{0x82, 0x01, code, static_cast<std::uint8_t>(0x3F ^ 0x82 ^ 0x01 ^ code)}))
            << std::hex << int(code);
        EXPECT_EQ(current, value) << std::hex << int(code);
        EXPECT_EQ(max, 200u) << std::hex << int(code);
    }
}

TEST(VCPAPI, PictureModeFollowsTheProductLine) {
    VcpFixture f;
    {
        // The guard lives in this inner block so that the process is back at NONE for the last set
        // of the test.
        SeriesGuard line(ProductLine::Velmor);
        struct Case {
            std::uint32_t value;
            std::optional<std::uint16_t> written;
        };
        // For Velmor a plain mode moves to the high byte: 3 becomes 0x0300 and 0xFF becomes
        // 0xFF00, the largest that fits. The values 0x1001, 0x0F02 and 0x1402 are written
        // unshifted. 0x1003 is not among those, and shifted it would be 0x100300; 0x100 would
        // become 0x10000, one past 16 bits.
        const Case cases[] = {{3, 0x0300},
                              {0x1001, 0x1001},
                              {0x0F02, 0x0F02},
                              {0x1402, 0x1402},
                              {0xFF, 0xFF00},
                              // A mode that does not fit 16 bits after the shift is refused, not cut.
                              {0x1003, std::nullopt},
                              {0x100, std::nullopt}};
        for (const auto& c : cases) {
            // Taken before the call, because a refused mode is shown by this count standing still;
            // the last frame would still be the previous case's.
            const auto sets = f.monitor->statistics().vcpSets;
            EXPECT_EQ(f.api.SetTavrin(f.handle, c.value), c.written.has_value()) << std::hex << c.value;
            if (c.written) {
                EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(0xE3, *c.written))
                    << std::hex << c.value;
            } else {
                EXPECT_EQ(f.monitor->statistics().vcpSets, sets) << std::hex << c.value;
            }
        }
        f.monitor->setVcp(0xE3, {0x0500, 0xFFFF});
        std::uint32_t current = 0;
        std::uint32_t max = 0;
        EXPECT_TRUE(f.api.GetTavrin(f.handle, current, max));
        EXPECT_EQ(current, 0x0500u);  // raw, not shifted back
    }
    // With the guard gone the line is NONE, so the same call writes 0xDC, and 3 goes out
    // unshifted.
    EXPECT_TRUE(f.api.SetTavrin(f.handle, 3));
    EXPECT_EQ(f.lastFrameWithoutChecksum(), VcpFixture::setFrame(0xDC, 3));
}

// A page that knows its monitor's line reads the preset in that line's variant, whatever another page
// recorded for the process.
TEST(VCPAPI, PictureModeReadInTheVariantOfAGivenLine) {
    VcpFixture f;
    // The process says Gaming, which neither read below asks for. The two registers hold different
    // values, 0x0AFF and 4, so the value that comes back tells which code was read.
    SeriesGuard line(ProductLine::Gaming);
    f.monitor->setVcp(0xE3, {0x0AFF, 0xFFFF});
    f.monitor->setVcp(0xDC, {4, 10});
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    EXPECT_TRUE(f.api.GetTavrin(f.handle, current, max, ProductLine::Velmor));
    EXPECT_EQ(current, 0x0AFFu);
    EXPECT_TRUE(f.api.GetTavrin(f.handle, current, max, ProductLine::MainStream));
    EXPECT_EQ(current, 4u);
}

TEST(VCPAPI, DynamicContrastChangesOnlyItsBit) {
    // The register starts at 0x05, binary 0101, and the switch is the bit worth 2. Turning it on
    // gives 0111, which is 0x07. Only the value 1 turns it on in these cases: 2 leaves it off just
    // as 0 does.
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {{1, 0x07}, {0, 0x05}, {2, 0x05}};
    for (const auto& [value, written] : cases) {
        VcpFixture f;
        f.monitor->setVcp(0xFD, {0x05, 0xFFFF});
        EXPECT_TRUE(f.api.SetDNLR(f.handle, value));
        EXPECT_EQ(f.monitor->vcp(0xFD)->current, written) << value;
    }
    VcpFixture f;
    f.monitor->setVcp(0xFD, {0x0107, 0xFFFF});
    std::uint32_t status = 99;
    EXPECT_TRUE(f.api.GetDNLR(f.handle, status));
    // The status is the bit's own value, 2 and not 1, with the rest of 0x0107 masked away. A
    // caller should test it against zero rather than compare it with 1.
    EXPECT_EQ(status, 2u);

    // When the read fails nothing is written, so the register's other bits survive.
    f.monitor->failNextReads(1000);
    // SetDNLR reads the register before it writes, so a failed read has to end the call. This
    // count and the unchanged 0x0107 show that no set went out.
    const auto sets = f.monitor->statistics().vcpSets;
    EXPECT_FALSE(f.api.SetDNLR(f.handle, 0));
    EXPECT_EQ(f.monitor->statistics().vcpSets, sets);
    EXPECT_EQ(f.monitor->vcp(0xFD)->current, 0x0107);
    EXPECT_FALSE(f.api.GetDNLR(f.handle, status));
    // A failed status read overwrites the 2 left from before with 0, so the output alone cannot
    // tell a failure from a switch that is off; the return value does.
    EXPECT_EQ(status, 0u);
}

TEST(VCPAPI, HueFirmwareAndTheirFailureValues) {
    VcpFixture f;
    // A maximum of 0 from the monitor is replaced by 100, while the current value passes through.
    f.monitor->setVcp(0x90, {40, 0});
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    EXPECT_TRUE(f.api.GetHue(f.handle, current, max));
    EXPECT_EQ(current, 40u);
    EXPECT_EQ(max, 100u);

    // One read carries both versions: the firmware is the maximum, 7, and the panel is the low
    // byte of the current value, 0x34 of 0x1234.
    f.monitor->setVcp(0xFF, {0x1234, 7});
    std::uint32_t fw = 9;
    std::uint32_t panel = 9;
    EXPECT_TRUE(f.api.GetFWVersion(f.handle, fw, panel));
    EXPECT_EQ(fw, 7u);
    EXPECT_EQ(panel, 0x34u);

    // The getters differ in what a failure leaves behind. Hue keeps the caller's current value but
    // still sets the maximum to 100, the firmware read zeroes both outputs, and brightness touches
    // neither. The starting values below are chosen so that each of these shows.
    f.monitor->setSilent(true);
    current = 5;
    max = 0;
    EXPECT_FALSE(f.api.GetHue(f.handle, current, max));
    EXPECT_EQ(current, 5u);
    EXPECT_EQ(max, 100u);  // also after a failed read
    EXPECT_FALSE(f.api.GetFWVersion(f.handle, fw, panel));
    EXPECT_EQ(fw, 0u);
    EXPECT_EQ(panel, 0u);
    current = 3;
    max = 4;
    EXPECT_FALSE(f.api.GetBrightness(f.handle, current, max));
    EXPECT_EQ(current, 3u);
    EXPECT_EQ(max, 4u);
}

TEST(VCPAPI, RequestsOutsideTheContractNeverReachTheMonitor) {
    VcpFixture f;
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    std::uint32_t big = 65536;
    // Codes must fit 8 bits and values 16, so 256 and 65536 are the first numbers refused on each
    // side.
    EXPECT_FALSE(f.api.SetVCP(f.handle, 256, 1));
    EXPECT_FALSE(f.api.SetVCP(f.handle, 0x10, 65536));
    EXPECT_FALSE(f.api.GetVCP(f.handle, 256, current, max));
    // The outputs are checked on the way in as well: a caller that passes a variable already
    // holding 65536 is refused before anything is sent, so outputs must be initialised before a
    // get.
    EXPECT_FALSE(f.api.GetVCP(f.handle, 0x10, big, max));
    EXPECT_FALSE(f.api.GetVCP(f.handle, 0x10, current, big));
    EXPECT_EQ(f.monitor->statistics().writes, 0);
    // Neither a null handle nor a cell without a channel has a monitor to ask, and both end as an
    // ordinary failed set.
    EXPECT_FALSE(f.api.SetBrightness(nullptr, 1));
    EXPECT_FALSE(f.api.SetBrightness(std::make_shared<ChannelCell>(nullptr), 1));
}

TEST(VCPAPI, TablesAndProductLineRules) {
    VCPAPI api;
    EXPECT_EQ(api.GetSourceTypeFromTable(15), "DisplayPort 1");
    EXPECT_EQ(api.GetSourceTypeFromTable(17), "HDMI 1");
    EXPECT_EQ(api.GetSourceTypeFromTable(29), "USB Type-C 4");
    // A number without a name gives an empty string, both inside the table's span, as 25 is, and
    // past its ends, as 0 and 30 are.
    EXPECT_EQ(api.GetSourceTypeFromTable(25), "");
    EXPECT_EQ(api.GetSourceTypeFromTable(30), "");
    EXPECT_EQ(api.GetSourceTypeFromTable(0), "");
    EXPECT_EQ(api.CheckAndSetSRGBMode(7), 7u);

    struct Case {
        ProductLine line;
        std::uint32_t value;
        std::uint32_t max;
        bool over;
    };
    // Each line has its own rule. Gaming is over when the value passes the maximum, or is 0 while
    // the maximum is not; 10 of 10 is still in range. MainStream is already over at the maximum,
    // so 10 of 10 counts and 9 of 10 does not. Velmor objects to 0 with a nonzero maximum but not
    // to 40 of 5. The NONE and LightBar rows are not over, even at 500 of 1.
    const Case cases[] = {
        {ProductLine::Gaming, 0, 0, false},      {ProductLine::Gaming, 10, 10, false},
        {ProductLine::Gaming, 11, 10, true},     {ProductLine::Gaming, 0, 5, true},
        {ProductLine::MainStream, 10, 10, true}, {ProductLine::MainStream, 9, 10, false},
        {ProductLine::Portable, 0, 0, false},    {ProductLine::Velmor, 0, 5, true},
        {ProductLine::Velmor, 0, 0, false},      {ProductLine::Velmor, 40, 5, false},
        {ProductLine::NONE, 500, 1, false},      {ProductLine::LightBar, 0, 3, false},
    };
    for (const auto& c : cases) {
        // The check takes no line as an argument and reads the process's, so the guard has to be
        // in place before the call.
        SeriesGuard line(c.line);
        EXPECT_EQ(api.IsLustrelValueOverRange(c.value, c.max), c.over)
            << static_cast<int>(c.line) << " " << c.value << " " << c.max;
    }

    const auto& codes = productSettings().monitorSeriesCodes;
    // An assertion, because the calls to front() below need a list that is not empty.
    ASSERT_EQ(codes.size(), 45u);
    EXPECT_TRUE(api.IsKAVOVendor(codes.front()));
    // Adding 0x100 keeps the low byte of a listed code, so a comparison of that byte alone would
    // wrongly accept it.
    EXPECT_FALSE(api.IsKAVOVendor(0x100u + codes.front()));

    EXPECT_EQ(productLineFromRaw(3), ProductLine::Velmor);
    EXPECT_EQ(productLineFromRaw(5), std::nullopt);
    // 99 is the raw number of the group None, a valid answer, whereas 33 belongs to no group and
    // gives no value at all. Callers have to keep the two apart.
    EXPECT_EQ(lustrelGroupFromRaw(99), LustrelGroup::None);
    EXPECT_EQ(lustrelGroupFromRaw(33), std::nullopt);
    EXPECT_EQ(VCPAPI::osdOperateFromRaw(11), VCPAPI::OSDOperate::Shortcut2);
    EXPECT_EQ(VCPAPI::osdOperateFromRaw(12), std::nullopt);
    // The mode is static and shared by all VCPAPI objects, so it is set to something other than
    // None first to make the reset visible.
    VCPAPI::PreviousSetMode.store(LustrelGroup::FPS);
    api.ResetPreviousSetMode();
    EXPECT_EQ(VCPAPI::PreviousSetMode.load(), LustrelGroup::None);
}

// A monitor not known to answer is asked once (a write and its read) where the caller says so, and a
// monitor the start's check found silent is asked once by every caller, until it answers: from then on
// each request gets the transport's retries again.
TEST(VCPAPI, AMonitorNotKnownToAnswerIsAskedOnceUntilItAnswers) {
    // A cycle whose write is acknowledged but whose get goes unanswered takes two waits. A request
    // tried once therefore sleeps twice, and one with all its retries sleeps twice per cycle.
    const struct {
        const char* name;
        bool askUnknownOnce;
        bool probedSilent;
        int waitsWhileSilent;
    } cases[] = {
        {"retried by default", false, false, 2 * SiliconDDC::kCycles},
        {"asked once where the caller says so", true, false, 2},
        {"asked once after the start found it silent", false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VcpFixture f;
        f.api.askUnknownOnce(c.askUnknownOnce);
        f.monitor->setSilentCode(0x10, true);  // it acknowledges writes, never answers the get
        if (c.probedSilent) {
            EXPECT_FALSE(lumora::sdk::probeMonitor(f.handle, f.clock));
        }
        std::uint32_t current = 0, maximum = 0;
        // The probe may have slept on the same clock, so the count starts again after it.
        f.clock.resetSleeps();
        EXPECT_FALSE(f.api.GetBrightness(f.handle, current, maximum));
        EXPECT_EQ(f.clock.sleepCount(), c.waitsWhileSilent);

        f.monitor->setSilentCode(0x10, false);
        // This one answer ends the single try, even where askUnknownOnce is still set on the api:
        // the next silent read below takes the full number of cycles.
        ASSERT_TRUE(f.api.GetBrightness(f.handle, current, maximum)) << "answers once it is asked again";
        f.monitor->setSilentCode(0x10, true);
        f.clock.resetSleeps();
        EXPECT_FALSE(f.api.GetBrightness(f.handle, current, maximum));
        EXPECT_EQ(f.clock.sleepCount(), 2 * SiliconDDC::kCycles) << "a monitor that answered gets the retries";
    }
}

// The start's check reads brightness to tell that a monitor answers, and hands that reading to the
// next reader of the code through the monitor's cell: it is taken once, instead of asking the monitor,
// and a write of the code drops it.
TEST(VCPAPI, AReadingTheStartMadeIsHandedToTheNextReaderOnce) {
    VcpFixture f;
    f.monitor->setVcp(0x10, {65, 100});
    ASSERT_TRUE(lumora::sdk::probeMonitor(f.handle, f.clock));
    // The probe's own get is already in this count, so an equal count later means the next reader
    // did not ask the monitor.
    const auto getsAfterProbe = f.monitor->statistics().vcpGets;
    f.monitor->setVcp(0x10, {20, 100});  // changed on the monitor's own buttons meanwhile

    std::uint32_t current = 0, maximum = 0;
    f.clock.resetSleeps();
    ASSERT_TRUE(f.api.GetBrightness(f.handle, current, maximum));
    EXPECT_EQ(current, 65u) << "the reading handed over";
    EXPECT_EQ(maximum, 100u);
    EXPECT_EQ(f.monitor->statistics().vcpGets, getsAfterProbe);
    EXPECT_EQ(f.clock.sleepCount(), 0);
    ASSERT_TRUE(f.api.GetBrightness(f.handle, current, maximum));
    EXPECT_EQ(current, 20u) << "taken once; the next read asks the monitor";

    // This probe leaves a reading of 20 in the cell. If the set did not drop it, the get after it
    // would return 20 instead of the 33 just written.
    ASSERT_TRUE(lumora::sdk::probeMonitor(f.handle, f.clock));
    ASSERT_TRUE(f.api.SetBrightness(f.handle, 33));
    ASSERT_TRUE(f.api.GetBrightness(f.handle, current, maximum));
    EXPECT_EQ(current, 33u) << "a write drops what was handed over";

    f.monitor->setSilent(true);
    f.clock.resetSleeps();
    // The monitor has answered before, yet the probe does not spend the transport's retries on it.
    EXPECT_FALSE(lumora::sdk::probeMonitor(f.handle, f.clock));
    EXPECT_EQ(f.clock.sleepCount(), 0) << "one write, refused: nothing to wait for";
    EXPECT_FALSE(lumora::sdk::probeMonitor(std::make_shared<ChannelCell>(nullptr), f.clock));
}

// One layer retries: the transport already asked the silent monitor ten cycles for the first attempt,
// so the helper does not ask again. An attempt that fails without a request left unanswered (the
// getter's own refusal) is still tried up to the limit.
TEST(VCPRetry, AnAttemptTheMonitorLeftUnansweredIsNotRepeated) {
    VcpFixture f;
    f.monitor->setSilent(true);
    RecordingLogger logger;
    int delivered = 0;
    // The limit of 3 is not used up: the first attempt ends with a request left unanswered, and
    // the helper stops there with one warning and no call to either delivery function.
    GetVCPValue(
        f.handle, 3,
        [&](const MonitorHandle& h, std::uint32_t& c, std::uint32_t& m) {
            return f.api.GetBrightness(h, c, m);
        },
        [&](double) { ++delivered; }, [&](double) { ++delivered; }, &logger, "get brightness");
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(logger.messages(), (std::vector<std::string>{
                                     "GetVCPValue: get brightness",
                                     "Retry 1 to get brightness failed: the monitor did not answer",
                                 }));
    EXPECT_EQ(logger.lines()[0].level, lumora::sdk::LoggerLevel::Information);
    EXPECT_EQ(logger.lines()[1].level, lumora::sdk::LoggerLevel::Warning);
    EXPECT_EQ(f.monitor->statistics().writes, SiliconDDC::kCycles * SiliconDDC::kWritesPerCycle)
        << "one request's retries, not three";

    f.monitor->setSilent(false);
    RecordingLogger refusals;
    int calls = 0;
    // The condition is false on each call and the handle is not used, so the attempt fails without
    // a request going out. That is the kind of failure the helper does repeat, here until the
    // limit of 3.
    GetVCPValue(
        f.handle, 3, [&](const MonitorHandle&, std::uint32_t&, std::uint32_t&) { return ++calls < 0; },
        [](double) {}, [](double) {}, &refusals, "refused");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(refusals.count("failed, retrying..."), 3);
}

TEST(VCPRetry, SuccessDeliversOnceAndStops) {
    VcpFixture f;
    f.monitor->setVcp(0x10, {65, 100});
    RecordingLogger logger;
    std::vector<double> values;
    int calls = 0;
    GetVCPValue(
        f.handle, 5,
        [&](const MonitorHandle& h, std::uint32_t& c, std::uint32_t& m) {
            // The first attempt stops at the counter and never reaches the monitor, so the helper
            // tries again. The second reads 65 of 100, and the three attempts left are not used.
            return ++calls > 1 && f.api.GetBrightness(h, c, m);
        },
        [&](double v) { values.push_back(v); }, [&](double v) { values.push_back(v); }, &logger,
        "brightness");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(values, (std::vector<double>{65, 100}));
    EXPECT_EQ(logger.messages().size(), 3u);

    // Starts at -1 because the register holds 0 here, and a delivered 0 has to be told from
    // nothing delivered.
    double status = -1;
    GetVCPStatusValue(
        f.handle, 2, [&](const MonitorHandle& h, std::uint32_t& s) { return f.api.GetDNLR(h, s); },
        [&](double v) { status = v; }, &logger, "dnlr");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(logger.contains("GetVCPValue: dnlr"));

    SetVCPValue(
        f.handle, 2, [&](const MonitorHandle& h, std::uint32_t v) { return f.api.SetBrightness(h, v); }, 30,
        &logger, "set brightness");
    EXPECT_EQ(f.monitor->vcp(0x10)->current, 30);
    EXPECT_TRUE(logger.contains("SetVCPValue: set brightness"));
}

TEST(VCPRetry, ANilHandleIsReportedOnce) {
    RecordingLogger logger;
    bool called = false;
    // The callback would set the flag and report success, so a flag still false proves it was not
    // run. The null handle is checked before the first attempt, which is why a limit of 3 still
    // gives one message.
    GetVCPValue(
        nullptr, 3, [&](const MonitorHandle&, std::uint32_t&, std::uint32_t&) { return called = true; },
        [](double) {}, [](double) {}, &logger, "x");
    GetVCPStatusValue(
        nullptr, 3, [&](const MonitorHandle&, std::uint32_t&) { return called = true; }, [](double) {},
        &logger, "y");
    SetVCPValue(
        nullptr, 3, [&](const MonitorHandle&, std::uint32_t) { return called = true; }, 1, &logger, "z");
    // A null logger is allowed: this call has nowhere to report to, so the list below has three
    // messages for four calls.
    SetVCPValue(
        nullptr, 3, [&](const MonitorHandle&, std::uint32_t) { return called = true; }, 1, nullptr,
        "no logger");
    EXPECT_FALSE(called);
    EXPECT_EQ(logger.messages(), (std::vector<std::string>{"GetVCPValue: Device handle is nil. x",
                                                           "GetVCPValue: Device handle is nil. y",
                                                           "SetVCPValue: Device handle is nil. z"}));
}

// A monitor answers a get of a code it lacks with result code 0x01 and zeros: a failed read, not 0/0.
TEST(VCPAPI, ACodeTheMonitorDoesNotSupportFailsTheRead) {
    // With brightness as its only code, the monitor answers any other get as unsupported.
    VcpFixture f({{vcp::kBrightness, {50, 100}}});
    std::uint32_t current = 7;
    std::uint32_t max = 8;
    EXPECT_EQ(f.api.readVCPResult(f.handle, 0xFE, current, max), SiliconDDC::VCPReadResult::Unsupported);
    EXPECT_FALSE(f.api.GetContrast(f.handle, current, max));
    EXPECT_EQ(current, 7u);
    EXPECT_EQ(max, 8u);
    // One get for 0xFE and one for contrast. A refusal is an answer, so the transport has no
    // reason to ask again.
    EXPECT_EQ(f.monitor->statistics().vcpGets, 2);  // answered at once: no retries

    // The callers' values for a missing code stay those of a failed read.
    max = 0;
    EXPECT_FALSE(f.api.GetHue(f.handle, current, max));
    EXPECT_EQ(max, 100u);
    std::uint32_t fw = 9;
    std::uint32_t panel = 9;
    EXPECT_FALSE(f.api.GetFWVersion(f.handle, fw, panel));
    EXPECT_EQ(fw, 0u);
    EXPECT_EQ(panel, 0u);
    std::uint32_t status = 9;
    EXPECT_FALSE(f.api.GetDNLR(f.handle, status));
    EXPECT_EQ(status, 0u);
    // The switch shares its register with other bits, so without a successful read there is
    // nothing to merge it into and no set is sent.
    EXPECT_FALSE(f.api.SetDNLR(f.handle, 1));
    EXPECT_EQ(f.monitor->statistics().vcpSets, 0);

    EXPECT_EQ(f.api.readVCPResult(f.handle, vcp::kBrightness, current, max), SiliconDDC::VCPReadResult::Read);
    EXPECT_EQ(current, 50u);
    f.monitor->setSilent(true);
    EXPECT_EQ(f.api.readVCPResult(f.handle, vcp::kBrightness, current, max),
              SiliconDDC::VCPReadResult::NoAnswer);
}

// The get that passes on what the reply came to: a code the monitor refuses is its answer, asked once
// and told apart from a monitor that did not answer, which is tried up to the limit.
TEST(VCPRetry, TheResultCodeIsPassedOnAndARefusalIsNotRetried) {
    const struct {
        const char* name;
        bool silent;
        std::uint8_t code;
        SiliconDDC::VCPReadResult expected;
        std::int64_t waits;  // two per answered exchange, 110 for the unanswered one, not asked again
        int delivered;
    } cases[] = {
        {"read", false, vcp::kBrightness, SiliconDDC::VCPReadResult::Read, 2, 2},
        {"unsupported", false, vcp::kContrast, SiliconDDC::VCPReadResult::Unsupported, 2, 0},
        {"no answer", true, vcp::kBrightness, SiliconDDC::VCPReadResult::NoAnswer, 110, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VcpFixture f({{vcp::kBrightness, {50, 100}}});
        // Silence refuses the writes too, and the refused writes bring waits of their own. That is
        // why this unanswered get takes 110 waits, more than the two per cycle of a get whose
        // writes are acknowledged.
        f.monitor->setSilent(c.silent);
        RecordingLogger logger;
        int delivered = 0;
        const auto result = GetVCPValue(
            f.handle, 2,
            [&](const MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
                // GetVCP says only whether it succeeded, so the reason is fetched from the same
                // api straight afterwards; another read in between would replace it. Returning the
                // result instead of a bool lets GetVCPValue tell a refusal from silence and hand
                // the outcome back to its caller.
                if (f.api.GetVCP(h, c.code, current, max)) {
                    return SiliconDDC::VCPReadResult::Read;
                }
                return f.api.lastReadResult();
            },
            [&](double) { ++delivered; }, [&](double) { ++delivered; }, &logger, "get");
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(f.api.lastReadResult(), c.expected);
        EXPECT_EQ(f.clock.sleepCount(), c.waits);
        // A successful read calls both functions, one for the current value and one for the
        // maximum, hence 2; a failed one calls neither.
        EXPECT_EQ(delivered, c.delivered);
    }
}

// A monitor that stops answering after it answered (every transfer refused) costs one exchange of the
// transport's retries: from then on each request, reads, writes and the capability string alike, ends at
// its first refused write, as for a monitor silent from the start, until one is answered again.
TEST(VCPAPI, AMonitorWhoseWritesWereRefusedThroughAWholeExchangeIsAskedOnceUntilItAnswers) {
    VcpFixture f;
    // One accepted set is enough to record the monitor as answering, which is what gives the first
    // refused request below its full retries.
    ASSERT_TRUE(f.api.SetBrightness(f.handle, 40));
    // What is known about a monitor is looked up by its channel's address, so the test keeps the
    // channel at hand for the checks.
    const auto channel = f.handle->channel();
    EXPECT_EQ(MonitorAnswers::known(channel.get()), MonitorAnswers::Known::answered);
    f.monitor->setSilent(true);
    const auto writes = [&] { return f.monitor->statistics().writes; };
    auto before = writes();
    EXPECT_FALSE(f.api.SetBrightness(f.handle, 41));
    EXPECT_EQ(writes() - before, SiliconDDC::kCycles * SiliconDDC::kWritesPerCycle) << "one whole exchange";
    EXPECT_EQ(MonitorAnswers::known(channel.get()), MonitorAnswers::Known::silent);

    std::uint32_t current = 0, maximum = 0;
    struct Request {
        const char* what;
        std::function<void()> ask;
    };
    // All three run on the same silent monitor, one after the other, so each also shows that the
    // request before it did not bring the retries back.
    const Request requests[] = {
        {"a write", [&] { EXPECT_FALSE(f.api.SetBrightness(f.handle, 42)); }},
        {"a read", [&] { EXPECT_FALSE(f.api.GetBrightness(f.handle, current, maximum)); }},
        {"the capability string", [&] { EXPECT_EQ(f.api.readTrimmedCapabilityText(f.handle).text, ""); }},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.what);
        before = writes();
        f.clock.resetSleeps();
        request.ask();
        EXPECT_EQ(writes() - before, 1) << "its first refused write ends it";
        EXPECT_EQ(f.clock.sleepCount(), 0);
    }

    // Answered again: the monitor gets the retries once more.
    f.monitor->setSilent(false);
    ASSERT_TRUE(f.api.GetBrightness(f.handle, current, maximum));
    // The value is still 40: neither 41 nor 42, both refused, reached the register.
    EXPECT_EQ(current, 40u);
    EXPECT_EQ(MonitorAnswers::known(channel.get()), MonitorAnswers::Known::answered);
    f.monitor->setSilentCode(0x10, true);  // it takes writes, leaves this get unanswered: not silent
    // The read fails after all its retries, but the writes were acknowledged, so the monitor stays
    // recorded as answering and later requests keep their retries.
    EXPECT_FALSE(f.api.GetBrightness(f.handle, current, maximum));
    EXPECT_EQ(MonitorAnswers::known(channel.get()), MonitorAnswers::Known::answered);
}
