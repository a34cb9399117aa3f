#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "lumora/monitor/silicon_ddc.h"
#include "lumora/testing/recording_main_app_service.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "model/picture_page_controller.h"
#include "pages/card_rows.h"
#include "pages/custom_text.h"
#include "pages/dropdown_cards.h"
#include "pages/picture_cards.h"
#include "pages/picture_page_view.h"
#include "pages/preset_mode_button.h"
#include "pages/preset_select_mode_view.h"
#include "pages/slider_views.h"
#include "pages/sub_mode_row_view.h"
#include "pages_test_support.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedMonitorDefinition;
using lumora::sdk::DeviceStatus;
using lumora::sdk::ProductLine;
using lumora::testing::RecordingMainAppService;

namespace {

// Whole pages over the shipped simulated monitors, which pass the support check: the load, the
// strip, the cards and the buttons as a user meets them.
class SupportedPageTest : public PageTest {
protected:
    ~SupportedPageTest() override { DeviceStatus::Series.store(ProductLine::NONE); }

    static SimulatedMonitorDefinition shippedDefinition(const std::string& relative) {
        std::string error;
        auto definition =
            SimulatedMonitorDefinition::fromFile(std::filesystem::path(PELLORA_RESOURCES_DIR).parent_path() /
                                                     "LumoraCenter" / "SimulatedMonitors" / relative,
                                                 &error);
        EXPECT_TRUE(definition) << error;
        return definition.value_or(SimulatedMonitorDefinition{});
    }

    // The page of a monitor, shown and loaded.
    TavrinPage& open(const SimulatedMonitorDefinition& definition) {
        host->setDataFolder(dataFolder.path().string());
        monitor = std::make_shared<SimulatedMonitor>(definition);
        device = std::make_shared<lumora::sdk::LumoraDevice>(
            definition.name, "SN1", definition.name, std::make_shared<lumora::sdk::ChannelCell>(monitor));
        page =
            std::make_unique<TavrinPage>(theme, context, work, device, shippedBundle(), nullptr, host, clock);
        page->resize(1100, 760);
        page->show();
        drain();
        EXPECT_TRUE(page->controller().isLoaded.get());
        EXPECT_FALSE(page->controller().showPopup.get());
        return *page;
    }

    // The track of the colour card's slider bound to `setting`.
    SliderTrackWidget* colorTrack(CardRowPlan::Setting setting) const {
        const auto& plan = page->colorCard()->plan();
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].setting == setting) {
                auto* row = dynamic_cast<CardSliderItemView*>(page->colorCard()->rows()[i]);
                return row ? row->track() : nullptr;
            }
        }
        return nullptr;
    }

    // The preset of the strip's selected tile as the tiles show it; none when no tile is selected.
    std::optional<std::uint32_t> shownSelection() const {
        std::optional<std::uint32_t> shown;
        const auto& tiles = page->strip()->tiles();
        const auto& models = page->strip()->visibleModels();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i]->isClicked()) {
                EXPECT_FALSE(shown) << "two tiles selected";
                shown = models[page->strip()->state().startIndex() + i].vcpCode;
            }
        }
        return shown;
    }

    TemporaryFolder dataFolder;
    std::shared_ptr<RecordingMainAppService> host = std::make_shared<RecordingMainAppService>();
    std::shared_ptr<SimulatedMonitor> monitor;
    lumora::sdk::LumoraDevicePtr device;
    std::unique_ptr<TavrinPage> page;
};

// The preset's row of the line's mode table enables the gains; the colour-temperature dropdown's
// own rule (gains only for "User") acts only when the colour temperature itself changes.
TEST_F(SupportedPageTest, AfterALoadTheGainsFollowThePresetsRow) {
    const struct {
        const char* definition;
        ProductLine line;
    } cases[] = {{"more/NH27Q.json", ProductLine::Gaming}, {"more/QK16F.json", ProductLine::Portable}};
    for (const auto& c : cases) {
        for (const auto* look : kLooks) {
            SCOPED_TRACE(std::string(c.definition) + " " + lookName(*look));
            selectLook(*look);
            open(shippedDefinition(c.definition));
            EXPECT_EQ(page->controller().deviceSeries(), c.line);
            const auto& settings = page->controller().settings();
            EXPECT_NE(settings.colorTemp.get().curValue, 11);  // not the "User" colour temperature
            for (const auto gain : {&TavoUIModeControlSettings::gainR, &TavoUIModeControlSettings::gainG,
                                    &TavoUIModeControlSettings::gainB}) {
                EXPECT_TRUE((settings.*gain).get().isEnable);
                const auto* track = colorTrack(gain);
                ASSERT_NE(track, nullptr);
                EXPECT_TRUE(track->isEnabled());
            }
            EXPECT_EQ(host->busyViews(), (std::vector<bool>{true, false}));
            page.reset();
            host = std::make_shared<RecordingMainAppService>();
        }
    }
}

