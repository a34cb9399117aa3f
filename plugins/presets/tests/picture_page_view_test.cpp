/*
 * Tests the picture page from the bottom up: the row and option tables of each product line, the
 * dropdown controllers, the card views, the whole page and finally the plug-in library loaded with
 * dlopen. The fixture-based cases share one settings object that carries state between controllers
 * and views, a simulated monitor that answers reads and records writes, and a host that records
 * requests. A typical case changes a setting or picks an option, drains the queues, then compares
 * writes, requests or settings. Monitor work is queued, so a check for writes means little before
 * the drain.
 */
#include "pages/picture_page_view.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include "lumora/contract/plugin_builder.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/recording_logger.h"
#include "lumora/testing/recording_main_app_service.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/popup_eula_view.h"
#include "model/orientation_polling.h"
#include "model/picture_page_controller.h"
#include "pages/card_rows.h"
#include "pages/dropdown_cards.h"
#include "pages/picture_cards.h"
#include "pages/preset_select_mode_view.h"
#include "pages/switch_rows.h"
#include "pages_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::ProductLine;
using lumora::testing::RecordingMainAppService;

namespace {

// Keeps the order of the plan, so comparing the result with a literal list checks the sequence of
// the rows as well as their names.
std::vector<std::string> labels(const std::vector<CardRowPlan>& plan) {
    std::vector<std::string> out;
    for (const auto& row : plan) {
        out.emplace_back(row.label);
    }
    return out;
}

// Holds the host and the settings that one test shares between its controllers and views. Both
// helpers that build things read these members at the moment of the call, so a test that replaces
// the host must do so before it builds the view meant to use it.
class PicturePageTest : public PageTest {
protected:
    std::shared_ptr<RecordingMainAppService> host = std::make_shared<RecordingMainAppService>();
    // Views and controllers are given this same object, which is how a modify() in a test reaches
    // them and how their changes can be read back here.
    TavoUIModeControlSettings settings{context};

