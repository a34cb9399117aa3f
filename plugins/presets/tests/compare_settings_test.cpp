/*
 * Runs compareSettings against a simulated monitor, where true stands for pressing compare and
 * false for releasing it. A press brings back the values as read and a release the user's own. The
 * tests check the result in three places: the model's current value, the value the monitor holds,
 * and the order of the logged writes. Each test builds its own fixture, so no state passes between
 * them.
 */
#include "model/compare_settings.h"

#include <gtest/gtest.h>

#include "model/pellora_context.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::ManualClock;
using Model = TavoUIModeControlSettings;

namespace {

// The member order matters: model is built from context, so context has to be declared first.
struct CompareFixture {
    ManualClock clock;
    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor;
    lumora::sdk::MonitorHandle handle;
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
    Model model{context};
    RecordingLogger logger;

    CompareFixture() {
        std::map<std::uint8_t, lumora::platform::SimulatedVcpValue> vcp;
        // Every code starts at 0, so a test that expects 50 on the monitor cannot pass without a
        // real write.
        for (const std::uint8_t code : {0x87, 0xE0, 0xE6, 0x10, 0x12, 0x8A, 0x90, 0x16, 0x18, 0x1A, 0x6C,
                                        0x6E, 0x70, 0xF2, 0x14, 0x72, 0x6B, 0xE5, 0xFD}) {
            vcp[code] = {0, 100};
        }
        monitor = lumora::sdk::testing::makeMonitor(lumora::sdk::testing::monitorFacts("KVO JN27", "A1"), "",
                                                    std::move(vcp));
        // The handle wraps the same monitor object the fixture keeps, so what is written through
        // it can be read back directly.
        handle = std::make_shared<lumora::sdk::ChannelCell>(monitor);
    }