// Reset re-reads the monitor, which may come back in another preset: its tile is the selected one.
TEST_F(SupportedPageTest, AfterResetTheReportedPresetsTileIsSelected) {
    open(shippedDefinition("more/NH27Q.json"));
    EXPECT_EQ(shownSelection(), 6u);
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    monitor->setVcp(0xDC, {3, 10});  // the factory preset the reset brings back
    drain();
    EXPECT_FALSE(monitor->vcpWrites().empty());
    EXPECT_EQ(page->controller().settings().presetMode.get().curValue, 3);
    EXPECT_EQ(shownSelection(), 3u);
}

// A P3 sub-mode button switches the professional line's preset: the strip follows each re-read.
TEST_F(SupportedPageTest, AfterASubModePressTheReportedPresetsTileIsSelected) {
    auto definition = shippedDefinition("KR32U.json");
    definition.capabilities = "(prot(monitor)type(LCD)model(KR32U)vcp(10 12 14(04 05 08) E3(00 01 0A 1F)))";
    definition.vcp[0xE3] = {0x01FF, 0xFFFF};  // standard
    open(definition);
    EXPECT_EQ(shownSelection(), 0x01u);
    const auto choose = [&](std::uint32_t preset) {
        const auto& models = page->strip()->visibleModels();
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (models[i].vcpCode == preset) {
                QTest::mouseClick(page->strip()->tiles()[i - page->strip()->state().startIndex()],
                                  Qt::LeftButton);
            }
        }
        drain();
    };
    choose(0x0A);  // DCI-P3: the P3 row appears
    ASSERT_EQ(shownSelection(), 0x0Au);
    ASSERT_TRUE(page->p3Row()->isVisible());
    QTest::mouseClick(page->p3Row()->buttons()[1], Qt::LeftButton);  // Display-P3, no tile of its own
    drain();
    EXPECT_EQ(page->controller().settings().presetMode.get().curValue, 0x1FFF);
    EXPECT_EQ(shownSelection(), std::nullopt);
    QTest::mouseClick(page->p3Row()->buttons()[0], Qt::LeftButton);  // back to DCI-P3
    drain();
    EXPECT_EQ(page->controller().settings().presetMode.get().curValue, 0x0AFF);
    EXPECT_EQ(shownSelection(), 0x0Au);
}

// A monitor that stops answering during a preset change: the change ends after its unanswered write,
// the overlay goes, and the page says the monitor did not answer. Pictures of the page in each look.
TEST_F(SupportedPageTest, ASilentMonitorsFailedChangeEndsAtOnceAndThePageSaysSo) {
    for (const auto* look : kLooks) {
        SCOPED_TRACE(lookName(*look));
        selectLook(*look);
        open(shippedDefinition("more/NH27Q.json"));
        EXPECT_TRUE(page->noAnswerMessage()->isHidden());
        const auto before = clock.sleptTotal();
        monitor->setSilent(true);
        // A tile of another preset than the monitor's.
        const auto& tiles = page->strip()->tiles();
        const auto other =
            std::find_if(tiles.begin(), tiles.end(), [](auto* tile) { return !tile->isClicked(); });
        ASSERT_NE(other, tiles.end());
        const auto index = static_cast<std::size_t>(other - tiles.begin());
        QTest::mouseClick(tiles[index], Qt::LeftButton);
        drain();
        EXPECT_LE(clock.sleptTotal() - before, std::chrono::seconds(20))
            << "one unanswered write, no re-read";
        EXPECT_EQ(host->busyViews(), (std::vector<bool>{true, false, true, false}));
        EXPECT_FALSE(page->noAnswerMessage()->isHidden());
        EXPECT_EQ(static_cast<CustomText*>(page->noAnswerMessage())->text().toStdString(),
                  TavrinPage::kNoAnswerMessage);
        EXPECT_EQ(shownSelection(), 6u) << "the preset the monitor last reported";

        QApplication::processEvents();
        QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(lumora::sdk::kProbeColor);
        {
            QPainter ground(&image);
            ground.fillRect(image.rect(),
                            lumora::sdk::toQColor(theme.themedColor(lumora::sdk::ColorAsset::appBackground)));
        }
        page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect message(page->noAnswerMessage()->mapTo(page.get(), QPoint(0, 0)),
                            page->noAnswerMessage()->size());
        const QImage text = image.copy(message);
        EXPECT_NE(text, QImage(text.size(), text.format())) << "the message is painted";
        saveArtifact(image, "no-answer-after-change-" + lookName(*look));

        // The monitor answers again: the next change clears the message.
        monitor->setSilent(false);
        QTest::mouseClick(page->strip()->tiles()[index], Qt::LeftButton);
        drain();
        EXPECT_TRUE(page->noAnswerMessage()->isHidden());
        page.reset();
        host = std::make_shared<RecordingMainAppService>();
    }
}

