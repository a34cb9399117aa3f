// The dial accessory's handshakes, the monitor commands of the dial, and the looks' name tables.
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "fakes.h"
#include "hid_manager.h"
#include "lumora/testing/recording_logger.h"
#include "mode.h"
#include "theme_manager.h"
#include "vcp_manager.h"

namespace lumora::calibration {
namespace {

using sdk::LoggerLevel;
using Bytes = std::vector<std::uint8_t>;
using lumora::testing::RecordingLogger;

// Builds a five-byte reply in which only the fourth byte varies, since that is the byte the
// handshakes decide on. Its length agrees with the read length of 5 expected at the end of each
// case.
Bytes reply(std::uint8_t byte3) { return {0x0A, 0x00, 0x00, byte3, 0x00}; }

// Members are initialised in the order of their declaration, so logger and api must stay above
// manager, which takes both. Moving manager up would hand it pointers that are not yet
// constructed.
struct HandshakeFixture {
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<testing::ScriptedHIDManagerAPI> api = std::make_shared<testing::ScriptedHIDManagerAPI>();
    HIDManager manager{logger, api};

    // Each fixture starts with an accessory attached, so a test of the state without one has to
    // take it away again with setDevice(nullptr).
    HandshakeFixture() { manager.setDevice(std::make_shared<sdk::LumoraHIDDevice>(0x2ECF, 0x1CE0, true)); }
};

// Query and set differ only in the second byte, 0xC1 against 0xC0. The third byte tells the
// sideband (0x04) from the interface (0x03).
const Bytes kSidebandQuery = {0x0A, 0xC1, 0x04, 0x00, 0x00};
const Bytes kSidebandSet = {0x0A, 0xC0, 0x04, 0x00, 0x00};
// This report has four bytes where the sideband's have five. The sent reports are compared as
// whole vectors, so the length is checked as well.
const Bytes kInterfaceQuery = {0x0A, 0xC1, 0x03, 0x00};

// One row of the handshake table: the replies and send failures to script, then the reports, log
// lines and result they must lead to.
struct HandshakeCase {
    const char* name;
    bool sideband;  // else the interface, asked for osd_control
    std::vector<Bytes> replies;
    std::vector<Bytes> sent;
    std::vector<std::string> information;
    std::vector<std::string> debug;
    bool result;
    // Counts the sends that still succeed. The value 1 lets the query through and fails the set
    // that follows, while a row that leaves it out has no failing sends.
    std::optional<int> failSendsAfter = std::nullopt;
};

// The fourth reply byte decides the path. For the sideband, 0 means done, 1 leads to a set, and 2
// is refused without one. For osd_control, 3 means already there and 4 leads to a switch. A result
// of true after a set rests on the send alone, as the rows with a failing second send show.
TEST(DialHandshake, RepliesDecideReportsLogAndResult) {
    const std::string sb = "[ChromasetPlugin] HID USB Sideband report = ";
    const std::string ci = "[ChromasetPlugin] Control Interface report = ";
    const std::vector<HandshakeCase> cases = {
        {"sideband already open", true, {reply(0)}, {kSidebandQuery}, {}, {sb + "[10, 0, 0, 0, 0]"}, true},
        // A set goes once and is not read back: sent is done.
        {"sideband set",
         true,
         {reply(1), reply(1)},
         {kSidebandQuery, kSidebandSet},
         {"[ChromasetPlugin] Trying to configure the USB sideband for PC control",
          "[ChromasetPlugin] Configure the USB sideband for PC control succeeded"},
         {sb + "[10, 0, 0, 1, 0]"},
         true,
         std::nullopt},
        {"sideband set not sent",
         true,
         {reply(1)},
         {kSidebandQuery, kSidebandSet},
         {"[ChromasetPlugin] Trying to configure the USB sideband for PC control",
          "[ChromasetPlugin] Configure the USB sideband for PC control failed"},
         {sb + "[10, 0, 0, 1, 0]"},
         false,
         1},
        {"sideband value unknown", true, {reply(2)}, {kSidebandQuery}, {}, {sb + "[10, 0, 0, 2, 0]"}, false},
        {"sideband read fails", true, {}, {kSidebandQuery}, {}, {sb + "[]"}, false},
        {"interface already there",
         false,
         {reply(3)},
         {kInterfaceQuery},
         {"[ChromasetPlugin] Interface is already in osd_control"},
         {ci + "[10, 0, 0, 3, 0]"},
         true},
        {"interface switched",
         false,
         {reply(4), reply(4)},
         {kInterfaceQuery, {0x0A, 0xC0, 0x03, 0x03}},
         {"[ChromasetPlugin] Configure the interface to osd_control succeeded"},
         {ci + "[10, 0, 0, 4, 0]"},
         true,
         std::nullopt},
        {"interface switch not sent",
         false,
         {reply(4)},
         {kInterfaceQuery, {0x0A, 0xC0, 0x03, 0x03}},
         {"[ChromasetPlugin] Configure the interface to osd_control failed"},
         {ci + "[10, 0, 0, 4, 0]"},
         false,
         1},
        {"interface read fails", false, {}, {kInterfaceQuery}, {}, {ci + "[]"}, false},
    };
    for (const auto& c : cases) {
        // All rows share the assertions below, so the row's name is what identifies a failure.
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps unread replies, sent reports and log lines from
        // reaching the next one.
        HandshakeFixture f;
        f.api->replies.assign(c.replies.begin(), c.replies.end());
        f.api->failSendsAfter = c.failSendsAfter;
        const bool result = c.sideband ? f.manager.configureUSBSideband()
                                       : f.manager.configureInterface(DeviceMode::osd_control);
        EXPECT_EQ(result, c.result);
        // Failed sends are recorded too, so the rows whose set is not sent still list both reports
        // here.
        EXPECT_EQ(f.api->sent, c.sent);
        EXPECT_EQ(f.logger->messages(LoggerLevel::Information), c.information);
        EXPECT_EQ(f.logger->messages(LoggerLevel::Debug), c.debug);
        // Holds for the failed reads as well, because the fake notes the request before it looks
        // for a reply. Both handshakes ask for report 10 (0x0A) with length 5.
        EXPECT_EQ(f.api->lastRead, (std::pair<std::int64_t, std::int64_t>{10, 5}));
    }
}

// Covers the two ways a handshake ends before its read: no accessory, where not even a query goes
// out, and a query that cannot be sent.
TEST(DialHandshake, WithoutAccessoryOrWithAFailingSendNothingIsReadOrLogged) {
    HandshakeFixture f;
    f.manager.setDevice(nullptr);
    EXPECT_FALSE(f.manager.configureUSBSideband());
    EXPECT_FALSE(f.manager.configureInterface(DeviceMode::osd_control));
    EXPECT_TRUE(f.api->sent.empty());

    HandshakeFixture failing;
    failing.api->sendFails = true;
    // A reply of 0 would make the handshake succeed if it were read, so the false result below
    // comes from the failed send.
    failing.api->replies = {reply(0)};
    EXPECT_FALSE(failing.manager.configureUSBSideband());
    EXPECT_EQ(failing.api->reads, 0);
    EXPECT_TRUE(failing.logger->lines().empty());
}

// Positions count from 0, so ms_dial at 0 goes out as 1 and calibration_mode at 3 as 4. The same
// rule gives osd_control the 0x03 that the handshake table expects as the last byte of its switch
// report.
TEST(DialHandshake, WireValueIsPositionPlusOne) {
    EXPECT_EQ(wireValue(DeviceMode::ms_dial), 1);
    EXPECT_EQ(wireValue(DeviceMode::calibration_mode), 4);
    EXPECT_EQ(modeName(DeviceMode::kavo_dial), "kavo_dial");
}

// The codes have gaps, so the functions cannot be numbered by position. Codes such as 5, 7 and 13
// must yield no function rather than a neighbouring one.
TEST(DialShortcutCodes, CodesMapToTheElevenFunctionsAndBack) {
    const std::map<std::uint32_t, Shortcuts> named = {
        {1, Shortcuts::user_mode1},        {2, Shortcuts::user_mode2},
        {3, Shortcuts::brightness},        {4, Shortcuts::energy_saving},
        {6, Shortcuts::contrast},          {8, Shortcuts::hdr},
        {9, Shortcuts::blue_light_filter}, {10, Shortcuts::color_temperature},
        {11, Shortcuts::volume},           {12, Shortcuts::velmor_preset},
        {14, Shortcuts::pip_pbp}};
    // Takes 0 to 15 and then 255, which covers the named codes, the gaps between them and values
    // beyond both ends.
    std::vector<std::uint32_t> codes(16);
    std::iota(codes.begin(), codes.end(), 0u);
    codes.push_back(255);
    for (const std::uint32_t code : codes) {
        SCOPED_TRACE(code);
        const auto found = named.find(code);
        EXPECT_EQ(shortcutFromCode(code), found == named.end() ? std::nullopt : std::optional(found->second));
        if (found != named.end()) {
            // The way back is checked only for named codes, since the others have no function to
            // start from.
            EXPECT_EQ(codeFromShortcut(found->second), code);
        }
    }
    // Key 1 in the low byte, key 2 above it.
    constexpr std::uint32_t value = 0x0C03;
    // Traced for 0x0C03: the mask leaves 0x03, code 3, which is brightness, and the shift leaves
    // 0x0C, code 12, which is velmor_preset.
    EXPECT_EQ(shortcutFromCode(value & 0xFF), Shortcuts::brightness);
    EXPECT_EQ(shortcutFromCode(value >> 8), Shortcuts::velmor_preset);
}

// The monitor pointer stays null until selectMonitor is called, and tests use a fresh fixture as
// the case of no monitor selected. As in HandshakeFixture, manager must come after the two objects
// it is given.
struct MonitorFixture {
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<testing::ScriptedVCPAPI> api = std::make_shared<testing::ScriptedVCPAPI>();
    VCPManager manager{logger, api};
    sdk::LumoraDevicePtr monitor;

