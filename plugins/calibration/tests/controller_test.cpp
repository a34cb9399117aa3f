// The coordinator and the two page controllers over manual queues, a scripted dial and monitor.
#include <gtest/gtest.h>

#include "color_calibration_page_model.h"
#include "controller_fixture.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "recording_download.h"

namespace lumora::calibration {
namespace {

using namespace std::chrono_literals;
using testing::ControllerFixture;
using Op = sdk::VCPAPI::OSDOperate;

// Converts an operation to the number the scripted monitor records, so expected lists can be
// compared directly with osdWrites().
constexpr std::uint32_t op(Op operation) { return static_cast<std::uint32_t>(operation); }

// Starts a test with a monitor chosen and the dial connected. JN27Q is not on the fixture's
// take-over list, so no periodic take-over writes mix with the keys under test.
struct DialFixture : ControllerFixture {
    DialFixture() {
        controller->setDevice(monitorNamed("JN27Q"));
        attachDial();
        // This has to come last: attachDial settles both queues, so writes caused by the setup are
        // already recorded here and are dropped from the counts below.
        vcp->writes.clear();
    }
};

TEST(CalibrationInput, ReportsAreClassifiedByTheirFirstNonzeroByte) {
    DialFixture f;
    // The leading 0x09 does not decide the kind of input. The dial's pair sits in the third and
    // fourth bytes: 0xFF 0xFF gives Down, and 0x01 0x00 further down gives Up.
    f.report({0x09, 0x00, 0xFF, 0xFF, 0x00});
    EXPECT_FALSE(f.controller->osbCtrlController()->currentType) << "handled on the next main-queue turn";
    // Running the main queue alone shows the two stages apart: the input becomes active here,
    // while its write waits for the monitor queue.
    f.main->runUntilIdle();
    EXPECT_EQ(f.controller->osbCtrlController()->currentType, InputType::dial);
    f.monitor->runUntilIdle();
    EXPECT_EQ(f.osdWrites(), std::vector<std::uint32_t>{op(Op::Down)});

    // While the dial is active its steps go through at once; a reversal sends the new direction.
    f.report({0x09, 0x00, 0x01, 0x00, 0x00});
    // The main queue has not run since the report, so this pending task was queued by the report
    // handler itself. The first report of a turn takes the longer way over the main queue.
    EXPECT_EQ(f.monitor->pendingCount(), 1u);
    f.monitor->runUntilIdle();
    EXPECT_EQ(f.osdWrites(), (std::vector<std::uint32_t>{op(Op::Down), op(Op::Up)}));
    // Another pair is logged and sends nothing.
    f.report({0x09, 0x00, 0x02, 0x00, 0x00});
    EXPECT_EQ(f.monitor->pendingCount(), 0u);
    f.report({0x09, 0x00, 0x00, 0x00, 0x00});
    // No queue runs between the release and this check, so the handler has to clear the active
    // input before it returns.
    EXPECT_FALSE(f.controller->osbCtrlController()->currentType);
}

TEST(CalibrationInput, WhileThePadIsActiveAButtonIsIgnoredUntilTheRelease) {
    DialFixture f;
    f.report({0x00, 0x01, 0x00, 0x00, 0x00});  // pad Enter
    f.report({0x00, 0x01, 0x00, 0x00, 0x00});  // the same before the first is handled: dropped
    // Settling makes the pad the active input, and this is why the next button is ignored. Had the
    // button come before the pad press was handled, it would have ended the press and acted
    // itself, as in the last case of the next test.
    f.settle();
    f.report({0x00, 0x00, 0x00, 0x00, 0x08});  // a button meanwhile
    f.settle();
    EXPECT_EQ(f.osdWrites(), std::vector<std::uint32_t>{op(Op::Enter)});
    f.report({0x00, 0x00, 0x00, 0x00, 0x00});
    f.report({0x00, 0x00, 0x00, 0x00, 0x02});  // now the input key
    f.settle();
    EXPECT_EQ(f.osdWrites(), (std::vector<std::uint32_t>{op(Op::Enter), op(Op::InputSelect)}));
}

// The GUI thread may be busy for a few hundred milliseconds (the window building), so a quick tap's
// release can reach the coordinator before the main queue handled its press. Each step is a report;
// `hold` lets the main queue run after it, as when the key is held long enough.
TEST(CalibrationInput, EveryPressActsOnceInOrderWhenItsReleaseOvertakesIt) {
    // One report, and whether the main queue gets a turn after it. Without `hold` the following
    // report arrives while this one may still be waiting.
    struct Step {
        std::vector<std::uint8_t> report;
        bool hold = false;
    };
    const std::vector<std::uint8_t> release{0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> input{0x00, 0x00, 0x00, 0x00, 0x02};
    const std::vector<std::uint8_t> exitKey{0x00, 0x00, 0x00, 0x00, 0x10};
    const std::vector<std::uint8_t> padUp{0x00, 0x02, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> dialUp{0x00, 0x00, 0x01, 0x00, 0x00};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The complete list of on-screen-display writes in order, so a lost press, a doubled one
        // and a swapped pair all fail the comparison.
        std::vector<std::uint32_t> sent;
    };
    // In "hold then tap", padUp is handled at once and becomes active; its release, the exit key
    // and the second release then arrive with no queue turn between them. Up and Close must still
    // come out once each, in that order.
    const std::vector<Case> cases = {
        {"tap then key",
         {{input}, {release}, {exitKey, true}, {release}},
         {op(Op::InputSelect), op(Op::Close)}},
        {"two taps", {{input}, {release}, {input}, {release}}, {op(Op::InputSelect), op(Op::InputSelect)}},
        {"hold then tap", {{padUp, true}, {release}, {exitKey}, {release}}, {op(Op::Up), op(Op::Close)}},
        {"release with nothing pending", {{release}, {exitKey}, {release}}, {op(Op::Close)}},
        {"tap of the pad, then a key",
         {{padUp}, {release}, {input}, {release}},
         {op(Op::Up), op(Op::InputSelect)}},
        {"dial click, then a key", {{dialUp}, {release}, {exitKey}, {release}}, {op(Op::Up), op(Op::Close)}},
        // The same element again is the press repeated and is dropped; another element ends the first.
        {"the same key again before it was handled", {{input}, {input}, {release}}, {op(Op::InputSelect)}},
        {"another element before the first was handled",
         {{padUp}, {exitKey}, {release}},
         {op(Op::Up), op(Op::Close)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the active input, running timers and recorded writes
        // of one case out of the next.
        DialFixture f;
        for (const auto& step : c.steps) {
            f.report(step.report);
            if (step.hold) {
                f.main->runUntilIdle();
            }
        }
        // A full second, not just settle(): a repeat timer left running by an overtaken release
        // would tick in this time and add writes to the list.
        f.advance(1s);
        EXPECT_EQ(f.osdWrites(), c.sent);
        EXPECT_FALSE(f.controller->osbCtrlController()->currentType) << "nothing stays active";
        // The next key still acts.
        f.report(exitKey);
        f.report(release);
        f.advance(1s);
        // Comparing the count with the case's own list shows that the extra key acted exactly
        // once, even though its release was again reported before any queue ran.
        EXPECT_EQ(f.osdWrites().size(), c.sent.size() + 1);
    }
}

TEST(CalibrationInput, ShortReportsAreIgnored) {
    DialFixture f;
    // The lengths are zero, one, two and four bytes, all under the five of a full report. {0x00,
    // 0x01} starts like the pad's Enter, so it shows that a truncated report is dropped and not
    // read as far as it goes.
    for (const auto& bytes :
         std::vector<std::vector<std::uint8_t>>{{}, {0x00}, {0x00, 0x01}, {0x00, 0x00, 0x00, 0x08}}) {
        f.report(bytes);
        f.settle();
    }
    EXPECT_TRUE(f.osdWrites().empty());
    EXPECT_FALSE(f.controller->osbCtrlController()->currentType);
}

TEST(CalibrationInput, ButtonsSendTheirKeyOnce) {
    // The button byte is matched as a whole value and not bit by bit: 3 contains the bit of the
    // input key (2) but sends nothing.
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint32_t>>> cases = {
        {1, {}},
        {2, {op(Op::InputSelect)}},
        {3, {}},
        {4, {op(Op::Shortcut2)}},
        {8, {op(Op::Shortcut1)}},
        {16, {op(Op::Close)}}};
    for (const auto& [mask, sent] : cases) {
        DialFixture f;
        f.report({0x00, 0x00, 0x00, 0x00, mask});
        // The key is not released in this second, so the single write also shows that held buttons
        // do not repeat, unlike the pad's Up.
        f.advance(1s);
        EXPECT_EQ(f.osdWrites(), sent) << int(mask);
    }
}

TEST(CalibrationInput, PadUpHeldRepeatsFromFourTenthsUntilTheRelease) {
    DialFixture f;
    f.report({0x00, 0x02, 0x00, 0x00, 0x00});
    f.settle();
    EXPECT_EQ(f.osdWrites().size(), 1u);
    // The default step is 10 ms and the monitor queue runs after each step. That matters for the
    // count below: at most one repeat may wait on the monitor queue, so a coarser step could
    // swallow ticks.
    f.advance(400ms);
    EXPECT_EQ(f.osdWrites().size(), 1u) << "nothing before 0.4 s";
    f.advance(600ms);
    const auto held = f.osdWrites();
    // From 0.41 s to 1.00 s in steps of 0.01 s there are 60 ticks, and the immediate write makes
    // 61.
    EXPECT_EQ(held.size(), 61u) << "one at once, then every 0.01 s from 0.41 s to 1 s";
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](std::uint32_t v) { return v == op(Op::Up); }));
    f.report({0x00, 0x00, 0x00, 0x00, 0x00});
    f.advance(1s);
    EXPECT_EQ(f.osdWrites().size(), 61u);

    // Enter held for the same time is sent once: repeating belongs to the direction, not to the
    // pad as a whole.
    DialFixture enter;
    enter.report({0x00, 0x01, 0x00, 0x00, 0x00});
    enter.advance(1s);
    EXPECT_EQ(enter.osdWrites(), std::vector<std::uint32_t>{op(Op::Enter)});
}

TEST(CalibrationInput, DialClickIsOneStep) {
    DialFixture f;
    f.report({0x00, 0x00, 0x01, 0x00, 0x00});
    f.settle();
    // The release comes before the slow timer's first tick at 0.2 s, so the step sent at once
    // remains the only one during the following second.
    f.report({0x00, 0x00, 0x00, 0x00, 0x00});
    f.advance(1s);
    EXPECT_EQ(f.osdWrites(), std::vector<std::uint32_t>{op(Op::Up)});
}

TEST(CalibrationInput, DialTurnedSteadilyStepsEveryTenthNoFaster) {
    DialFixture f;
    // Twenty reports 50 ms apart fill one second. If each report were a step there would be 20
    // writes; reports in an unchanged direction add nothing to the timer's own steps.
    for (int i = 0; i < 20; ++i) {
        f.report({0x00, 0x00, 0x01, 0x00, 0x00});
        f.advance(50ms);
    }
    // One at once, then the slow timer from 0.2 s: 0.2, 0.3, ... 1.0 s.
    EXPECT_EQ(f.osdWrites().size(), 1u + 9u);
    f.report({0x00, 0x00, 0xFF, 0xFF, 0x00});
    // Settling moves no clock, so the Down checked next comes from the reversal itself and not
    // from a timer tick.
    f.settle();
    EXPECT_EQ(f.osdWrites().back(), op(Op::Down)) << "a reversal steps at once";
    const std::size_t count = f.osdWrites().size();
    f.report({0x00, 0x00, 0x00, 0x00, 0x00});
    f.advance(1s);
    EXPECT_EQ(f.osdWrites().size(), count);
}

TEST(CalibrationInput, DetachStopsEveryRepeatAndForgetsTheActiveInput) {
    DialFixture f;
    f.report({0x00, 0x08, 0x00, 0x00, 0x00});  // pad Down held
    f.advance(500ms);
    const std::size_t count = f.osdWrites().size();
    // Guards the test itself: with one write or fewer no repeat would be running, and the
    // unchanged count after the detach would prove nothing.
    ASSERT_GT(count, 1u);
    // The dial goes away with the pad still held and no release report follows, so the removal has
    // to stop the repeat and clear the active input by itself.
    f.controller->handleHIDDeviceRemoved(nullptr);
    f.advance(1s);
    EXPECT_EQ(f.osdWrites().size(), count);
    EXPECT_FALSE(f.controller->osbCtrlController()->currentType);
    EXPECT_FALSE(f.controller->isDeviceConnected.get());
    // After a new attach the dial works from a clean state.
    f.attachDial();
    f.report({0x00, 0x00, 0x01, 0x00, 0x00});
    f.settle();
    // The writes before the detach were Down, so an Up at the end of the list must come from the
    // newly attached dial.
    EXPECT_EQ(f.osdWrites().back(), op(Op::Up));
}

TEST(CalibrationInput, AFastDialNeverQueuesMoreThanOneRepeat) {
    DialFixture f;
    f.report({0x00, 0x00, 0x01, 0x00, 0x00});
    f.main->runUntilIdle();
    f.monitor->runUntilIdle();
    // The monitor queue is stalled (a slow monitor) while the fast repeat ticks.
    for (int i = 0; i < 100; ++i) {
        // Advances the main queue directly. The fixture's own advance() would run the monitor
        // queue after each step and so hide a pile-up.
        f.main->advance(10ms);
    }
    EXPECT_LE(f.monitor->pendingCount(), 1u);
}

// The models to take over and the calibrator's path are the packager's, beside the dial's vendor.
TEST(CalibrationSettings, ComeFromTheProductSettings) {
    const ChromasetSettings shipped = ChromasetSettings::fromProduct(sdk::productSettings());
    EXPECT_EQ(
        shipped.takeControlModels,
        (std::vector<std::string>{"PLACEHOLDER-MODEL-A", "PLACEHOLDER-MODEL-B", "PLACEHOLDER-MODEL-C"}));
    EXPECT_EQ(shipped.calibratorPath, "/Applications/VelmorChromaset.app/Contents/MacOS/VelmorChromaset");

    // `auto` makes a copy, so the changes below stay in this test and leave the shared product
    // settings as they were.
    auto product = sdk::productSettings();
    product.takeControlModels = {"KR27QX"};
    product.calibratorPath = "/opt/kavo/chromaset";
    const ChromasetSettings packaged = ChromasetSettings::fromProduct(product);
    // The vendor id was not changed above; it is checked to show that it is carried over together
    // with the two edited fields.
    EXPECT_EQ(packaged.usbVendorId, product.usbVendorId);
    EXPECT_EQ(packaged.takeControlModels, std::vector<std::string>{"KR27QX"});
    EXPECT_EQ(packaged.calibratorPath, "/opt/kavo/chromaset");
}

TEST(CalibrationCoordinator, AFailedHandshakeAsksNoRefresh) {
    ControllerFixture f;
    // This reply differs from the one attachDial queues in its fourth byte alone, 0x02 in place of
    // 0x00, and that is enough to keep the dial unconnected.
    f.hid->replies.push_back({0x0A, 0x00, 0x00, 0x02, 0x00});
    f.controller->handleHIDDeviceAdded(std::make_shared<sdk::LumoraHIDDevice>(0x2ECF, 0x1CE0, true));
    f.settle();
    EXPECT_FALSE(f.controller->isDeviceConnected.get());
    EXPECT_TRUE(f.host->refreshed.empty());

    // A later attach has to succeed, so the failed handshake must leave nothing behind that blocks
    // it. The host is asked for its first refresh here and for the second on removal.
    f.attachDial();
    EXPECT_TRUE(f.controller->isDeviceConnected.get());
    EXPECT_EQ(f.host->refreshed, std::vector<std::string>{"ChromasetPlugin"});
    f.controller->handleHIDDeviceRemoved(nullptr);
    f.settle();
    EXPECT_EQ(f.host->refreshed.size(), 2u);
}

// A second dial added while one is connected asks no refresh of the features, so the host keeps the
// page and what it runs (the calibrator's download); the features go only with the last dial.
TEST(CalibrationCoordinator, ASecondDialLeavesThePageAndARunningDownloadAlone) {
    ControllerFixture f;
    f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    f.attachDial();
    ASSERT_EQ(f.host->refreshed.size(), 1u);
    const auto download = std::make_shared<testing::RecordingDownload>();
    {
        ColorCalibrationPageModel page(f.controller->colorKController(), ThemeManager::Velmor, download,
                                       f.main);
        page.offerDownload();
        // The page was given the fixture's main queue, so its progress can be followed on the same
        // manual clock as the controller.
        f.advance(300ms);
        ASSERT_TRUE(page.isProgressShown());
        f.attachDial();
        EXPECT_EQ(f.host->refreshed.size(), 1u) << "no rebuild of the page for the second dial";
        EXPECT_TRUE(f.controller->isDeviceConnected.get());
        EXPECT_TRUE(page.isProgressShown());
        EXPECT_EQ(download->calls, std::vector<std::string>{"update"}) << "the download runs on";
    }
    // A single removal with a null device ends the connection although two dials were added.
    // Removing one named dial out of two is covered by the dial simulation tests.
    f.controller->handleHIDDeviceRemoved(nullptr);
    f.settle();
    EXPECT_EQ(f.host->refreshed.size(), 2u);
    EXPECT_FALSE(f.controller->isDeviceConnected.get());
}

TEST(CalibrationCoordinator, ListedMonitorWithoutDialIsTakenOverEveryThirtySeconds) {
    const auto takeOvers = [](ControllerFixture& f) {
        return f.vcp->written(sdk::vcp::kChromasetControlMode);
    };
    ControllerFixture listed;
    // The list holds "KR27QX"; the lower-case name shows that case does not matter in the match.
    listed.controller->setDevice(ControllerFixture::monitorNamed("kr27qx"));
    listed.settle();
    listed.advance(60s, 1s);
    // One write comes at once and two more at 30 s and 60 s, which makes three. Steps of 1 s are
    // fine enough for a period this long.
    EXPECT_EQ(takeOvers(listed), (std::vector<std::uint32_t>{0x0101, 0x0101, 0x0101}));

    ControllerFixture withDial;
    withDial.attachDial();
    // With the dial connected first, choosing a listed monitor does not even cause the immediate
    // write.
    withDial.controller->setDevice(ControllerFixture::monitorNamed("KR27QX"));
    withDial.advance(60s, 1s);
    EXPECT_TRUE(takeOvers(withDial).empty());

    // A monitor outside the list stops a timer started for a listed one.
    ControllerFixture switched;
    switched.controller->setDevice(ControllerFixture::monitorNamed("KR27QX"));
    switched.settle();
    // The name starts with a listed one but goes on, so the match must cover the whole name. The
    // one write counted below was made before the switch.
    switched.controller->setDevice(ControllerFixture::monitorNamed("KR27QX-2"));
    switched.advance(60s, 1s);
    EXPECT_EQ(takeOvers(switched).size(), 1u);

    // Attaching the dial stops it; losing the dial starts it again, first write 30 s later.
    ControllerFixture attach;
    attach.controller->setDevice(ControllerFixture::monitorNamed("KR27QX"));
    attach.attachDial();
    attach.advance(60s, 1s);
    EXPECT_EQ(takeOvers(attach).size(), 1u);
    attach.controller->handleHIDDeviceRemoved(nullptr);
    attach.settle();
    // Stopping at 29 s and then moving one second more pins the restart: losing the dial writes
    // nothing at once, and the full period runs first.
    attach.advance(29s, 1s);
    EXPECT_EQ(takeOvers(attach).size(), 1u);
    attach.advance(1s, 1s);
    EXPECT_EQ(takeOvers(attach).size(), 2u);
}

TEST(CalibrationModes, CapabilityCodesAddModesAfterTheFiveDefaults) {
    // Codes are case-sensitive: 1E gives user3 but 1e nothing. A repeated code adds its mode
    // twice, an unclosed list adds none, and an empty E3() does not end the search, so the E3(17)
    // after it still counts. 00, 01 and 02 together add a single mode, standard.
    const std::vector<std::pair<std::string, std::vector<Mode>>> cases = {
        {"vcp(10 E3(01 02 16) EB)", {Mode::standard, Mode::user1}},
        {"vcp(E3(1e))", {}},
        {"vcp(E3(16 16))", {Mode::user1, Mode::user1}},
        {"vcp(E3(00 01 02 16 1E))", {Mode::standard, Mode::user1, Mode::user3}},
        {"vcp(10 12)", {}},
        {"E3()E3(17)", {Mode::user2}},
        {"E3(01", {}},
    };
    for (const auto& [capabilities, extra] : cases) {
        SCOPED_TRACE(capabilities);
        ControllerFixture f;
        f.vcp->capabilities = capabilities;
        f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
        const auto& colour = f.controller->colorKController();
        colour->loadCapabilities(ThemeManager::Velmor);
        // The capabilities are read on the queues, so right after the call the page must still see
        // an unfinished state.
        EXPECT_FALSE(colour->isInitUserConfigCompleted.get());
        f.settle();
        EXPECT_TRUE(colour->isInitUserConfigCompleted.get());
        auto expected = defaultCalibrationModes();
        expected.insert(expected.end(), extra.begin(), extra.end());
        EXPECT_EQ(colour->calibrationModes.get(), expected);
        // Exactly one show and one hide: the busy view also has to close when no mode was found.
        EXPECT_EQ(f.host->busy, (std::vector<bool>{true, false}));
    }
}

TEST(CalibrationModes, ChoiceIsDroppedWhenTheMonitorChanges) {
    ControllerFixture f;
    f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    const auto& colour = f.controller->colorKController();
    colour->selectedItem.set(3);
    // monitorNamed builds a new object on each call, so the same monitor is not recognised by its
    // address. "SN1" is passed for KR27Q below as well, so that value alone does not make two
    // monitors the same.
    f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    EXPECT_EQ(colour->selectedItem.get(), 3) << "the same monitor asked again";
    f.controller->setDevice(ControllerFixture::monitorNamed("KR27Q"));
    EXPECT_EQ(colour->selectedItem.get(), -1);
}

TEST(CalibrationStart, NeedsAChosenMode) {
    ControllerFixture f;
    f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    f.settle();
    f.vcp->writes.clear();
    f.controller->colorKController()->startCalibration();
    f.settle();
    EXPECT_TRUE(f.launches.empty());
    EXPECT_TRUE(f.vcp->writes.empty());
    // This call logs the message checked next. The check reads the latest debug entry, so nothing
    // that logs at that level may come between them.
    EXPECT_FALSE(f.controller->colorKController()->isCalibrationAppInstalled());
    EXPECT_EQ(f.logger->messages(sdk::LoggerLevel::Debug).back(),
              "[ChromasetPlugin] App not found at path: file:///nonexistent/chromaset-calibrator, download "
              "App first");
}

TEST(CalibrationStart, DisplayComesFromTheRegistryWhenTheMonitorHasNone) {
    ControllerFixture f;
    f.controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    f.controller->colorKController()->selectedItem.set(0);  // sRGB
    f.controller->colorKController()->startCalibration();
    f.settle();
    ASSERT_EQ(f.launches.size(), 1u);
    // 7 is the answer of the fixture's displayIdForName, which is used because this device carries
    // no DisplayId.
    EXPECT_EQ(f.launches[0].arguments, (std::vector<std::string>{"-m", "KR32U", "-d", "7", "-g", "sRGB"}));
    // KR32U is not on the take-over list, so this write comes from starting the calibration and
    // not from the periodic timer.
    EXPECT_EQ(f.vcp->written(sdk::vcp::kChromasetControlMode), std::vector<std::uint32_t>{0x0101});
}

TEST(CalibrationStart, PresetTakeOverThenTheApplicationWithTheMonitorsDisplay) {
    platform::SimulatedMonitorDefinition definition;
    definition.name = "Model X";
    definition.vcp = {{0xE3, {0x0100, 0x1402}}, {0x0F, {0, 0xFFFF}}};
    const auto display = std::make_shared<platform::SimulatedMonitor>(definition);
    platform::ManualClock clock;
    // The controller gets a real VCPAPI here in place of the scripted one, so its writes land in
    // the simulated monitor and f.vcp records none of them.
    ControllerFixture f(std::make_shared<testing::ScriptedVCPAPI>(), std::make_shared<sdk::VCPAPI>(clock));
    auto device = std::make_shared<sdk::LumoraDevice>("Model X", "SN1", "Model X",
                                                      std::make_shared<sdk::ChannelCell>(display));
    // An id on the device itself takes precedence: the arguments below carry 2 and not the 7 that
    // the fixture's lookup would give.
    device->deviceInformation()["DisplayId"] = "2";
    f.controller->setDevice(device);
    const auto& colour = f.controller->colorKController();
    colour->selectedItem.set(2);  // the third default: DCI-P3
    colour->startCalibration();
    EXPECT_TRUE(f.launches.empty()) << "nothing runs on the main thread";
    f.settle();
    // 10 << 8 is 0x0A00: the preset number goes into the high byte and the low byte is zero.
    EXPECT_EQ(display->vcp(0xE3)->current, 10u << 8) << "preset 10 in the professional line's form";
    EXPECT_EQ(display->vcp(0x0F)->current, 0x0101u);
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches[0].path, "/nonexistent/chromaset-calibrator");
    EXPECT_EQ(f.launches[0].arguments,
              (std::vector<std::string>{"-m", "Model X", "-d", "2", "-g", "DCI-P3"}));
}

struct OsdFixture : ControllerFixture {
    const std::shared_ptr<OSDControlController>& osd() { return controller->osbCtrlController(); }
    // Brings the shortcut page to its loaded state. `shortcuts` is the monitor's assignment, with
    // key 1 in the low byte and key 2 in the high byte; `readFailures` makes that many reads of it
    // fail first.
    void load(const std::string& capabilities, std::uint32_t shortcuts, int readFailures = 0) {
        vcp->capabilities = capabilities;
        vcp->shortcuts = shortcuts;
        vcp->shortcutReadFailures = readFailures;
        controller->setDevice(monitorNamed("JN27Q"));
        attachDial();
        // Queued after attachDial has settled, so the handshake cannot take this reply and it is
        // left for loadCapabilities.
        hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});  // already in on-screen-display control
        osd()->loadCapabilities(ThemeManager::Standard);
        settle();
        vcp->writes.clear();
    }
};