    // A setting as read (last = cur = read), then changed by the user to `user`.
    void readAndChange(lumora::sdk::Published<SettingValue> Model::*setting, double read, double user,
                       bool visible = true, bool enabled = true) {
        // The pointer to member lets one helper prepare any SettingValue field. Setting lastValue
        // and curValue apart imitates a read followed by a user's change.
        modify(model.*setting, [&](SettingValue& v) {
            v.lastValue = read;
            v.curValue = user;
            v.isVisible = visible;
            v.isEnable = enabled;
        });
    }
    // Returns the labels of the logged writes in order. The prefix is 13 characters long, so
    // "SetVCPValue: [Pellora]Set Brightness" gives "[Pellora]Set Brightness"; messages that do not
    // begin with it are left out.
    std::vector<std::string> writes() const {
        std::vector<std::string> texts;
        for (const auto& message : logger.messages()) {
            if (message.rfind("SetVCPValue: ", 0) == 0) {
                texts.push_back(message.substr(13));
            }
        }
        return texts;
    }
    // Only for codes the monitor holds, since the result of vcp is dereferenced unchecked.
    std::uint16_t monitorValue(std::uint8_t code) const { return monitor->vcp(code)->current; }
};

// Equal values, 50 and 50, have to stay silent in both directions, in the log as well as in the
// monitor's own count of sets.
TEST(CompareTest, NothingChangedWritesNothing) {
    CompareFixture f;
    f.readAndChange(&Model::brightness, 50, 50);
    compareSettings(f.handle, f.model, true, &f.logger, f.clock);
    compareSettings(f.handle, f.model, false, &f.logger, f.clock);
    EXPECT_TRUE(f.writes().empty());
    EXPECT_EQ(f.monitor->statistics().vcpSets, 0);
    EXPECT_EQ(f.model.brightness.get().curValue, 50);
}

TEST(CompareTest, PressShowsAndWritesTheReadValueReleaseTheUsersOne) {
    CompareFixture f;
    f.readAndChange(&Model::brightness, 50, 70);
    compareSettings(f.handle, f.model, true, &f.logger, f.clock);
    EXPECT_EQ(f.model.brightness.get().curValue, 50);
    EXPECT_EQ(f.monitorValue(0x10), 50);
    EXPECT_EQ(f.writes(), std::vector<std::string>{"[Pellora]Set Brightness"});
    compareSettings(f.handle, f.model, false, &f.logger, f.clock);
    EXPECT_EQ(f.model.brightness.get().curValue, 70);
    EXPECT_EQ(f.monitorValue(0x10), 70);
}

// The two rounds are hidden but enabled, then visible but disabled, so each flag alone is shown to
// stop the write while the model still goes 70, 50, 70.
TEST(CompareTest, HiddenOrDisabledSettingsSwapButAreNotWritten) {
    for (const bool visible : {false, true}) {
        CompareFixture f;
        f.readAndChange(&Model::brightness, 50, 70, visible, !visible);
        compareSettings(f.handle, f.model, true, &f.logger, f.clock);
        EXPECT_EQ(f.model.brightness.get().curValue, 50);
        compareSettings(f.handle, f.model, false, &f.logger, f.clock);
        EXPECT_EQ(f.model.brightness.get().curValue, 70);
        EXPECT_EQ(f.monitor->statistics().vcpSets, 0);
    }
}

// The press writes 50 and the release 60.7 as 60; rounding would give 61. Those are the two writes
// counted at the end, and the title adds none.
TEST(CompareTest, FractionsAreDroppedAndTitlesSwapWithoutWrites) {
    CompareFixture f;
    f.readAndChange(&Model::contrast, 50, 60.7);
    modify(f.model.colorTempTitle, [](TitleSetting& t) {
        t.lastTitle = "Warm";
        t.curTitle = "User";
    });
    compareSettings(f.handle, f.model, true, &f.logger, f.clock);
    EXPECT_EQ(f.model.colorTempTitle.get().curTitle, "Warm");
    compareSettings(f.handle, f.model, false, &f.logger, f.clock);
    EXPECT_EQ(f.monitorValue(0x12), 60);
    EXPECT_EQ(f.model.colorTempTitle.get().curTitle, "User");
    EXPECT_EQ(f.writes().size(), 2u);  // contrast twice, never a title
}

TEST(CompareTest, DynamicContrastGoesThroughItsOwnSetter) {
    CompareFixture f;
    // Bit 2 is set beforehand so that a setter replacing the whole value would be noticed: off
    // leaves 0x04, and on gives 0x04 | 0x02 = 0x06.
    f.monitor->setVcp(0xFD, {0x04, 0xFF});
    modify(f.model.dnlr, [](SwitchSetting& s) {
        s.lastClicked = false;
        s.curClicked = true;
        s.isVisible = true;
        s.isEnable = true;
    });
    compareSettings(f.handle, f.model, true, &f.logger, f.clock);
    EXPECT_EQ(f.monitorValue(0xFD), 0x04);  // bit 1 cleared, the others kept
    compareSettings(f.handle, f.model, false, &f.logger, f.clock);
    EXPECT_EQ(f.monitorValue(0xFD), 0x06);
    EXPECT_EQ(f.writes(), (std::vector<std::string>{"[Pellora]Set DNLR", "[Pellora]Set DNLR"}));
}

// The settings are changed in a different order from the one expected in the log, which shows that
// the write order does not come from the edits. The input range keeps the user's 2 although 1 was
// read.
TEST(CompareTest, SeveralChangesAreWrittenInTableOrderAndInputRangeTakesNoPart) {
    CompareFixture f;
    f.readAndChange(&Model::umbrex, 1, 3);
    f.readAndChange(&Model::gamma, 1, 2);
    f.readAndChange(&Model::sharpness, 5, 6);
    f.readAndChange(&Model::inputRange, 1, 2);
    modify(f.model.dnlr, [](SwitchSetting& s) {
        s.curClicked = true;
        s.isVisible = s.isEnable = true;
    });
    compareSettings(f.handle, f.model, true, &f.logger, f.clock);
    EXPECT_EQ(f.writes(), (std::vector<std::string>{"[Pellora]Set Sharpness", "[Pellora]Set Gamma",
                                                    "[Pellora]Set Umbrex", "[Pellora]Set DNLR"}));
    EXPECT_EQ(f.model.inputRange.get().curValue, 2);
}

// The swap in the model does not depend on the handle: brightness still goes from 70 to 50. The
// warning carries the label of the setting whose write could not be made.
TEST(CompareTest, WithoutAHandleTheModelSwapsAndEachWriteWarns) {
    CompareFixture f;
    f.readAndChange(&Model::brightness, 50, 70);
    compareSettings(nullptr, f.model, true, &f.logger, f.clock);
    EXPECT_EQ(f.model.brightness.get().curValue, 50);
    EXPECT_TRUE(f.logger.contains("SetVCPValue: Device handle is nil. [Pellora]Set Brightness"));
}

}  // namespace