    CardServices services(const lumora::sdk::LumoraDevicePtr& device, ProductLine line) {
        return CardServices{theme, settings, device, line, work, host, nullptr, mainQueue, clock};
    }
    // The poller is passed as a plain pointer that stays the caller's. Tests declare it before the
    // controller, so that it is destroyed after it.
    std::unique_ptr<DropdownCardController> card(DropdownType type, ProductLine line,
                                                 const lumora::sdk::LumoraDevicePtr& device,
                                                 OrientationPollingService* poller = nullptr) {
        return std::make_unique<DropdownCardController>(
            type, line, settings, device, work, context->deviceManager(), host, nullptr, poller, clock);
    }
    // Stands in for the user's click. It leaves only the option with this title selected, stores
    // the list and then calls picked(), which takes no argument and so depends on the stored
    // selection: the order of the last two calls matters. A title that matches no option would
    // leave nothing selected.
    static void pick(DropdownCardController& c, const std::string& title) {
        auto options = c.options.get();
        for (auto& o : options) {
            o.setIsSelected(o.title() == title);
        }
        c.options.set(options);
        c.picked();
    }
};

// "Auto" follows the monitor's sensor while the card shows, and only then: another page or the hidden
// window ends the reads, its return starts them again.
TEST_F(PicturePageTest, AutoRotationReadsTheMonitorOnlyWhileTheCardShows) {
    // Each entry maps a code to a pair whose first number is what a read returns, as the gain of
    // 40 in the colour temperature test shows.
    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    display.device->deviceInformation()["DisplayId"] = "2";
    modify(settings.inputAutoRotation, [](SettingValue& v) {
        v.isVisible = true;
        v.isEnable = true;
        v.curValue = 0;  // "Auto"
    });
    CardDropdownView view(services(display.device, ProductLine::Velmor), "Rotation",
                          DropdownType::autoRotation, 32, DropdownDirection::drop_down);
    // Showing and hiding the widget is all that drives the poller here; the test never calls
    // appear() itself.
    view.show();
    EXPECT_TRUE(view.poller()->hasTask());
    view.hide();
    EXPECT_FALSE(view.poller()->hasTask());
    view.show();
    EXPECT_TRUE(view.poller()->hasTask());
}

// Covers the note under the rotation dropdown in both of its uses: why the display cannot turn at
// all, and what became of one particular request. It also checks that the control then shows the
// rotation in force.
TEST_F(PicturePageTest, RotationSaysWhyADisplayCannotTurnAndWhatTheDesktopDidWithAPick) {
    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    display.device->deviceInformation()["DisplayId"] = "2";
    modify(settings.inputAutoRotation, [](SettingValue& v) {
        v.isVisible = true;
        v.isEnable = true;
    });
    // The view is never shown in this test, so isVisible() would be false for the label whatever
    // its state. isVisibleTo() asks whether it would appear once the view does, and a hidden or
    // absent label reads as an empty note.
    const auto noteOf = [](CardDropdownView& view) {
        auto* label = view.findChild<QLabel*>();
        return label && label->isVisibleTo(&view) ? label->text().toStdString() : std::string();
    };
    // Each pair holds the host's reason and the text expected in the note. The first passes
    // through unchanged, while in the second "display 2" becomes "KR32U", because 2 is the
    // DisplayId of this monitor.
    for (const auto& [why, said] :
         {std::pair{"the X server's driver offers no rotation of DUMMY0",
                    "the X server's driver offers no rotation of DUMMY0"},
          std::pair{"the desktop cannot turn display 2", "the desktop cannot turn KR32U"}}) {
        // Set before the view is built, since the note and the disabled dropdown are checked
        // straight after construction. Each pass therefore needs a view of its own.
        host->setWhyNoDisplayRotation(2, why);
        CardDropdownView view(services(display.device, ProductLine::Velmor), "Rotation",
                              DropdownType::autoRotation, 32, DropdownDirection::drop_down);
        EXPECT_FALSE(view.dropdown()->isEnabled()) << "no choices where the display cannot turn";
        EXPECT_EQ(noteOf(view), std::string("Rotation is not available here: ") + said + ".");
    }
    host->setWhyNoDisplayRotation(2, {});
    // A new recorder starts with an empty request list, which the last check of this test relies
    // on. It has to become the fixture's host before services() is called for the next view.
    auto fresh = std::make_shared<RecordingMainAppService>();
    host = fresh;
    // A fixed angle as the view comes on screen: no poller follows the monitor's sensor meanwhile.
    modify(settings.inputAutoRotation, [](SettingValue& v) { v.curValue = 2; });  // "90"
    CardDropdownView view(services(display.device, ProductLine::Velmor), "Rotation",
                          DropdownType::autoRotation, 32, DropdownDirection::drop_down);
    EXPECT_TRUE(view.dropdown()->isEnabled());
    EXPECT_EQ(noteOf(view), "");
    // Posts the desktop's answer the way the platform would and runs the queues until the view has
    // handled it. Without inForce the key is left out altogether, which is the case where the
    // control must ask the host for the rotation.
    const auto tell = [this](const char* which, const char* outcome, const char* reason,
                             const char* inForce = nullptr) {
        lumora::platform::NotificationUserInfo info{{lumora::platform::kDisplayIdKey, which},
                                                    {lumora::platform::kDegreesKey, "90"},
                                                    {lumora::platform::kRotationOutcomeKey, outcome},
                                                    {lumora::platform::kRotationReasonKey, reason}};
        if (inForce) info[lumora::platform::kRotationInForceKey] = inForce;
        lumora::platform::applicationNotificationCenter().post(
            lumora::platform::kDisplayRotationOutcomeNotification, info);
        drain();
        // The platform's main queue is drained separately from the fixture's queues. Only a
        // ManualQueue can be run by hand; for another kind the cast gives null and the step is
        // skipped.
        if (auto* main =
                dynamic_cast<lumora::platform::ManualQueue*>(lumora::platform::mainQueuePtr().get())) {
            main->runUntilIdle();
        }
    };
    // The messages name the monitor as its row does, also where the desktop's reason gave its number.
    tell("2", "refused", "GNOME shows no monitor of display 2");
    EXPECT_EQ(noteOf(view),
              "The rotation of KR32U to 90 degrees was not made: GNOME shows no monitor of KR32U.");
    tell("2", "refused", "Logical monitors not adjacent");
    EXPECT_EQ(noteOf(view),
              "The rotation of KR32U to 90 degrees was not made: Logical monitors not adjacent.");
    // An answer for display 3 must leave the note of display 2 alone, even though "applied" would
    // clear it if the number matched.
    tell("3", "applied", "");
    EXPECT_EQ(noteOf(view),
              "The rotation of KR32U to 90 degrees was not made: Logical monitors not adjacent.")
        << "another display";
    // The control follows what the desktop put back, not the rotation it undid: the rotation read with
    // the desktop's answer, else the host's.
    fresh->setRotation(2, 0);
    modify(settings.inputAutoRotation, [](SettingValue& v) { v.curValue = 2; });  // "90"
    tell("2", "reverted", "the desktop put the previous rotation back", "180");
    EXPECT_EQ(noteOf(view),
              "The rotation of KR32U to 90 degrees was undone: the desktop put the previous rotation back.");
    EXPECT_EQ(settings.inputAutoRotation.get().curValue, 3) << "180 degrees, as the answer says";
    EXPECT_EQ(settings.inputAutoRotationTitle.get().curTitle, "180");
    // Back to "90" first, so that the 4 expected below has to come from this refusal and is not
    // left over from the previous step.
    modify(settings.inputAutoRotation, [](SettingValue& v) { v.curValue = 2; });
    fresh->setRotation(2, 270);
    tell("2", "refused", "Logical monitors not adjacent");
    EXPECT_EQ(settings.inputAutoRotation.get().curValue, 4) << "270 degrees, as the host reads it";
    // Success for this display takes the earlier refusal off the card.
    tell("2", "applied", "");
    EXPECT_EQ(noteOf(view), "");
    EXPECT_TRUE(fresh->rotationRequests().empty())
        << "no poller turned the display behind the desktop's back";
}

}  // namespace