TEST(CalibrationShortcuts, OptionsAndSelectionComeFromTheMonitor) {
    OsdFixture f;
    // 0x080B puts 0x0B, Volume, on key 1 and 0x08, HDR, on key 2. The options keep the order of
    // the capability string, so the selected indices are 0 and 1.
    f.load("vcp(FB(0B 08))", 0x080B);
    EXPECT_TRUE(f.osd()->isInitCompleted.get());
    EXPECT_EQ(f.osd()->shortcutOptions.get(), (std::vector<Shortcuts>{Shortcuts::volume, Shortcuts::hdr}));
    EXPECT_EQ(f.osd()->selectedItem1.get(), 0);
    EXPECT_EQ(f.osd()->selectedItem2.get(), 1);
    const auto& first = f.osd()->shortcutDropdwonOptions1.get();
    const auto& second = f.osd()->shortcutDropdwonOptions2.get();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].isSelected() && !first[1].isSelected());
    EXPECT_TRUE(!second[0].isSelected() && second[1].isSelected());
    EXPECT_EQ(first[0].title(), "Volume");
    EXPECT_EQ(first[0].icon()->name, "STD_kavo_qnc_icon_osd_control_volume_m");
    EXPECT_EQ(f.host->busy, (std::vector<bool>{true, false}));
    ASSERT_FALSE(f.hid->sent.empty());
    EXPECT_EQ(f.hid->sent.back(), (std::vector<std::uint8_t>{0x0A, 0xC1, 0x03, 0x00}));

    OsdFixture partial;
    // The low byte 0x03 is the second code in the list, hence index 1 for key 1. The high byte
    // 0x0E is not in the list, and key 2 then falls back to index 1.
    partial.load("FB(01 03 04)", 0x0E03);  // brightness offered, pip_pbp not
    EXPECT_EQ(partial.osd()->selectedItem1.get(), 1);
    EXPECT_EQ(partial.osd()->selectedItem2.get(), 1);
}

