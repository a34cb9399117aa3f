/*
 * Checks how VCP readings from a simulated monitor become the selections of a PIPPBPController,
 * and how those selections become writes again: 0xF4 for the mode, 0xF5 for the two inputs, 0xF6
 * for the two colours. The table tests need no fixture. The controller tests share one, and
 * useMonitor has to come before a load because it gives the controller its device. Asynchronous
 * loads and applied writes wait on the fixture's queues, so a check made before drain sees the
 * state in between. The last test goes through MultiScreenController, since the title in the note
 * depends on which monitors are listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "pippbp/pippbp_controller.h"
#include "shell/multi_screen_controller.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using testing::simulatedDevice;

// Code 60 lists the inputs whose positions the tests use as indexes: 0 is 0x0F, 1 is 0x11 and 2 is
// 0x1A. Reordering them changes the expected selections and writes.
constexpr const char* kInputs = "vcp(60(0F 11 1A) F4(01 02 03))";

std::string nameOf(Tavrin tavrin) { return tavrinNames().at(tavrin); }

// Searches the name table backwards. A name that is not in it gives kUnknownTavrin instead of
// failing at once.
Tavrin named(const std::string& name) {
    for (const auto& [tavrin, text] : tavrinNames()) {
        if (text == name) return tavrin;
    }
    return kUnknownTavrin;
}

TEST(PIPPBPTables, ProductLineDetection) {
    // Letter case does not matter: "kr32u" here and "KR32U" in a later test are both velmor. An
    // unmatched name and an empty one both end as unknown.
    const std::vector<std::pair<const char*, ProductLine>> cases{
        {"pro qk27", ProductLine::protable}, {"JN24NH", ProductLine::mainstream},
        {"kr32u", ProductLine::velmor},      {"NK27QG", ProductLine::gaming},
        {"QJ", ProductLine::protable},       {"XY27", ProductLine::unknown},
        {"", ProductLine::unknown},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(productLineOfModel(name), line);
    }
}

TEST(PIPPBPTables, ColourCodesByLine) {
    struct Case {
        ProductLine line;
        std::int64_t code;
        const char* name;
    };
    // A code has a meaning only together with its line: sRGB is 3 on gaming and protable but 5 on
    // velmor, and 2 is Scenery on gaming while velmor has no such code. Codes a line lacks are
    // named "Unknown".
    const std::vector<Case> cases{
        {ProductLine::gaming, 2, "Scenery"},  {ProductLine::mainstream, 2, "Scenery"},
        {ProductLine::gaming, 3, "sRGB"},     {ProductLine::protable, 3, "sRGB"},
        {ProductLine::velmor, 5, "sRGB"},     {ProductLine::velmor, 2, "Unknown"},
        {ProductLine::gaming, 9, "Unknown"},  {ProductLine::mainstream, 0, "Unknown"},
        {ProductLine::unknown, 1, "Unknown"}, {ProductLine::velmor, 23, "User Mode 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(nameOf(tavrinFromVCPValue(c.line, c.code)), c.name);
    }
    // In the other direction -1 means that the line has no code for the colour. Rec. 709 gives 14,
    // which is the high byte of the 0x0E05 used in the velmor round trip.
    EXPECT_EQ(vcpValueFromTavrin(ProductLine::gaming, named("Game")), -1);
    EXPECT_EQ(vcpValueFromTavrin(ProductLine::velmor, kUnknownTavrin), -1);
    EXPECT_EQ(vcpValueFromTavrin(ProductLine::unknown, named("sRGB")), -1);
    EXPECT_EQ(vcpValueFromTavrin(ProductLine::velmor, named("Rec. 709")), 14);
    // These counts pin the tables, so adding or dropping an entry fails here until the number is
    // changed as well.
    EXPECT_EQ(tavrinNames().size(), 23u);
    EXPECT_EQ(inputSourceNames().size(), 16u);
    EXPECT_EQ(inputSourceCodes().size(), 15u);
}

class PIPPBPControllerTest : public ::testing::Test {
protected:
    // Replaces both the device and the simulated monitor behind it. The test keeps the monitor so
    // that it can change values, silence codes or read back what was written. The capabilities are
    // kInputs whatever the name.
    void useMonitor(const std::string& name, std::map<std::uint8_t, platform::SimulatedVcpValue> vcp) {
        std::tie(device, monitor) = simulatedDevice(name, kInputs, std::move(vcp));
        controller->device = device;
    }

    testing::TessalyFixture fixture;
    // Built from fixture.services(), so it has to stay declared after `fixture`: members are
    // initialised in declaration order.
    std::shared_ptr<PIPPBPController> controller = std::make_shared<PIPPBPController>(fixture.services());
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
};

TEST_F(PIPPBPControllerTest, ReadingsBecomeSelections) {
    useMonitor("JN27", {{0xF4, {2, 3}}, {0xF5, {0x110F, 0xFFFF}}, {0xF6, {0x0104, 0xFFFF}}});
    controller->loadDeviceSettings(kInputs);
    EXPECT_EQ(controller->productLine(), ProductLine::mainstream);
    // 0x110F packs both windows: the low byte 0x0F is window A at index 0, the high byte 0x11 is
    // window B at index 1.
    EXPECT_EQ(controller->inputSourceSettings, (InputSourceSettings{0, 1}));
    EXPECT_EQ(inputSourceNames().at(controller->supportInputSource()[0]), "DisplayPort 1");
    EXPECT_EQ(inputSourceNames().at(controller->supportInputSource()[1]), "HDMI 1");
    EXPECT_EQ(controller->tavrinSettings, (TavrinSettings{0, 2}));  // Standard (4) and Theater (1)
    // The item is the mode less one, so mode 2 selects item 1 and mode 0 gives -1, no item.
    EXPECT_EQ(controller->selectedItem, 1);
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] product line: Mainstream"));

    // A zero byte for window B and a mode of 0: indices kept, no item even when the file holds one.
    monitor->setVcp(0xF5, {0x000F, 0xFFFF});
    monitor->setVcp(0xF4, {0, 3});
    controller->userConfig = PIPPBP{true, 2};
    controller->loadDeviceSettings(kInputs);
    EXPECT_EQ(controller->inputSourceSettings, (InputSourceSettings{0, 1}));
    EXPECT_EQ(controller->selectedItem, -1);

    // A failed read keeps the file's item.
    monitor->failNextReads(1000);
    // The count of 1000 is meant to outlast the retries of one load, so that no read gets through.
    controller->loadDeviceSettings(kInputs);
    EXPECT_EQ(controller->selectedItem, 2);
}

// The file is shared by every monitor; a monitor's own mode says whether PIP/PBP is on for it.
TEST_F(PIPPBPControllerTest, OnAndOffFollowTheMonitorWhereItsModeReads) {
    struct Case {
        std::optional<std::uint16_t> mode;  // none: every read fails
        bool fileEnable;
        bool enable;
        std::int64_t item;
    };
    // Where the mode reads, it decides both results and the file's flag is ignored: mode 2 gives
    // on and item 1 although the file says off. Without a mode, the file's flag and its item 3
    // stand.
    const Case cases[] = {
        {2, false, true, 1},
        {0, true, false, -1},
        {1, false, true, 0},
        {std::nullopt, true, true, 3},
        {std::nullopt, false, false, 3},
    };
    for (const auto& c : cases) {
        // Folds both inputs of the case into one number for the failure message: mode 2 with the
        // file off is 20, no mode with the file on is 99 * 10 + 1 = 991.
        SCOPED_TRACE(c.mode.value_or(99) * 10 + (c.fileEnable ? 1 : 0));
        useMonitor("JN27", {{0xF4, {c.mode.value_or(std::uint16_t{0}), 3}}});
        if (!c.mode) monitor->failNextReads(1000);
        // The file's item 3 matches none of the items the modes give, so the result shows which
        // source won.
        controller->userConfig = PIPPBP{c.fileEnable, 3};
        controller->loadDeviceSettings(kInputs);
        EXPECT_EQ(controller->isPIPPBPEnable, c.enable);
        EXPECT_EQ(controller->selectedItem, c.item);
    }
}

TEST_F(PIPPBPControllerTest, VelmorColoursRoundTrip) {
    // The reading reaches 0xF6 only through answered 0xF4 and 0xF5.
    useMonitor("KR32U", {{0xF4, {1, 3}}, {0xF5, {0x110F, 0xFFFF}}, {0xF6, {0x0E05, 0xFFFF}}});
    controller->loadDeviceSettings(kInputs);
    const auto& list = controller->tavrinType()->tavrin;
    // The colour reading 0x0E05 splits like the inputs: low byte 5 is sRGB for window A, high byte
    // 14 is Rec. 709 for window B.
    EXPECT_EQ(nameOf(list[controller->tavrinSettings.typeAIndex]), "sRGB");
    EXPECT_EQ(nameOf(list[controller->tavrinSettings.typeBIndex]), "Rec. 709");
    controller->isPIPPBPEnable = true;
    controller->selectedItem = 0;
    // The colours come last in the plan. The two list indexes turn back into codes 5 and 14 and
    // pack to 14 * 256 + 5 = 0x0E05, the value that was read.
    EXPECT_EQ(controller->plannedWrites().back(), (PIPPBPWrite{sdk::vcp::kPIPPBPColorSetting, 0x0E05}));
}

TEST_F(PIPPBPControllerTest, ApplyWritesModeInputsColoursInOrder) {
    useMonitor("NK27QG", {{0xF4, {0, 3}}, {0xF5, {0, 0xFFFF}}, {0xF6, {0, 0xFFFF}}});
    controller->loadDeviceSettings(kInputs);
    // Edits go into the temp fields; applyUserConfig commits them and queues the writes.
    controller->tempIsPIPPBPEnable.set(true);
    controller->tempSelectedItem.set(2);
    controller->tempInputSourceSettings.set({0, 1});  // "0F" and "11"
    const auto& list = controller->tavrinType()->tavrin;
    // Gives the position in this line's own colour list, because the settings hold indexes and not
    // codes. A name missing from the list would give its size, one past the last entry.
    auto indexOf = [&list](const char* name) {
        return static_cast<std::int64_t>(std::find(list.begin(), list.end(), named(name)) - list.begin());
    };
    controller->tempTavrinSettings.set({indexOf("FPS"), indexOf("MOBA")});
    // Without this flag applyUserConfig commits and writes nothing, as the edge cases below check.
    controller->isUserConfigChanged = true;
    controller->applyUserConfig();
    EXPECT_TRUE(fixture.vcpAPI->sets().empty()) << "the writes wait for the monitor queue";
    fixture.drain();
    // Item 2 is written as mode 3, inputs 0 and 1 as 0x110F, and FPS (7) with MOBA (8) as 0x0807,
    // window A in the low byte each time.
    EXPECT_EQ(fixture.vcpAPI->sets(), (std::vector<std::pair<std::uint8_t, std::uint32_t>>{
                                          {0xF4, 3}, {0xF5, 0x110F}, {0xF6, 0x0807}}));
    EXPECT_EQ(monitor->vcp(0xF5)->current, 0x110F);
    EXPECT_FALSE(controller->isUserConfigChanged);
}

TEST_F(PIPPBPControllerTest, ApplyEdgeCases) {
    useMonitor("XY27", {{0xF4, {0, 3}}});
    controller->loadDeviceSettings(kInputs);
    struct Case {
        bool enable;
        std::int64_t item;
        std::vector<PIPPBPWrite> writes;
    };
    // Being off and having no item both shrink the plan to a single write of mode 0. In the last
    // case both windows stand at input index 0, code 0x0F, which packs to 0x0F0F.
    const std::vector<Case> cases{
        {true, -1, {{0xF4, 0}}},
        {false, 2, {{0xF4, 0}}},
        {true, 0, {{0xF4, 1}, {0xF5, 0x0F0F}}},  // the unknown line has no colours: no 0xF6
    };
    for (const auto& c : cases) {
        controller->isPIPPBPEnable = c.enable;
        controller->selectedItem = c.item;
        EXPECT_EQ(controller->plannedWrites(), c.writes);
    }
    controller->isPIPPBPEnable = false;
    // The edit is made without raising isUserConfigChanged, so the true held here must not reach
    // isPIPPBPEnable.
    controller->tempIsPIPPBPEnable.set(true);
    controller->applyUserConfig();  // nothing changed: nothing committed or written
    fixture.drain();
    EXPECT_TRUE(fixture.vcpAPI->sets().empty());
    EXPECT_FALSE(controller->isPIPPBPEnable);
}

TEST_F(PIPPBPControllerTest, OptionsAndConfirm) {
    useMonitor("NK27QG", {});
    controller->loadDeviceSettings(kInputs);
    // One unset index resets both lists: window B has -1, and window A also shows its first option
    // selected although its own index is 3.
    controller->tempTavrinSettings.set({3, -1});
    for (bool windowB : {false, true}) {
        const auto options = controller->updateTavrinOptions(windowB);
        // Stops the test on a wrong size, since the lines below index into the list.
        ASSERT_EQ(options.size(), 8u);
        EXPECT_TRUE(options[0].isSelected());
        EXPECT_EQ(std::count_if(options.begin(), options.end(), [](const auto& o) { return o.isSelected(); }),
                  1);
        EXPECT_EQ(options[0].title(), "RTS/RGB");
        EXPECT_EQ(options[0].deviceType(), 1);
    }
    // With both indexes set, each window follows its own again, so window B marks option 5.
    controller->tempTavrinSettings.set({3, 5});
    auto options = controller->updateTavrinOptions(true);
    EXPECT_TRUE(options[5].isSelected());

    controller->tavrinOptionsA.set(controller->updateTavrinOptions(false));
    controller->tavrinOptionsB.set(options);
    // Moves the selection from the first input to the third, the way a click would.
    // confirmSettings takes the index from the selected flags, giving 2 for window A, and the
    // empty list for window B gives -1.
    auto inputs = controller->updateInputSourceOptions(false);
    inputs[0].setIsSelected(false);
    inputs[2].setIsSelected(true);
    controller->inpuSourceOptionsA.set(inputs);
    controller->inpuSourceOptionsB.set({});
    controller->confirmSettings();
    EXPECT_EQ(controller->tempTavrinSettings.get(), (TavrinSettings{3, 5}));
    EXPECT_EQ(controller->tempInputSourceSettings.get().typeAIndex, 2);
    EXPECT_EQ(controller->tempInputSourceSettings.get().typeBIndex, -1);
    EXPECT_TRUE(controller->isUserConfigChanged);

    // With an unknown line and no capabilities text there is nothing to offer, so both lists come
    // back empty.
    controller->device = testing::deviceWithoutHandle("XY27");
    controller->loadDeviceSettings(std::nullopt);
    EXPECT_TRUE(controller->updateTavrinOptions(false).empty());
    EXPECT_TRUE(controller->updateInputSourceOptions(false).empty());
}

// The reading holds the page, not the window: the host's busy overlay (over the sidebar too) stays
// down, the page knows a reading runs.
TEST_F(PIPPBPControllerTest, AsyncLoadHoldsOnlyThePage) {
    useMonitor("NK27QG", {{0xF4, {3, 3}}});
    bool done = false;
    // The reading flag goes up in the call itself, while the reads and the callback wait for the
    // drain.
    controller->loadDeviceSettingsAsync(kInputs, [&done] { done = true; });
    EXPECT_TRUE(controller->isReadingMonitor.get());
    EXPECT_FALSE(done);
    fixture.drain();
    EXPECT_TRUE(done);
    EXPECT_FALSE(controller->isReadingMonitor.get());
    EXPECT_EQ(controller->selectedItem, 2);
    EXPECT_TRUE(fixture.host->busyViews().empty());

    // Another monitor set before the reads come back: dropped, and the page no longer waits.
    controller->loadDeviceSettingsAsync(kInputs, [] { FAIL() << "a stale reading was applied"; });
    controller->device = testing::deviceWithoutHandle("XY27");
    fixture.drain();
    EXPECT_FALSE(controller->isReadingMonitor.get());
    EXPECT_TRUE(fixture.host->busyViews().empty());
}

// A monitor that ignores a code is asked for nothing after it: its retries are spent once, and the
// page says which code went unanswered.
TEST_F(PIPPBPControllerTest, TheReadingStopsAtTheFirstUnansweredCode) {
    struct Case {
        std::uint8_t silent;
        std::vector<std::uint8_t> asked;
        bool modeRead;
    };
    const std::vector<Case> cases{
        {0xF4, {0xF4}, false},
        {0xF5, {0xF4, 0xF5}, true},
        {0xF6, {0xF4, 0xF5, 0xF6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.silent));
        // Each case gets a new monitor, so its counts start afresh, and all three codes have
        // values, so the silenced one is the only cause of a stop.
        useMonitor("NK27QG", {{0xF4, {3, 3}}, {0xF5, {0x110F, 0xFFFF}}, {0xF6, {0x0104, 0xFFFF}}});
        monitor->setSilentCode(c.silent, true);
        controller->loadDeviceSettingsAsync(kInputs, {});
        fixture.drain();
        const auto gets = monitor->statistics().vcpGetsByCode;
        // Checks both directions: the codes up to the silent one were asked for, and those after
        // it were not.
        for (const std::uint8_t code : {0xF4, 0xF5, 0xF6}) {
            const bool asked = std::find(c.asked.begin(), c.asked.end(), code) != c.asked.end();
            EXPECT_EQ(gets.contains(code), asked) << static_cast<int>(code);
        }
        // Only asks for at least one read, so the number of retries can change without breaking
        // the test.
        EXPECT_GT(gets.at(c.silent), 0);
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c.silent);
        EXPECT_EQ(controller->readingNote.get(),
                  std::string("NK27QG did not answer VCP ") + code +
                      ": the page shows the choices last saved, and Apply writes them");
        EXPECT_EQ(controller->selectedItem, c.modeRead ? 2 : -1);
    }
    useMonitor("NK27QG", {{0xF4, {3, 3}}, {0xF5, {0x110F, 0xFFFF}}, {0xF6, {0x0104, 0xFFFF}}});
    controller->loadDeviceSettingsAsync(kInputs, {});
    fixture.drain();
    // The same controller still held the note of the last silent case, so this also shows that a
    // full reading clears it.
    EXPECT_EQ(controller->readingNote.get(), "") << "a full reading says nothing";
}

// Of two monitors of one model, the note names the one read as the monitor list's row does.
TEST(PIPPBPNote, NamesTheMonitorAsItsRowDoes) {
    testing::TessalyFixture fixture;
    const auto shell = MultiScreenController::create(fixture.services());
    const auto first = simulatedDevice("NK27QG", kInputs, {{0xF4, {3, 3}}}).first;
    const auto monitor = simulatedDevice("NK27QG", kInputs, {{0xF4, {3, 3}}}).second;
    monitor->setSilentCode(0xF4, true);
    // Built by hand to get a serial of its own: simulatedDevice would give both monitors
    // "SN-NK27QG".
    const auto second = std::make_shared<sdk::LumoraDevice>("NK27QG", "0012345", "NK27QG",
                                                            std::make_shared<sdk::ChannelCell>(monitor));
    const auto& pip = *shell->pippbpController;
    const std::string rest =
        " did not answer VCP 0xF4: the page shows the choices last saved, and Apply writes them";
    // The three bytes are an ellipsis in UTF-8, followed by the last four digits of the serial
    // 0012345. The literal is split because a hex escape takes in every hex digit after it, so
    // "2345" would become part of \xA6.
    const std::string ofTwo =
        "NK27QG (\xE2\x80\xA6"
        "2345)";
    // The same monitor is read both times and only the list differs: alone it goes by its model
    // name, beside its twin the serial's tail is added.
    for (const auto& [listed, title] :
         {std::pair{std::vector<sdk::LumoraDevicePtr>{second}, std::string("NK27QG")},
          std::pair{std::vector<sdk::LumoraDevicePtr>{first, second}, ofTwo}}) {
        shell->kvmController->connectedDevices = listed;
        shell->setDevice(second);
        shell->pippbpController->loadDeviceSettingsAsync(kInputs, {});
        fixture.drain();
        EXPECT_EQ(pip.readingNote.get(), title + rest);
    }
}

}  // namespace
}  // namespace lumora::multimonitor