// A monitor that stops answering while its page is open (every transfer refused) costs one exchange of
// the transport's retries: after it, each request ends at its first refused write, the page retries
// nothing the transport retried, and Reset, Compare and the sliders wait with the page's message until
// the monitor answers again. Prints the transfers and the page's holds.
TEST_F(SupportedPageTest, AMonitorThatStopsAnsweringCostsOneExchangeThenOneWriteARequest) {
    open(shippedDefinition("more/NH27Q.json"));
    const auto controlsEnabled = [this] {
        // Some slider takes the pointer (a row of the shown mode); none does while the monitor is silent.
        bool sliders = false;
        for (auto* child : page->findChildren<QWidget*>()) {
            if (auto* slider = dynamic_cast<CardSliderItemView*>(child)) {
                sliders = sliders || (slider->isEnabled() && slider->track() && slider->track()->isEnabled());
            }
        }
        return std::vector<bool>{page->resetButton()->isEnabled(), page->compareButton()->isEnabled(), sliders};
    };
    ASSERT_EQ(controlsEnabled(), (std::vector<bool>{true, true, true}));
    monitor->setSilent(true);
    const auto& tiles = page->strip()->tiles();
    const auto other = std::find_if(tiles.begin(), tiles.end(), [](auto* tile) { return !tile->isClicked(); });
    ASSERT_NE(other, tiles.end());
    const auto index = static_cast<std::size_t>(other - tiles.begin());
    // One exchange: 10 cycles of 10 refused writes, 50 ms after each; the reads after them are refused
    // too. The page's own attempts and its re-read add nothing.
    const auto click = [&](const char* what) {
        const auto writes = monitor->statistics().writes;
        const auto slept = clock.sleptTotal();
        QTest::mouseClick(page->strip()->tiles()[index], Qt::LeftButton);
        drain();
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(clock.sleptTotal() - slept);
        std::printf("a monitor that stopped answering, %s: %lld writes, the page held %lld ms\n", what,
                    static_cast<long long>(monitor->statistics().writes - writes),
                    static_cast<long long>(held.count()));
        return std::pair{monitor->statistics().writes - writes, held};
    };
    const auto [firstWrites, firstHold] = click("first preset click");
    EXPECT_EQ(firstWrites, lumora::sdk::SiliconDDC::kCycles * lumora::sdk::SiliconDDC::kWritesPerCycle);
    EXPECT_LE(firstHold, std::chrono::milliseconds(5500)) << "one exchange";
    EXPECT_FALSE(page->noAnswerMessage()->isHidden());
    EXPECT_EQ(controlsEnabled(), (std::vector<bool>{false, false, false})) << "Reset, Compare, sliders";
    const auto [laterWrites, laterHold] = click("next preset click");
    EXPECT_EQ(laterWrites, 1) << "the first refused write ends it";
    EXPECT_EQ(laterHold, std::chrono::milliseconds(0));
    EXPECT_EQ(controlsEnabled(), (std::vector<bool>{false, false, false}));

    // It answers again: the next request finds it, and the page takes its controls back.
    monitor->setSilent(false);
    click("click once it answers again");
    EXPECT_TRUE(page->noAnswerMessage()->isHidden());
    EXPECT_EQ(controlsEnabled(), (std::vector<bool>{true, true, true}));
    const auto [againWrites, againHold] = click("a click after that");
    (void)againHold;
    EXPECT_GE(againWrites, 1);

    // One code left unanswered by a monitor that takes writes is no silence: the page says so and keeps
    // its controls.
    monitor->setSilentCode(0x10, true);
    click("a click whose re-read finds brightness unanswered");
    EXPECT_FALSE(page->noAnswerMessage()->isHidden());
    EXPECT_EQ(controlsEnabled(), (std::vector<bool>{true, true, true}));
}