TEST(CalibrationShortcuts, IndicesStayInsideTheOfferedList) {
    OsdFixture f;
    // The list has one entry and neither byte of 0 is in it. Index 1, the fallback of key 2, would
    // lie past the end, so it has to become 0 before the dropdown is indexed.
    f.load("FB(03)", 0);
    EXPECT_EQ(f.osd()->selectedItem1.get(), 0);
    EXPECT_EQ(f.osd()->selectedItem2.get(), 0);
    EXPECT_TRUE(f.osd()->shortcutDropdwonOptions2.get()[0].isSelected());
}

TEST(CalibrationShortcuts, SaveWritesOnceAndKeepsTheValueOnlyAfterSuccess) {
    OsdFixture f;
    f.load("FB(01 03 0B 08)", 0x0301);
    f.osd()->selectedItem1.set(2);
    f.osd()->selectedItem2.set(3);
    f.osd()->saveShortcuts();
    // The second save comes while the first is still waiting and the third after it succeeded;
    // neither may write 0x080B again.
    f.osd()->saveShortcuts();
    f.settle();
    f.osd()->saveShortcuts();
    f.settle();
    EXPECT_EQ(f.vcp->written(sdk::vcp::kShortcuts), std::vector<std::uint32_t>{0x080B});
    EXPECT_EQ(f.osd()->shortcuts(), 0x080Bu);

    // Matches the number of attempts one save makes, so that save fails as a whole. The recorder
    // counts failed attempts too, which gives the 10 in the sum below.
    f.vcp->failWrites = 10;
    f.osd()->selectedItem1.set(0);
    f.osd()->saveShortcuts();
    f.settle();
    EXPECT_EQ(f.osd()->shortcuts(), 0x080Bu) << "a failed write keeps the monitor's value";
    // The choice has to be made again because a failed save puts the selection back to what the
    // monitor holds.
    f.osd()->selectedItem1.set(0);
    f.osd()->saveShortcuts();
    f.settle();
    EXPECT_EQ(f.vcp->written(sdk::vcp::kShortcuts).size(), 1u + 10u + 1u) << "the same choice can be retried";
}

