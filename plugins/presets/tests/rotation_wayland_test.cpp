// The Preset page's Rotation on a real GNOME compositor: the card, the host service and GNOME's display
// configuration as the program joins them, the virtual monitor's transform read back through
// GetCurrentState before and after the pick.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdio>

#include "lumora/app/host_service.h"
#include "lumora/mutter_test_session.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "model/picture_settings.h"
#include "pages/dropdown_cards.h"
#include "pages/picture_cards.h"
#include "pages_test_support.h"
#include "rotation_on_gnome.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::testing::MutterTestSession;

namespace {

// Adds the picture settings to the page fixture, bound to the same context, so the card and the
// test work on one published rotation value.
class RotationOnMutter : public PageTest {
protected:
    TavoUIModeControlSettings settings{context};
};

TEST_F(RotationOnMutter, ThePresetPagesRotationTurnsTheVirtualMonitor) {
    // A machine without mutter skips the test, but an installed mutter whose session does not come
    // up is a failure, reported with its log.
    if (!MutterTestSession::available()) GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
    MutterTestSession session;
    ASSERT_TRUE(session.ready()) << "see " << session.mutterLog();
    // Declared after the session whose connection it uses, so it is destroyed first.
    RotationOnGnome gnome(session.connection());
    ASSERT_TRUE(gnome.ready());
    const auto& displays = gnome.displays;
    const auto& host = gnome.host;
    const auto& hostQueue = gnome.hostQueue;
    const auto transform = [&gnome] { return gnome.transform(); };

    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    // The number is checked before the next line writes it into the device's information as text:
    // that entry ties the simulated monitor to the compositor's display.
    ASSERT_EQ(displays->activeDisplays(8).value().at(0), 71u);
    display.device->deviceInformation()["DisplayId"] = "71";
    modify(settings.inputAutoRotation, [](SettingValue& v) {
        v.isVisible = true;
        v.isEnable = true;
        v.curValue = 1;
    });
    CardDropdownView view(CardServices{theme, settings, display.device, lumora::sdk::ProductLine::Velmor, work, host,
                                       nullptr, mainQueue, clock},
                          "Rotation", DropdownType::autoRotation, 32, DropdownDirection::drop_down);
    EXPECT_TRUE(view.dropdown()->isEnabled()) << "GNOME turns its monitors";
    const int before = transform();
    EXPECT_EQ(before, 0);

    auto options = view.controller().options.get();
    // Exactly one option ends up selected, the one titled "90". The changed list has to be
    // published before picked() is called, since the pick carries no argument of its own.
    for (auto& option : options) option.setIsSelected(option.title() == "90");
    view.controller().options.set(options);
    view.controller().picked();
    // The compositor is another process, so its state is polled until the transform has gone from
    // 0 (normal) to 1 (a quarter turn).
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return transform() == 1; }));
    const int after = transform();
    std::printf("GetCurrentState transform of Meta-0: before %d, after picking 90: %d\n", before, after);
    // The pick's remaining work has to run before the label is read, otherwise an error text could
    // still be on its way.
    hostQueue->runUntilIdle();
    drain();
    EXPECT_EQ(view.findChild<QLabel*>()->text().toStdString(), "") << "applied: nothing to say";
    saveArtifact(render(view), "preset-rotation-on-mutter");
    displays->shutDown();
}

}  // namespace