    // With a handle the device gets a cell that itself wraps null. That is enough here, because
    // the fake API only records the cell's address. Without a handle the device exists but cannot
    // be written to.
    void selectMonitor(bool withHandle) {
        monitor = std::make_shared<sdk::LumoraDevice>(
            "KR32U", "S1", "KR32U", withHandle ? std::make_shared<sdk::ChannelCell>(nullptr) : nullptr);
    }
};

// Each key must lead to a single write under code 0xEB that carries the numeric value of its
// operation. A second write could act on the monitor's menu twice, so the count is asserted before
// the content.
TEST(DialMonitorCommands, KeysSendTheirOperationOnceWithoutRetry) {
    using KeyOp = sdk::VCPAPI::OSDOperate;
    const std::vector<std::pair<ShortcutFuntions, KeyOp>> keys = {
        {ShortcutFuntions::zelvo, KeyOp::Zelvo},
        {ShortcutFuntions::input, KeyOp::InputSelect},
        {ShortcutFuntions::shortcut1, KeyOp::Shortcut1},
        {ShortcutFuntions::shortcut2, KeyOp::Shortcut2},
        {ShortcutFuntions::exit, KeyOp::Close}};
    for (const auto& [key, op] : keys) {
        MonitorFixture f;
        f.selectMonitor(true);
        f.manager.setOSDInstruction(f.monitor, key);
        ASSERT_EQ(f.api->writes.size(), 1u);
        // The expected Write leaves out the monitor, which its comparison ignores.
        EXPECT_EQ(f.api->writes[0], (testing::ScriptedVCPAPI::Write{0xEB, static_cast<std::uint32_t>(op)}));
    }
    EXPECT_EQ(osdOperateFor(ShortcutFuntions::exit), KeyOp::Close);
    // Pins the number that goes to the monitor, so reordering the enumeration would be noticed
    // here.
    EXPECT_EQ(static_cast<int>(osdOperateFor(ShortcutFuntions::zelvo)), 9);

    MonitorFixture failing;
    failing.selectMonitor(true);
    // Five failures are more than the one attempt expected, so a retry would fail too and show up
    // in the write count.
    failing.api->failWrites = 5;
    failing.manager.setOSDInstruction(failing.monitor, ShortcutFuntions::input);
    EXPECT_EQ(failing.api->writes.size(), 1u);
    EXPECT_EQ(failing.logger->messages(LoggerLevel::Debug),
              std::vector<std::string>{"[ChromasetPlugin] SetOSDInstruction: failed"});
}

// Takes the command through its four outcomes: no monitor, a monitor without a handle, a failed
// write and a successful one. Only the last returns true.
TEST(DialMonitorCommands, TakeControlReportsTheWrite) {
    MonitorFixture none;
    EXPECT_FALSE(none.manager.takeControl(none.monitor));
    // The attempt is logged even with no monitor selected, so the log line must come before the
    // check that gives up.
    EXPECT_EQ(none.logger->messages(LoggerLevel::Debug),
              std::vector<std::string>{"[ChromasetPlugin] Attempt to take control from the MCU"});

    MonitorFixture noHandle;
    noHandle.selectMonitor(false);
    EXPECT_FALSE(noHandle.manager.takeControl(noHandle.monitor));
    EXPECT_TRUE(noHandle.api->writes.empty());

    MonitorFixture failing;
    failing.selectMonitor(true);
    // Only the first write fails. A retry would succeed, so the false result and the count of 1
    // together rule one out.
    failing.api->failWrites = 1;
    EXPECT_FALSE(failing.manager.takeControl(failing.monitor));
    EXPECT_EQ(failing.api->writes.size(), 1u) << "one attempt only";

    MonitorFixture working;
    working.selectMonitor(true);
    EXPECT_TRUE(working.manager.takeControl(working.monitor));
    EXPECT_EQ(working.api->writes, (std::vector<testing::ScriptedVCPAPI::Write>{{0x0F, 0x0101}}));
}

// The optional result keeps two cases apart that a plain number would merge: nullopt when there is
// no monitor or no read succeeded, and 0 when the monitor answered 0.
TEST(DialMonitorCommands, GetShortcutsTellsAFailedReadFromNoAssignment) {
    MonitorFixture failing;
    failing.selectMonitor(true);
    // Ten failures use up every attempt. An eleventh read would succeed, so this also fixes the
    // upper limit of the retries.
    failing.api->shortcutReadFailures = 10;
    EXPECT_EQ(failing.manager.getShortcuts(failing.monitor), std::nullopt);
    EXPECT_EQ(failing.api->shortcutReads, 10);

    MonitorFixture third;
    third.selectMonitor(true);
    // Reads one and two fail and the third answers. The count of 3 shows that reading stops at the
    // first success.
    third.api->shortcutReadFailures = 2;
    third.api->shortcuts = 0x080B;
    EXPECT_EQ(third.manager.getShortcuts(third.monitor), 0x080Bu);
    EXPECT_EQ(third.api->shortcutReads, 3);

    // The fake's assignment starts at 0, so nothing needs scripting here.
    MonitorFixture empty;
    empty.selectMonitor(true);
    EXPECT_EQ(empty.manager.getShortcuts(empty.monitor), 0u) << "a read of 0 is an answer";

    MonitorFixture none;
    EXPECT_EQ(none.manager.getShortcuts(none.monitor), std::nullopt);
}

TEST(DialMonitorCommands, SetShortcutsRetriesAndReports) {
    MonitorFixture f;
    f.selectMonitor(true);
    // All ten attempts of the first call fail and bring the counter down to 0, so the second call
    // succeeds without any reset.
    f.api->failWrites = 10;
    EXPECT_FALSE(f.manager.setShortcuts(f.monitor, 0x080B));
    EXPECT_EQ(f.api->writes.size(), 10u);
    EXPECT_TRUE(f.manager.setShortcuts(f.monitor, 0x080B));
}

// The theme gives the prefix and the raw mode value the ending. Here 16 gives dcip3 and 2 gives
// srgb, while 64, 512 and 3 all share the std ending.
TEST(DialLooks, ModeIconNames) {
    EXPECT_EQ(modeIconName(ThemeManager::Velmor, 16), "Velmor_kavo_qnc_icon_color_calibration_mode_dcip3_n");
    EXPECT_EQ(modeIconName(ThemeManager::Standard, 2), "STD_kavo_qnc_icon_color_calibration_mode_srgb_n");
    for (const int raw : {64, 512, 3}) {
        EXPECT_EQ(modeIconName(ThemeManager::QOR, raw), "QOR_kavo_qnc_icon_color_calibration_mode_std_n")
            << raw;
    }
    // An unknown key is no error but selects Velmor, so a theme string from outside always leads
    // to a usable look.
    EXPECT_EQ(themeFromKey("someOtherTheme"), ThemeManager::Velmor);
    EXPECT_EQ(themeFromKey("qorTheme"), ThemeManager::QOR);
}

TEST(DialLooks, ModeButtonColourRoles) {
    // Expected colours of one button state. An empty dot or marks stands for a part the look does
    // not have in that state, which differs from a colour with zero opacity.
    struct Row {
        ThemeManager theme;
        bool hovered;
        bool selected;
        ColorRef background;
        ColorRef border;
        ColorRef ring;
        std::optional<ColorRef> dot;
        std::optional<ColorRef> marks;
    };
    // Hovered and selected change together in these rows, so the table checks the plain and the
    // fully active state but not the two flags apart. The dot appears only in the active rows, and
    // the corner marks only for QOR.
    const std::vector<Row> rows = {
        {ThemeManager::Velmor,
         false,
         false,
         {"Gray#343842", 0.2},
         {"Gray#343842", 0.7},
         {"Gray#EBEBEB"},
         {},
         {}},
        {ThemeManager::Velmor,
         true,
         true,
         {"Brown#CDAC83", 0.15},
         {"Brown#CDAC83"},
         {"Brown#CDAC83"},
         ColorRef{"Brown#CDAC83"},
         {}},
        {ThemeManager::QOR,
         false,
         false,
         {"Black#000000", 0.2},
         {"Gray#B2B2B2", 0.6},
         {"Gray#EBEBEB"},
         {},
         ColorRef{"White#FFFFFF"}},
        {ThemeManager::QOR,
         true,
         true,
         {"Red#FF0050", 0.1},
         {"Red#990030"},
         {"Red#FF0050"},
         ColorRef{"Red#FF0050"},
         ColorRef{"Red#FF0050"}},
        {ThemeManager::Standard,
         false,
         false,
         {"Gray#DCDCDC", 0.2},
         {"Black#000000", 0.1},
         {"Black#000000"},
         {},
         {}},
        {ThemeManager::Standard,
         true,
         true,
         {"Blue#CCE4FF", 0.35},
         {"Blue#006CE1"},
         {"Blue#006CE1"},
         ColorRef{"Blue#006CE1"},
         {}},
    };
    for (const auto& row : rows) {
        // Prefix and hover state are enough to identify a row, because selected has the same value
        // as hovered in each of them.
        SCOPED_TRACE(std::string(imagePrefix(row.theme)) + (row.hovered ? "hovered" : "plain"));
        const auto colors = modeButtonColors(row.theme, row.hovered, row.selected);
        EXPECT_EQ(colors.cardBackground, row.background);
        EXPECT_EQ(colors.cardBorder, row.border);
        EXPECT_EQ(colors.indicatorRing, row.ring);
        EXPECT_EQ(colors.indicatorDot, row.dot);
        EXPECT_EQ(colors.cornerMarks, row.marks);
    }
    // Divider, indicator fill and title are not columns of the table, so each is spot-checked for
    // one theme.
    EXPECT_EQ(modeButtonColors(ThemeManager::QOR, false, false).divider, (ColorRef{"White#FFFFFF", 0.2}));
    EXPECT_EQ(modeButtonColors(ThemeManager::Standard, false, false).indicatorFill,
              (ColorRef{"Blue#CCE4FF", 0.35}));
    EXPECT_EQ(modeButtonColors(ThemeManager::Velmor, false, false).title, (ColorRef{"Brown#CDAC83"}));
}

}  // namespace
}  // namespace lumora::calibration