// Pins the rows, their order and some scales for the product lines. Lists are compared whole, so
// an added, dropped or moved row fails here.
TEST(CardRowsTest, RowsOfEachLine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(labels(imageCardRows(ProductLine::Gaming)),
              (V{"Brightness", "Contrast", "Sharpness", "Glidara", "Blue Light Filter", "Umbrex"}));
    EXPECT_EQ(labels(imageCardRows(ProductLine::MainStream)),
              (V{"Brightness", "Contrast", "Sharpness", "Glidara", "Blue Light Filter", "DNLR"}));
    EXPECT_EQ(labels(imageCardRows(ProductLine::Portable)),
              (V{"Brightness", "Contrast", "Sharpness", "Glidara", "Blue Light Filter", "Rotation", "DNLR"}));
    EXPECT_EQ(labels(imageCardRows(ProductLine::Velmor)),
              (V{"Sharpness", "Glidara", "Blue Light Filter", "Input Range", "Rotation"}));
    // These two lines get only the five shared rows, without an extra one such as "Umbrex", "DNLR"
    // or "Rotation".
    for (const auto line : {ProductLine::LightBar, ProductLine::NONE}) {
        EXPECT_EQ(labels(imageCardRows(line)),
                  (V{"Brightness", "Contrast", "Sharpness", "Glidara", "Blue Light Filter"}));
    }
    // The positions refer to the lists above: Velmor's row 0 and Gaming's row 2 are both
    // "Sharpness", yet their scales are 10 and 1. Gaming's row 3 is "Glidara" and Portable's row 5
    // is "Rotation". Inserting a row shifts these indices.
    EXPECT_EQ(imageCardRows(ProductLine::Velmor)[0].scale, 10);
    EXPECT_EQ(imageCardRows(ProductLine::Gaming)[2].scale, 1);
    EXPECT_EQ(imageCardRows(ProductLine::Gaming)[3].scale, 20);
    EXPECT_EQ(imageCardRows(ProductLine::Portable)[5].bottomPadding, 200);

    // "R", "G" and "B" occur twice, at 4 to 6 for the gains and at 8 to 10 under "Offset:", so a
    // label alone does not identify a row.
    const V common{"Saturation", "Hue", "Gamma", "Color Temp.",  "R",      "G",         "B", "Offset:",
                   "R",          "G",   "B",     "Black Level:", "Signal", "Blacklight"};
    V velmor{"Brightness", "Contrast", "Saturation", "Hue", "Gamma", "Color Temp.", "Gain:"};
    // Velmor lists the first four common rows itself, after "Brightness" and "Contrast", and puts
    // "Gain:" before the first "R". Skipping those four avoids duplicates: 7 own rows plus the
    // remaining 10 of 14 make 17.
    velmor.insert(velmor.end(), common.begin() + 4, common.end());
    EXPECT_EQ(labels(colorCardRows(ProductLine::Velmor)), velmor);
    for (const auto line : {ProductLine::Gaming, ProductLine::MainStream, ProductLine::Portable,
                            ProductLine::LightBar, ProductLine::NONE}) {
        EXPECT_EQ(labels(colorCardRows(line)), common);
    }
    // Row 12 is "Signal", counted from zero in the common list.
    EXPECT_EQ(colorCardRows(ProductLine::Gaming)[12].scale, 10);
}