// A preset click on the professional monitor re-reads only what its capability string lists: a code
// it does not list would only go unanswered.
TEST_F(SupportedPageTest, APresetClickAsksNoCodeTheMonitorDoesNotList) {
    open(shippedDefinition("KR32U.json"));
    const auto listed = page->controller().settings().listedCodes;
    ASSERT_TRUE(listed);
    monitor->resetStatistics();
    const auto& tiles = page->strip()->tiles();
    const auto other =
        std::find_if(tiles.begin(), tiles.end(), [](auto* tile) { return !tile->isClicked(); });
    ASSERT_NE(other, tiles.end());
    QTest::mouseClick(*other, Qt::LeftButton);
    drain();
    const auto gets = monitor->statistics().vcpGetsByCode;
    EXPECT_FALSE(gets.empty());
    for (const auto& [code, count] : gets) {
        EXPECT_TRUE(listed->contains(code)) << "asked for unlisted 0x" << std::hex << int(code);
        EXPECT_EQ(count, 1) << std::hex << int(code);
    }
}

// Two monitors of one model, the second silent on its picture mode: its page selects no tile, however
// the first page's reading left the process-wide value.
TEST_F(SupportedPageTest, APageWhoseModeWasNotReadSelectsNoTile) {
    const auto definition = shippedDefinition("more/NH27Q.json");
    open(definition);
    const auto first = shownSelection();
    ASSERT_TRUE(first);
    auto firstPage = std::move(page);
    auto second = definition;
    second.faults.silentCodes.insert(0xDC);
    open(second);
    EXPECT_EQ(static_cast<std::uint32_t>(context->currentPresetValue()), *first) << "the first page's value";
    EXPECT_FALSE(page->controller().settings().presetModeWasRead.get());
    EXPECT_EQ(shownSelection(), std::nullopt);
    EXPECT_FALSE(page->noAnswerMessage()->isHidden());
    EXPECT_EQ(static_cast<CustomText*>(page->noAnswerMessage())->text().toStdString(),
              TavrinPage::kStoppedAnsweringMessage);
}

// A window that walks its controls in drawing order, as the application's window does.
class TabWindow : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override { return lumora::sdk::focusNextInDrawingOrder(*this, next); }
};

