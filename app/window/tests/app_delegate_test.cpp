#include "lumora/app/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/platform/notification_center.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_media_key_tap.h"
#include "test_support.h"

namespace lumora::app {
namespace {

// Counts the posts of a centre and what they carried.
class RecordingCentre final : public platform::NotificationCenter {
public:
    bool post(const std::string& name, const platform::NotificationUserInfo& userInfo) override {
        posts.emplace_back(name, userInfo);
        return true;
    }
    ObserverId addObserver(const std::string&, Observer) override { return 0; }
    void removeObserver(ObserverId) override {}
    std::vector<std::pair<std::string, platform::NotificationUserInfo>> posts;
};

class DelegateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureQtApplication();
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Kavo Lumora Center");
        window->show();
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }

    std::shared_ptr<platform::SimulatedMediaKeyTapService> service =
        std::make_shared<platform::SimulatedMediaKeyTapService>();
    MediaKeyEventTapManager tap{service, nullptr, nullptr};
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    RecordingCentre centre;
    std::unique_ptr<QWidget> window;
    AppDelegate delegate{{&centre, &tap, queue}};
};

TEST_F(DelegateFixture, LaunchMakesTheMenuTheTapAndAFixedSizeWindow) {
    ASSERT_TRUE(delegate.statusItem());
    ASSERT_TRUE(delegate.menu());
    const auto actions = delegate.menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Resume");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("R"));
    EXPECT_EQ(actions[1]->text(), "Quit");
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence("Q"));
    EXPECT_EQ(delegate.statusItem()->contextMenu(), delegate.menu());
    EXPECT_FALSE(delegate.statusItem()->icon().isNull()) << "an empty icon shows no tray item";
    EXPECT_TRUE(tap.eventTap()) << "the brightness-key tap starts at launch";
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(DelegateFixture, FirstCloseMovesToTheStatusAreaWithAPopupLaterClosesDoNot) {
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(delegate.activationPolicy(), AppDelegate::ActivationPolicy::accessory);
    ASSERT_TRUE(delegate.popup());
    EXPECT_TRUE(delegate.popup()->isVisible());
    EXPECT_EQ(delegate.popup()->size(), QSize(220, 40));
    const auto labels = delegate.popup()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Lumora Center is running in the background");
    queue->advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(delegate.popup()->isVisible());
    queue->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(delegate.popup()->isVisible());

    window->hide();
    delegate.resumeApp();
    EXPECT_EQ(delegate.activationPolicy(), AppDelegate::ActivationPolicy::regular);
    queue->advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(window->isVisible());
    queue->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(window->isVisible()) << "the window titled \"Kavo Lumora Center\" comes back";

    QWidget* firstPopup = delegate.popup();
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(delegate.activationPolicy(), AppDelegate::ActivationPolicy::regular);
    EXPECT_EQ(delegate.popup(), firstPopup) << "no second popup";
}

// Quitting closes the window on its way out: that is no move to the status area, and it leaves later
// closes by the user their popup.
TEST_F(DelegateFixture, QuittingClosesTheWindowWithoutAPopup) {
    delegate.attach();
    window->show();  // the launch changed its flags, which hid it
    bool windowClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window.get(), [&] { windowClosed = true; });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(qApp->exec(), 0);
    EXPECT_TRUE(windowClosed) << "the quit closed the window";
    EXPECT_FALSE(delegate.popup()) << "no popup while quitting";
    EXPECT_TRUE(delegate.isWindowVisible());

    QCoreApplication::sendPostedEvents();  // the next turn of the loop
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    ASSERT_TRUE(delegate.popup());
    EXPECT_TRUE(delegate.popup()->isVisible());
}

TEST_F(DelegateFixture, QuitFromTheMenuSendsTheGlassesMessageTwice) {
    delegate.menu()->actions()[1]->trigger();
    ASSERT_EQ(centre.posts.size(), 1u);
    delegate.applicationWillTerminate();  // the termination that quitting starts
    ASSERT_EQ(centre.posts.size(), 2u);
    for (const auto& [name, info] : centre.posts) {
        EXPECT_EQ(name, "VeyraMessageFromLCX");
        EXPECT_EQ(info, (platform::NotificationUserInfo{{"method", "Quit"}, {"param", ""}}));
    }
    EXPECT_FALSE(tap.eventTap()) << "the tap is removed at termination";
    EXPECT_EQ(service->tapCount(), 0u);
}

TEST_F(DelegateFixture, QuitReachesAnotherProcessOnTheSessionBus) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    auto bus = platform::makeSessionBusNotificationCenter();
    if (!bus || !peer) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    FILE* watcher = ::popen((std::string(peer) + " wait VeyraMessageFromLCX").c_str(), "r");
    ASSERT_TRUE(watcher);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, watcher));
    ASSERT_STREQ(line, "ready\n");

    AppDelegate onBus({bus.get(), &tap, queue});
    onBus.sendQuitToGlasses();
    std::string received;
    while (std::fgets(line, sizeof line, watcher)) received += line;
    EXPECT_EQ(::pclose(watcher), 0);
    EXPECT_EQ(received, "method=Quit\nparam=\n");
}

}  // namespace
}  // namespace lumora::app