TEST(CalibrationShortcuts, AChoiceTakenBackBeforeItsWriteRanLeavesTheMonitorOnTheLastChoice) {
    OsdFixture f;
    f.load("FB(03 08 0B)", 0x0803);  // Brightness, HDR
    f.osd()->selectedItem1.set(2);   // Volume: 0x080B waits on the monitor queue
    f.osd()->saveShortcuts();
    f.osd()->selectedItem1.set(0);  // Brightness again before that write ran
    // The choice is again equal to the last value known from the monitor, 0x0803. Comparing with
    // that value alone would skip this save and let the waiting 0x080B win.
    f.osd()->saveShortcuts();
    f.settle();
    const auto written = f.vcp->written(sdk::vcp::kShortcuts);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 0x0803u) << "the monitor ends with the user's last choice";
    EXPECT_EQ(f.osd()->shortcuts(), 0x0803u);
    EXPECT_EQ(f.osd()->selectedItem1.get(), 0);
}

TEST(CalibrationShortcuts, AFailedWriteShowsTheMonitorsAssignmentAgainAndSaysWhy) {
    OsdFixture f;
    f.load("FB(03 08 0B)", 0x0803);
    f.vcp->failWrites = 10;
    f.osd()->selectedItem1.set(2);
    f.osd()->saveShortcuts();
    f.settle();
    EXPECT_EQ(f.osd()->shortcuts(), 0x0803u);
    EXPECT_EQ(f.osd()->selectedItem1.get(), 0) << "the head goes back to Brightness";
    EXPECT_TRUE(f.osd()->shortcutDropdwonOptions1.get()[0].isSelected());
    EXPECT_FALSE(f.osd()->shortcutDropdwonOptions1.get()[2].isSelected());
    // The reason is logged once for the whole save, not once per failed attempt.
    EXPECT_TRUE(f.logger->count("Saving the shortcut assignment failed") == 1);
}