// A heading has no setting of its own; it shows when a row beneath it does. The card gets no
// monitor, so the settings alone decide what is visible.
TEST_F(PicturePageTest, HeadingsFollowVisibility) {
    PictureCardView card(services(nullptr, ProductLine::Velmor), PictureCardView::Card::color, 27);
    // The plan and the row widgets run in parallel, so an index found by label in one is valid in
    // the other. isHidden() reads the widget's own flag, which works on a card that was never
    // shown. A label missing from the plan also gives false; the later EXPECT_TRUE checks rule
    // that out.
    const auto heading = [&](const std::string& label) {
        for (std::size_t i = 0; i < card.plan().size(); ++i) {
            if (card.plan()[i].label == label) {
                return !card.rows()[i]->isHidden();
            }
        }
        return false;
    };
    EXPECT_FALSE(heading("Gain:"));
    EXPECT_FALSE(heading("Offset:"));
    EXPECT_FALSE(heading("Black Level:"));
    // One visible row per group is enough, and it need not be the first: green for the gain, blue
    // for the offset.
    modify(settings.gainG, [](SettingValue& v) { v.isVisible = true; });
    modify(settings.offsetB, [](SettingValue& v) { v.isVisible = true; });
    modify(settings.backlight, [](SettingValue& v) { v.isVisible = true; });
    EXPECT_TRUE(heading("Gain:"));
    EXPECT_TRUE(heading("Offset:"));
    EXPECT_TRUE(heading("Black Level:"));
    saveArtifact(render(card), "card-color-velmor");
}

TEST(ColorTempTest, TablesAndTheVelmorFilter) {
    EXPECT_EQ(dropdownTable(DropdownType::colorTemp, ProductLine::Portable).size(), 4u);
    EXPECT_EQ(dropdownTable(DropdownType::colorTemp, ProductLine::LightBar).size(), 4u);
    EXPECT_EQ(dropdownTable(DropdownType::colorTemp, ProductLine::Gaming).size(), 8u);
    // The filter always starts from this full Velmor list. The calls below vary the code, the
    // model name and the last flag one after another to show what each contributes.
    const auto stored = makeOptions(dropdownTable(DropdownType::colorTemp, ProductLine::Velmor));
    const auto titles = [](const std::vector<DropdownNewOption>& options) {
        std::vector<std::string> t;
        for (const auto& o : options) {
            t.push_back(o.title());
        }
        return t;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x01FF, "KR32U", false)),
              (V{"5000K", "5500K", "6500K", "9300K"}));
    // The model name is compared with regard to case: with the same code, "KR32UV" is offered two
    // temperatures and "KR32Uv" four.
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x0BFF, "KR32UV", false)), (V{"6500K", "9300K"}));
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x0BFF, "KR32Uv", false)).size(), 4u);
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x0AFF, "KR32U", false)), (V{"6500K", "P3-Theater"}));
    // The flag only adds here: the same two options stay and "M Model" follows them.
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x0AFF, "KR32U", true)),
              (V{"6500K", "P3-Theater", "M Model"}));
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x05FF, "KR32U", false)).size(), 6u);
    EXPECT_EQ(titles(velmorOfferedOptions(stored, 0x7700, "KR32U", false)).size(), 6u);

    // A pick in the offered list clears every stored option that is not offered.
    auto all = stored;
    all[0].setIsSelected(true);
    auto offered = velmorOfferedOptions(all, 0x0AFF, "KR32U", false);
    // For this code the offered list is "6500K" and "P3-Theater". Its first entry is index 2 of
    // the stored list, so the write-back has to match options by identity and not by position;
    // otherwise all[0] would stay selected.
    offered[0].setIsSelected(true);
    velmorWriteBack(all, offered);
    EXPECT_FALSE(all[0].isSelected());
    EXPECT_TRUE(all[2].isSelected());
}

