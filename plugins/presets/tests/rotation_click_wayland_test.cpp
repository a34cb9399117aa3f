// The Preset page's Rotation picked by a user on a real GNOME compositor: the card in a window of its
// own on headless Mutter's first virtual monitor (this process is the compositor's Wayland client), the
// pointer played through Mutter's RemoteDesktop, the card, the host service and GNOME's display
// configuration as the program joins them, and the monitor's transform read back through
// GetCurrentState before and after the click.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QtTest/QTest>
#include <cstdio>

#include "lumora/app/host_service.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/mutter_test_session.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "model/picture_settings.h"
#include "pages/dropdown_cards.h"
#include "pages/picture_cards.h"
#include "pages_test_support.h"
#include "rotation_on_gnome.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::testing::MutterRemoteInput;
using lumora::testing::MutterTestSession;

namespace {

// The compositor this process shows its windows on: started before the application object, ended
// after it.
MutterTestSession* compositor = nullptr;

class RotationClickedOnMutter : public PageTest {
protected:
    // Waits while the window's events and the page's queues run.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return MutterTestSession::waitFor(
            [&] {
                QCoreApplication::processEvents();
                drain();
                return condition();
            },
            timeout);
    }

    TavoUIModeControlSettings settings{context};
};

// Counts the mouse buttons the application lets go, so that each click is known to have arrived.
struct ReleaseCounter : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()) ++count;
        return false;
    }
};

// The visible button of the window showing `text`.
QAbstractButton* visibleButton(QWidget& window, const QString& text) {
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text) return button;
    }
    return nullptr;
}

TEST_F(RotationClickedOnMutter, AClickOnNinetyTurnsTheVirtualMonitor) {
    if (!compositor) GTEST_SKIP() << "no headless mutter (scripts/setup installs it)";
    ASSERT_TRUE(compositor->ready()) << "see " << compositor->mutterLog();
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_TRUE(compositor->startPipeWire()) << "PipeWire did not start in the session";
    MutterRemoteInput input(compositor->connection(), "Meta-0");
    ASSERT_TRUE(input.ready()) << "no remote desktop session: " << input.error();

    RotationOnGnome gnome(compositor->connection());
    ASSERT_TRUE(gnome.ready());
    const auto& displays = gnome.displays;
    const auto& host = gnome.host;
    const auto& hostQueue = gnome.hostQueue;
    const auto transform = [&gnome] { return gnome.transform(); };

    SimulatedDisplay display("KR32U", "A", {{0xAA, {1, 4}}});
    display.device->deviceInformation()["DisplayId"] = "71";
    modify(settings.inputAutoRotation, [](SettingValue& v) {
        v.isVisible = true;
        v.isEnable = true;
        v.curValue = 1;
    });
    // The card on a page-coloured window filling Meta-0, whose top left corner is the stream's 0,0.
    QWidget window;
    window.setAutoFillBackground(true);
    CardDropdownView view(CardServices{theme, settings, display.device, lumora::sdk::ProductLine::Velmor, work, host,
                                       nullptr, mainQueue, clock},
                          "Rotation", DropdownType::autoRotation, 32, DropdownDirection::drop_down, &window);
    view.move(200, 150);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == "Meta-0") window.setScreen(screen);
    }
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitFor([&] { return window.size() == QSize(1920, 1080); }))
        << "the window is " << window.width() << "x" << window.height();
    ASSERT_TRUE(view.dropdown()->isEnabled()) << "GNOME turns its monitors";
    const int before = transform();
    EXPECT_EQ(before, 0);

    // The head opens the list; the row "90" picks it.
    const QPoint head = view.dropdown()->mapTo(&window, view.dropdown()->rect().center());
    ReleaseCounter releases;
    qApp->installEventFilter(&releases);
    // A click where the card is not, until the window hears one: Mutter's new input device takes a
    // moment before its events reach a client, and one pressed meanwhile is lost.
    const auto clickAndWait = [&](QPoint at, std::chrono::seconds timeout = std::chrono::seconds(5)) {
        const int heard = releases.count;
        input.click(at.x(), at.y());
        return waitFor([&] { return releases.count > heard; }, timeout);
    };
    ASSERT_TRUE(waitFor([&] { return clickAndWait({50, 50}, std::chrono::seconds(1)); }))
        << "no click of Mutter's remote input arrived";
    ASSERT_TRUE(clickAndWait(head));
    QAbstractButton* ninety = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ninety = visibleButton(window, "90")) != nullptr; }))
        << "the click on the head opened no list";
    saveArtifact(window.grab().toImage(), "preset-rotation-list-on-mutter");
    ASSERT_TRUE(clickAndWait(ninety->mapTo(&window, ninety->rect().center())));
    EXPECT_TRUE(waitFor([&] {
        hostQueue->runUntilIdle();
        return transform() == 1;
    })) << "the monitor did not turn";
    const int after = transform();
    std::printf("GetCurrentState transform of Meta-0: before %d, after clicking 90 on the page: %d\n", before, after);
    hostQueue->runUntilIdle();
    drain();
    EXPECT_EQ(view.dropdown()->dropdown().headText(), "90");
    EXPECT_EQ(view.findChild<QLabel*>()->text().toStdString(), "") << "applied: nothing to say";
    displays->shutDown();
}

}  // namespace

// A compositor of the run's own, then the application object on it: Qt's Wayland platform connects
// once, so the one test of this program has the compositor to itself.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<MutterTestSession> session;
    if (MutterTestSession::available()) {
        session = std::make_unique<MutterTestSession>(std::chrono::seconds(60));
        if (session->ready()) {
            ::setenv("WAYLAND_DISPLAY", MutterTestSession::kWaylandSocket, 1);
            ::setenv("XDG_RUNTIME_DIR", session->runtimeFolder().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "wayland", 1);
            ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
        }
        compositor = session.get();
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    compositor = nullptr;
    session.reset();
    return status;
}