TEST(CalibrationShortcuts, NothingIsSavedWhenTheAssignmentCouldNotBeRead) {
    OsdFixture f;
    f.load("FB(01 03 0B 08)", 0x0301, 10);
    EXPECT_EQ(f.osd()->shortcuts(), std::nullopt);
    // Both keys share one value, so a save without a successful read would also overwrite key 2
    // with something the user did not choose.
    f.osd()->selectedItem1.set(2);
    f.osd()->saveShortcuts();
    f.settle();
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kShortcuts).empty());
    EXPECT_TRUE(f.logger->count("The shortcut assignment could not be read") >= 1);
}

// Work queued for one monitor still addresses it when the user picks another before it ran (a slow
// monitor): the choices, the calibration start and the dial's steps each hold their monitor.
TEST(CalibrationMonitorSwitch, QueuedWorkLandsOnTheMonitorItWasQueuedFor) {
    OsdFixture f;
    f.load("FB(03 04 06 08 0B)", 0x0B08);  // JN27Q: HDR on key 1, Volume on key 2
    // Taken before the switch, because controller->device() follows the chosen monitor. The
    // handles tell apart below which monitor each write was addressed to.
    const auto first = f.controller->device();
    const auto other = ControllerFixture::monitorNamed("NK27QG");
    f.osd()->selectedItem1.set(0);  // Brightness
    f.osd()->saveShortcuts();
    f.osd()->selectedItem2.set(1);  // Energy Saving
    f.osd()->saveShortcuts();
    f.report({0x00, 0x00, 0x01, 0x00, 0x00});  // a dial step
    // Moves the dial step on to the monitor queue, where it waits behind the two saves while the
    // monitor is switched.
    f.main->runUntilIdle();
    f.controller->setDevice(other);
    f.settle();
    // The first save changes the low byte, 0x0B08 to 0x0B03. The second changes the high byte to
    // 0x0403 and keeps the 0x03, so it builds on a choice that has not been written yet.
    EXPECT_EQ(f.vcp->written(sdk::vcp::kShortcuts, first->handle()),
              (std::vector<std::uint32_t>{0x0B03, 0x0403}));
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kShortcuts, other->handle()).empty());
    EXPECT_EQ(f.vcp->written(sdk::vcp::kOSDInstruction, first->handle()), std::vector<std::uint32_t>{2});
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kOSDInstruction, other->handle()).empty());

    // The calibration: preset and take-over on the monitor it was started for, which it is started with.
    platform::SimulatedMonitorDefinition definition;
    // Both simulated monitors start from the same values, so any change on the second one shows up
    // against 0x0100 and 0 below.
    definition.vcp = {{0xE3, {0x0100, 0x1402}}, {0x0F, {0, 0xFFFF}}};
    definition.name = "KR32U";
    const auto chosen = std::make_shared<platform::SimulatedMonitor>(definition);
    definition.name = "KR27U";
    const auto next = std::make_shared<platform::SimulatedMonitor>(definition);
    platform::ManualClock clock;
    ControllerFixture c(std::make_shared<testing::ScriptedVCPAPI>(), std::make_shared<sdk::VCPAPI>(clock));
    const auto monitorOf = [](const std::shared_ptr<platform::SimulatedMonitor>& display, const char* name) {
        return std::make_shared<sdk::LumoraDevice>(name, "SN1", name,
                                                   std::make_shared<sdk::ChannelCell>(display));
    };
    c.controller->setDevice(monitorOf(chosen, "KR32U"));
    c.controller->colorKController()->selectedItem.set(2);  // DCI-P3
    c.controller->colorKController()->startCalibration();
    // No queue has run since the start, so the preset, the take-over and the launch are still to
    // come when the monitor changes.
    c.controller->setDevice(monitorOf(next, "KR27U"));
    c.settle();
    EXPECT_EQ(chosen->vcp(0xE3)->current, 10u << 8);
    EXPECT_EQ(chosen->vcp(0x0F)->current, 0x0101u);
    EXPECT_EQ(next->vcp(0xE3)->current, 0x0100u);
    EXPECT_EQ(next->vcp(0x0F)->current, 0u);
    ASSERT_EQ(c.launches.size(), 1u);
    EXPECT_EQ(c.launches[0].arguments[1], "KR32U");
}

TEST(CalibrationShortcuts, IconNamesOfTheDropdowns) {
    OsdFixture f;
    f.load("", 0);
    EXPECT_EQ(f.osd()->iconName(Shortcuts::brightness), "STD_kavo_qnc_icon_osd_control_brightness_m");
    f.osd()->loadCapabilities(ThemeManager::QOR);
    // The name keeps the STD_ prefix under QOR; it ends in _n, where Brightness under Standard
    // ends in _m.
    EXPECT_EQ(f.osd()->iconName(Shortcuts::velmor_preset), "STD_kavo_qnc_icon_osd_control_velmor_preset_n");
    f.settle();
    EXPECT_TRUE(f.osd()->shortcutOptions.get().empty());
}

}  // namespace
}  // namespace lumora::calibration