// Only a user's pick writes: the follower selecting the value of a load writes nothing, the first
// pick is not swallowed.
TEST_F(PicturePageTest, GammaPickWritesOnceAndALoadWritesNothing) {
    SimulatedDisplay display("KR32U", "A", {{0x72, {20480, 0xFFFF}}});
    auto gamma = card(DropdownType::gamma, ProductLine::Velmor, display.device);
    // Must come before the setting changes, so that the controller is following when the value of
    // the load arrives.
    gamma->appear();
    modify(settings.gamma, [](SettingValue& v) { v.curValue = 35840; });
    EXPECT_EQ(settings.gammaTitle.get().curTitle, "2.4");
    EXPECT_EQ(settings.gammaTitle.get().lastTitle, "2.4");
    // Without this drain the next check would pass even if a write were still waiting in the
    // queue.
    drain();
    EXPECT_TRUE(display.writesOf(0x72).empty());
    pick(*gamma, "2.2");
    drain();
    // Comparing the whole list checks the count as well as the value: one write of 30720 for
    // "2.2", with nothing left from the load of 35840.
    EXPECT_EQ(display.writesOf(0x72), (std::vector<std::uint16_t>{30720}));
    // A value matching no option changes nothing but the last title.
    modify(settings.gamma, [](SettingValue& v) { v.curValue = 30000; });
    EXPECT_EQ(settings.gammaTitle.get().curTitle, "2.4");
}

TEST_F(PicturePageTest, RotationPicksReachTheHost) {
    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    display.device->deviceInformation()["DisplayId"] = "2";
    OrientationPollingService poller(mainQueue, clock);
    auto rotation = card(DropdownType::autoRotation, ProductLine::Velmor, display.device, &poller);
    // Set before appear(), so the title "180" shows that appearing adopts the value already there
    // and does not wait for the next change.
    modify(settings.inputAutoRotation, [](SettingValue& v) { v.curValue = 3; });
    rotation->appear();
    EXPECT_EQ(settings.inputAutoRotationTitle.get().curTitle, "180");
    EXPECT_FALSE(poller.hasTask());
    pick(*rotation, "90");
    EXPECT_EQ(settings.inputAutoRotation.get().curValue, 2);
    pick(*rotation, "0");
    // Each entry is a display number and an angle, with the number taken from the text "2" in
    // DisplayId. Loading 180 above left no entry, so only the two picks asked the host to turn
    // anything.
    EXPECT_EQ(host->rotationRequests(), (std::vector<std::pair<std::uint32_t, int>>{{2, 90}, {2, 0}}));
    EXPECT_EQ(host->chosenRotationRequests(), host->rotationRequests()) << "fixed angles are the user's own";
    pick(*rotation, "Auto");
    EXPECT_EQ(settings.inputAutoRotation.get().curValue, 0);
    EXPECT_TRUE(poller.hasTask());
    poller.stop();
    // A DisplayId that is not a number gives the host no display to turn. The count stays at 2,
    // which also shows that picking "Auto" sent no fixed angle.
    display.device->deviceInformation()["DisplayId"] = "abc";
    pick(*rotation, "270");
    EXPECT_EQ(host->rotationRequests().size(), 2u);
}