// Presses Tab from the window itself until `control` has the focus; false when Tab never gets there.
bool tabTo(QWidget& window, QWidget& control) {
    window.setFocus();
    for (int i = 0; i < 120 && QApplication::focusWidget() != &control; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == &control;
}

// What a control's use left: the last value written to each code and where the strip stands.
std::string outcome(const SimulatedMonitor& monitor, std::size_t writesBefore, const TavrinPage& page,
                    bool everyWrite) {
    std::map<int, int> last;
    std::ostringstream text;
    text << "strip at " << page.strip()->state().startIndex();
    const auto writes = monitor.vcpWrites();
    for (std::size_t i = writesBefore; i < writes.size(); ++i) {
        last[writes[i].first] = writes[i].second;
        if (everyWrite) text << " " << int(writes[i].first) << ":" << writes[i].second;
    }
    for (const auto& [code, value] : last) text << " " << code << "=" << value;
    return text.str();
}

CardDropdownView* gammaCard(const TavrinPage& page) {
    for (QWidget* row : page.colorCard()->rows()) {
        auto* card = dynamic_cast<CardDropdownView*>(row);
        if (card && card->controller().type() == DropdownType::gamma) return card;
    }
    return nullptr;
}

// The page's own controls from the keyboard, in each look: Tab reaches each, the ring shows around it
// (and only while the keyboard moved the focus), assistive technology gets its role and name, and its
// keys write to the monitor (and move the strip) as the pointer does.
TEST_F(SupportedPageTest, EachControlOfThePageActsByKeysAsByThePointer) {
    using Control = std::function<QWidget*(TavrinPage&)>;
    using Act = std::function<void(TavrinPage&, QWidget&)>;
    struct Case {
        const char* name;
        QAccessible::Role role;
        const char* accessibleName;
        Control control;
        Act keys;
        Act pointer;
        bool everyWrite = false;  // the writes themselves count, not only the last of each code
    };
    const auto brightness = [this](TavrinPage&) -> QWidget* {
        return colorTrack(&TavoUIModeControlSettings::brightness);
    };
    const std::vector<Case> cases = {
        {"slider", QAccessible::Slider, "Brightness", brightness,
         [](TavrinPage&, QWidget& control) { QTest::keyClick(&control, Qt::Key_Right); },
         [](TavrinPage&, QWidget& control) {
             // On the bar beside the knob: the knob goes there as the press drags it.
             auto& track = static_cast<SliderTrackWidget&>(control);
             const double next = track.model().value() + 1;
             const QPoint at(static_cast<int>(std::lround(track.barLeft() + track.model().position(next))),
                             track.height() / 2);
             QTest::mousePress(&track, Qt::LeftButton, {}, at);
             QTest::mouseRelease(&track, Qt::LeftButton, {}, at);
         }},
        {"dropdown", QAccessible::ComboBox, "Gamma",
         [](TavrinPage& p) -> QWidget* { return gammaCard(p)->dropdown()->head(); },
         [](TavrinPage&, QWidget& control) {
             QTest::keyClick(&control, Qt::Key_Space);
             QTest::keyClick(&control, Qt::Key_Down);
             QTest::keyClick(&control, Qt::Key_Return);
         },
         [](TavrinPage& p, QWidget& control) {
             QTest::mouseClick(&control, Qt::LeftButton);
             auto* dropdown = gammaCard(p)->dropdown();
             std::size_t chosen = 0;
             for (std::size_t i = 0; i < dropdown->rows().size(); ++i) {
                 if (dropdown->model().rowIsSelected(i)) chosen = i;
             }
             QTest::mouseClick(dropdown->rows().at(chosen + 1), Qt::LeftButton);
         }},
        {"tile", QAccessible::Button, "sRGB",
         [](TavrinPage& p) -> QWidget* { return p.strip()->tiles().at(1); },
         [](TavrinPage&, QWidget& control) { QTest::keyClick(&control, Qt::Key_Space); },
         [](TavrinPage&, QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }},
        {"arrow", QAccessible::Button, "Next presets",
         [](TavrinPage& p) -> QWidget* { return p.strip()->rightArrow(); },
         [](TavrinPage&, QWidget& control) { QTest::keyClick(&control, Qt::Key_Space); },
         [](TavrinPage&, QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }},
        // Held, it shows the values from before the last change, and puts the new ones back after.
        {"compare", QAccessible::Button, "Compare",
         [](TavrinPage& p) -> QWidget* { return p.compareButton(); },
         [](TavrinPage&, QWidget& control) { QTest::keyClick(&control, Qt::Key_Space); },
         [](TavrinPage&, QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }, true},
    };
    for (const auto* look : kLooks) {
        selectLook(*look);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(lookName(*look));
            std::string results[2];
            for (const bool byKeys : {true, false}) {
                open(shippedDefinition("KR32U.json"));
                TabWindow window;
                lumora::sdk::withThemeEnvironment(window, theme);
                window.resize(1100, 760);
                page->setParent(&window);
                page->show();
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
                QWidget* control = c.control(*page);
                ASSERT_NE(control, nullptr);
                if (byKeys) {
                    ASSERT_TRUE(tabTo(window, *control)) << "Tab never reaches it";
                    const QImage ringed = render(window);
                    if (c.role == QAccessible::Slider) {
                        // For a person to look at: the focused slider in its card.
                        const QRect card(page->colorCard()->mapTo(&window, QPoint(0, 0)),
                                         page->colorCard()->size());
                        saveArtifact(ringed.copy(card), "focused-slider-" + lookName(*look));
                    }
                    // The pointer pressed somewhere takes the ring away; the focus stays.
                    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
                    lumora::sdk::focusRingShapeChanged(*control);
                    EXPECT_NE(render(window), ringed) << "no ring around the focused control";
                    window.setAttribute(Qt::WA_KeyboardFocusChange, true);
                    const auto reading = lumora::sdk::readAccessible(*control);
                    EXPECT_EQ(reading.role, c.role);
                    EXPECT_EQ(reading.name.toStdString(), c.accessibleName);
                }
                // A change for Compare to show: the brightness one step up.
                colorTrack(&TavoUIModeControlSettings::brightness)
                    ->model()
                    .keyPressed(lumora::sdk::SliderKey::stepUp);
                drain();
                const std::size_t before = monitor->vcpWrites().size();
                const std::string untouched = outcome(*monitor, before, *page, c.everyWrite);
                (byKeys ? c.keys : c.pointer)(*page, *control);
                drain();
                results[byKeys ? 0 : 1] = outcome(*monitor, before, *page, c.everyWrite);
                EXPECT_NE(results[byKeys ? 0 : 1], untouched) << "nothing changed";
                if (byKeys && QApplication::focusWidget()) {
                    // Rebuilt tiles and arrows keep the focus where it was.
                    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()));
                }
                page->setParent(nullptr);
                page.reset();
                host = std::make_shared<RecordingMainAppService>();
            }
            EXPECT_EQ(results[0], results[1]);
        }
    }
}

}  // namespace