// An angle picked while Auto was chosen that the desktop undoes or refuses: the control shows Auto
// again and follows the monitor's sensor; undone after another angle, it shows what the desktop kept.
TEST_F(PicturePageTest, AnUndoneRotationShowsTheUsersLastChoice) {
    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    display.device->deviceInformation()["DisplayId"] = "2";
    OrientationPollingService poller(mainQueue, clock);
    auto rotation = card(DropdownType::autoRotation, ProductLine::Velmor, display.device, &poller);
    // The answer names 90 degrees every time, so each call has to follow a pick of "90".
    const auto undo = [this](const char* outcome, const char* inForce) {
        lumora::platform::applicationNotificationCenter().post(
            lumora::platform::kDisplayRotationOutcomeNotification,
            {{lumora::platform::kDisplayIdKey, "2"},
             {lumora::platform::kDegreesKey, "90"},
             {lumora::platform::kRotationOutcomeKey, outcome},
             {lumora::platform::kRotationReasonKey, "the desktop put the previous rotation back"},
             {lumora::platform::kRotationInForceKey, inForce}});
        drain();
        if (auto* main =
                dynamic_cast<lumora::platform::ManualQueue*>(lumora::platform::mainQueuePtr().get())) {
            main->runUntilIdle();
        }
    };
    for (const char* outcome : {"reverted", "refused"}) {
        SCOPED_TRACE(outcome);
        // Each pass picks "Auto" again so that it is the choice made just before "90", and the
        // poller must be running first for its stop and restart to mean anything.
        pick(*rotation, "Auto");
        ASSERT_TRUE(poller.hasTask());
        pick(*rotation, "90");
        EXPECT_FALSE(poller.hasTask());
        // The desktop reports 0 degrees, but the user's previous choice was "Auto", and that wins.
        // A setting of 0 means "Auto" and not an angle of 0, which is why the title is checked
        // too.
        undo(outcome, "0");
        EXPECT_EQ(settings.inputAutoRotation.get().curValue, 0);
        EXPECT_EQ(settings.inputAutoRotationTitle.get().curTitle, "Auto");
        EXPECT_TRUE(poller.hasTask()) << "Auto follows the monitor again";
    }
    // Now the choice before "90" is a fixed angle, so the undo must bring back 180 and leave the
    // poller stopped.
    pick(*rotation, "180");
    pick(*rotation, "90");
    undo("reverted", "180");
    EXPECT_EQ(settings.inputAutoRotationTitle.get().curTitle, "180") << "what the desktop kept";
    EXPECT_FALSE(poller.hasTask());
    poller.stop();
}

// Picking "User" writes the preset and reads the gains back; a gain is unlocked only if its read
// succeeded. With no monitor nothing can be read, so nothing unlocks.
TEST_F(PicturePageTest, UserColorTemperatureEnablesOnlyTheGainsThatWereRead) {
    auto none = card(DropdownType::colorTemp, ProductLine::MainStream, nullptr);
    pick(*none, "User");
    drain();
    EXPECT_FALSE(settings.gainR.get().isEnable);
    EXPECT_FALSE(settings.gainB.get().isEnable);

    // There is no entry for 0x1A, the code that supplies the blue gain of 60 in the late-read test
    // below. Red and green unlock, blue stays locked.
    SimulatedDisplay display("JN27", "A", {{0x14, {6, 11}}, {0x16, {40, 100}}, {0x18, {50, 100}}});
    auto user = card(DropdownType::colorTemp, ProductLine::MainStream, display.device);
    pick(*user, "User");
    drain();
    EXPECT_EQ(display.writesOf(0x14), (std::vector<std::uint16_t>{11}));
    EXPECT_TRUE(settings.gainR.get().isEnable);
    EXPECT_EQ(settings.gainR.get().curValue, 40);
    EXPECT_TRUE(settings.gainG.get().isEnable);
    EXPECT_FALSE(settings.gainB.get().isEnable);  // the monitor gave no blue gain
    // Leaving "User" locks the gains again, even those that had been read.
    pick(*user, "Warm");
    drain();
    EXPECT_FALSE(settings.gainR.get().isEnable);
}

// A pick reaches the monitor even when the page goes before the monitor queue gets to it.
TEST_F(PicturePageTest, PageGoneADropdownPickStillReachesTheMonitor) {
    SimulatedDisplay display("KR32U", "A", {{0x72, {20480, 0xFFFF}}, {0xE4, {0, 4}}});
    for (const auto& [type, code, title, value] : {std::tuple{DropdownType::gamma, 0x72, "2.2", 30720},
                                                   std::tuple{DropdownType::inputRange, 0xE4, "Full", 1}}) {
        auto dropdown = card(type, ProductLine::Velmor, display.device);
        pick(*dropdown, title);
        // The controller is destroyed while its write is still queued, so the queued work must not
        // depend on it. Draining before the reset would no longer test this.
        dropdown.reset();
        drain();
        EXPECT_EQ(display.writesOf(static_cast<std::uint8_t>(code)),
                  (std::vector<std::uint16_t>{static_cast<std::uint16_t>(value)}))
            << title;
    }
}

// Gains read for "User" only unlock while "User" is still the choice.
TEST_F(PicturePageTest, ALateGainReadAfterAnotherPickLeavesTheGainsLocked) {
    SimulatedDisplay display("JN27", "A",
                             {{0x14, {6, 11}}, {0x16, {40, 100}}, {0x18, {50, 100}}, {0x1A, {60, 100}}});
    auto colorTemp = card(DropdownType::colorTemp, ProductLine::MainStream, display.device);
    // Both picks are made before the drain, so by the time the gains for "User" are read the
    // choice is already "Warm". Both preset writes still go out in the order picked, 11 and then
    // 5, but the late result is dropped.
    pick(*colorTemp, "User");
    pick(*colorTemp, "Warm");
    drain();
    EXPECT_EQ(display.writesOf(0x14), (std::vector<std::uint16_t>{11, 5}));
    EXPECT_FALSE(settings.gainR.get().isEnable);
    EXPECT_FALSE(settings.gainG.get().isEnable);
    EXPECT_FALSE(settings.gainB.get().isEnable);
    // Picked again: the newest read unlocks them.
    pick(*colorTemp, "User");
    drain();
    EXPECT_TRUE(settings.gainB.get().isEnable);
    EXPECT_EQ(settings.gainB.get().curValue, 60);
}

// Runs the page once per model, because title and row label depend on the model's product line
// while the popup for a restricted monitor must appear on all four.
TEST_F(PicturePageTest, TitlesAndLabelsPerLineAndTheRestrictedPopup) {
    const struct {
        const char* name;
        const char* title;
        const char* label;
    } cases[] = {{"NH27", "Tavrin", "Mode settings"},
                 {"JN27", "Lustrel", "Standard mode settings"},
                 {"QK16", "Lustrel", "Standard mode settings"},
                 {"KR32U", "Preset", ""}};
    for (const auto& c : cases) {
        SimulatedDisplay display(c.name, "A", {{0xEF, {0, 0xFF}}});
        TavrinPage page(theme, context, work, display.device, nullptr, nullptr, host, clock);
        EXPECT_EQ(page.title().toStdString(), c.title);
        EXPECT_EQ(page.modeRowLabel().toStdString(), c.label);
        page.resize(1100, 760);
        page.show();
        drain();
        // VCP 0xEF of 0 is never the maker's: the popup, and no other traffic.
        EXPECT_TRUE(page.controller().showPopup.get());
        EXPECT_TRUE(display.monitor->vcpWrites().empty());
        EXPECT_FALSE(page.resetButton()->isEnabled());
        EXPECT_NE(page.findChild<lumora::sdk::PopupEULAView*>(), nullptr);
    }
}

// A second monitor of the model shows the colour-sync row beside "Select Mode": nothing below moves.
TEST_F(PicturePageTest, TheColourSyncRowMovesNothingWhenItShows) {
    SimulatedDisplay first("NK27QG", "A", {{0xEF, {0, 0xFF}}});
    SimulatedDisplay second("NK27QG", "B", {{0xEF, {0, 0xFF}}});
    // Only the first monitor is announced at this point. The later call adds the second without
    // repeating the first, and the row appears once both are known.
    context->deviceManager().notifiedDeviceChanged({first.device}, {});
    TavrinPage page(theme, context, work, first.device, nullptr, nullptr, host, clock);
    page.resize(1100, 760);
    // Applies the layout at once, without an event loop, so that y() below gives a settled
    // position. The same is needed after the row appears.
    page.layout()->activate();
    ASSERT_TRUE(page.colorSyncRow()->isHidden());
    const int stripAt = page.strip()->y();
    context->deviceManager().notifiedDeviceChanged({second.device}, {});
    page.layout()->activate();
    ASSERT_FALSE(page.colorSyncRow()->isHidden());
    EXPECT_EQ(page.strip()->y(), stripAt);
}

TEST_F(PicturePageTest, ASerialChangeRebuildsThePageAndItLoadsAgain) {
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    SimulatedDisplay first("JN27", "A", {{0xEF, {0, 0xFF}}});
    SimulatedDisplay second("JN27", "B", {{0xEF, {0, 0xFF}}});
    ContentView view(theme, context, work, first.device, 0, nullptr, logger, host, clock);
    view.show();
    drain();
    // A QPointer turns null when its object is destroyed, so it can be tested after the rebuild,
    // when a raw pointer would dangle.
    QPointer<TavrinPage> before(view.page());
    // One load reports busy and then idle. The four entries at the end therefore mean exactly two
    // loads, one per serial.
    EXPECT_EQ(host->busyViews(), (std::vector<bool>{true, false}));
    // A different object with the same model and serial. The page must survive it, which shows
    // that the view compares what the device is and not its pointer.
    auto same = std::make_shared<lumora::sdk::LumoraDevice>("JN27", "A", "JN27", nullptr);
    view.setDevice(same);
    EXPECT_EQ(view.page(), before.data());
    view.setDevice(second.device);
    // Checked before the queues are drained: the old page has to be gone by the time setDevice()
    // returns.
    EXPECT_TRUE(before.isNull());  // the old page is gone
    EXPECT_TRUE(logger->contains("[Pellora] Device changed, re-initializing."));
    EXPECT_TRUE(logger->contains("[Pellora] ContentView onChange, SN: Optional(\"B\")"));
    drain();
    EXPECT_EQ(host->busyViews(), (std::vector<bool>{true, false, true, false}));
}

// The plug-in file as the host loads it: createPlugin, the builder, a feature and its page.
TEST(PelloraLibraryTest, TheHostLoadsThePluginAndGetsAPage) {
    // RTLD_NOW resolves the library's symbols while loading, so a missing one fails here, with
    // dlerror() giving the reason, and not later in the middle of a call.
    void* library = dlopen(PELLORA_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = lumora::sdk::PluginBuilder* (*)();
    // dlsym finds the function by its plain name and the cast is unchecked, so the Create alias
    // has to match the exported signature exactly.
    auto create = reinterpret_cast<Create>(dlsym(library, "createPlugin"));
    ASSERT_NE(create, nullptr);
    std::unique_ptr<lumora::sdk::PluginBuilder> builder(create());
    auto host = std::make_shared<RecordingMainAppService>();
    auto plugin = builder->buildFunctionPlugin(nullptr, nullptr, host, nullptr);
    ASSERT_NE(plugin, nullptr);
    // The builder offers a function plug-in only; for a device finder it answers null.
    EXPECT_EQ(builder->buildDeviceFinderPlugin(nullptr, nullptr, host), nullptr);
    auto monitor = std::make_shared<lumora::sdk::LumoraDevice>("JN27", "S", "JN27Q", nullptr);
    const auto features = plugin->getFeatures(monitor);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].featureName, "Lustrel");
    // A model the plug-in does not serve gets an empty feature list.
    EXPECT_TRUE(
        plugin->getFeatures(std::make_shared<lumora::sdk::LumoraDevice>("K7", "S", "K7", nullptr)).empty());
    lumora::platform::MemoryUserDefaults defaults;
    lumora::sdk::ThemeEnvironment theme(defaults);
    // The caller owns the returned widget. It is declared after the theme and the defaults, so it
    // is destroyed before them.
    std::unique_ptr<QWidget> page(plugin->getFeatureContent(monitor, 0, theme));
    EXPECT_NE(page, nullptr);
    // The library stays loaded: objects of it may still run.
}
