#include "lumora/app/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <thread>

#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/platform/message_bus.h"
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
    bool statusArea = true;  // offscreen has none: the tests say whether the desktop has one
    AppDelegate delegate{{&centre, &tap, queue, [this] { return statusArea; }, nullptr}};
};

TEST_F(DelegateFixture, LaunchMakesTheMenuTheTapAndAFixedSizeWindow) {
    ASSERT_TRUE(delegate.statusItem());
    ASSERT_TRUE(delegate.menu());
    const auto actions = delegate.menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Resume");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R)) << "not a bare letter";
    EXPECT_EQ(actions[1]->text(), "Quit");
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(window->actions().contains(actions[0]) && window->actions().contains(actions[1]))
        << "the window takes the keys while it has the focus";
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
    EXPECT_GE(delegate.popup()->width(), 220);
    EXPECT_GE(delegate.popup()->height(), 40);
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

TEST_F(DelegateFixture, AClickOnTheItemHidesAndShowsTheWindow) {
    window->show();  // launching changed its flags, which hides a window
    Q_EMIT delegate.statusItem()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window->isVisible()) << "the other button opens the menu only";
    Q_EMIT delegate.statusItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate.activationPolicy(), AppDelegate::ActivationPolicy::accessory);
    Q_EMIT delegate.statusItem()->activated(QSystemTrayIcon::Trigger);
    queue->advance(AppDelegate::kStatusAreaWatch / 2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.activationPolicy(), AppDelegate::ActivationPolicy::regular);
}

// The status-notifier service going while the window is hidden takes the item with it: the bus tells,
// the window comes back, and the service's return brings the item back; nothing is asked meanwhile.
TEST_F(DelegateFixture, AStatusAreaThatGoesWhileTheWindowIsHiddenBringsTheWindowBack) {
    auto bus = std::make_shared<platform::SimulatedMessageBus>();
    const platform::BusSender watcher{":1.7", platform::currentUserId(), {}};
    bus->setOwner("org.kde.StatusNotifierWatcher", watcher);
    AppDelegate onBus({&centre, &tap, queue, [this] { return statusArea; }, bus});
    onBus.applicationDidFinishLaunching();
    window->hide();
    EXPECT_FALSE(onBus.applicationShouldTerminateAfterLastWindowClosed());
    queue->advance(AppDelegate::kStatusAreaWatch * 3);
    EXPECT_FALSE(window->isVisible()) << "the status area is still there";
    EXPECT_EQ(queue->pendingCount(), 0u) << "no look is due while the bus can tell";
    statusArea = false;
    bus->setOwner("org.kde.StatusNotifierWatcher", std::nullopt);
    queue->runUntilIdle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(onBus.statusItem()->isVisible());
    statusArea = true;
    bus->setOwner("org.kde.StatusNotifierWatcher", watcher);
    queue->runUntilIdle();
    EXPECT_TRUE(onBus.statusItem()->isVisible()) << "a status area that comes back gets the item again";
}

// The session bus going away (a logout, the bus restarted): an item held by the bus's status-notifier
// service went with it, so the hidden window comes back and a later close quits, as without a status
// area; an item of a tray elsewhere stays, and so does the hidden window.
TEST_F(DelegateFixture, TheSessionBusGoingTakesAnItemThatLivedOnIt) {
    const struct {
        const char* what;
        bool itemOnBus;
    } cases[] = {{"an item of the bus's status-notifier service", true}, {"an item of a tray of its own", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bus = std::make_shared<platform::SimulatedMessageBus>();
        if (c.itemOnBus) {
            bus->setOwner("org.kde.StatusNotifierWatcher", platform::BusSender{":1.7", platform::currentUserId(), {}});
        }
        window->show();
        AppDelegate onBus({&centre, &tap, queue, [] { return true; }, bus});
        onBus.applicationDidFinishLaunching();
        window->show();  // launching changed its flags, which hides a window
        ASSERT_TRUE(onBus.statusItem()->isVisible());
        window->hide();
        EXPECT_FALSE(onBus.applicationShouldTerminateAfterLastWindowClosed());
        queue->advance(std::chrono::milliseconds(3000));  // the notice's time

        bus->disconnect();
        queue->runUntilIdle();
        EXPECT_EQ(window->isVisible(), c.itemOnBus);
        EXPECT_EQ(onBus.statusItem()->isVisible(), !c.itemOnBus);
        queue->advance(AppDelegate::kStatusAreaWatch * 3);
        EXPECT_EQ(onBus.statusItem()->isVisible(), !c.itemOnBus) << "no item comes back without the bus";

        if (c.itemOnBus) {
            const std::size_t postsBefore = centre.posts.size();
            EXPECT_TRUE(onBus.applicationShouldTerminateAfterLastWindowClosed()) << "nothing could bring it back";
            EXPECT_GT(centre.posts.size(), postsBefore) << "the glasses are told, as by Quit";
        }
    }
}

// Quitting closes the window on its way out: that is no move to the status area, and it leaves later
// closes by the user their popup.
TEST_F(DelegateFixture, QuittingClosesTheWindowWithoutAPopup) {
    delegate.attach();
    window->show();  // the launch changed its flags, which hid it
    bool windowClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window.get(), [&] { windowClosed = true; });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QObject failsafe;  // its end cancels the timer, which could otherwise end a later test's loop
    QTimer::singleShot(30000, &failsafe, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(qApp->exec(), 0);
    EXPECT_TRUE(windowClosed) << "the quit closed the window";
    EXPECT_FALSE(delegate.popup()) << "no popup while quitting";
    EXPECT_TRUE(delegate.isWindowVisible());

    QCoreApplication::sendPostedEvents();  // the next turn of the loop
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    ASSERT_TRUE(delegate.popup());
    EXPECT_TRUE(delegate.popup()->isVisible());
}

// The background notice holds its whole text, on the screen where the window is.
TEST_F(DelegateFixture, ThePopupIsSizedToItsTextOnTheWindowsScreen) {
    delegate.applicationShouldTerminateAfterLastWindowClosed();
    ASSERT_TRUE(delegate.popup());
    const auto* label = delegate.popup()->findChildren<QLabel*>().at(0);
    EXPECT_GE(delegate.popup()->width(), label->sizeHint().width()) << "the text is not cut";
    EXPECT_GE(delegate.popup()->height(), label->sizeHint().height());
    EXPECT_GE(delegate.popup()->size().width(), 220);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(delegate.popup()->geometry())) << "inside the window's screen";
}

// Without a status area nothing would bring a hidden window back: closing it quits, as "Quit" does.
TEST_F(DelegateFixture, WithoutAStatusAreaClosingTheWindowQuits) {
    statusArea = false;
    AppDelegate bare{{&centre, &tap, queue, [this] { return statusArea; }, nullptr}};
    bare.applicationDidFinishLaunching();
    EXPECT_FALSE(bare.statusItem()->isVisible());
    bare.attach();
    window->show();
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    QObject failsafe;  // its end cancels the timer, which could otherwise end a later test's loop
    QTimer::singleShot(30000, &failsafe, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(qApp->exec(), 0) << "closing the window ended the event loop";
    EXPECT_FALSE(bare.popup()) << "no notice of a background that is not there";
    ASSERT_FALSE(centre.posts.empty());
    EXPECT_EQ(centre.posts.front().first, "VeyraMessageFromLCX") << "the glasses are told, as by Quit";
}

// A status-notifier service started after the program gets the item when the bus tells of it, also
// when the toolkit sees the service a moment later than the bus; until then none is shown, and nothing
// is asked meanwhile.
TEST_F(DelegateFixture, AStatusAreaThatComesLaterGetsTheItem) {
    statusArea = false;
    auto bus = std::make_shared<platform::SimulatedMessageBus>();
    AppDelegate later{{&centre, &tap, queue, [this] { return statusArea; }, bus}};
    later.applicationDidFinishLaunching();
    EXPECT_FALSE(later.statusItem()->isVisible());
    queue->advance(AppDelegate::kStatusAreaWatch * 3);
    EXPECT_FALSE(later.statusItem()->isVisible());
    EXPECT_EQ(queue->pendingCount(), 0u) << "no timer runs while there is no status area";
    bus->setOwner("org.kde.StatusNotifierWatcher", platform::BusSender{":1.7", platform::currentUserId(), {}});
    queue->runUntilIdle();
    EXPECT_FALSE(later.statusItem()->isVisible()) << "the toolkit has not seen it yet";
    statusArea = true;
    queue->advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(later.statusItem()->isVisible());
    EXPECT_FALSE(later.applicationShouldTerminateAfterLastWindowClosed()) << "now the window may hide";
}

// A screen reader announces the application by the name people read, while the application name
// (the window class) stays the app id.
TEST(AppDelegateName, TheApplicationsAccessibleNameIsTheDisplayName) {
    testing::ensureQtApplication();
    QApplication::setApplicationName("com.kavo.LumoraCenter");
    // An object an earlier test of this process asked for was made without the name: asked anew.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(qApp)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
    AppDelegate::nameApplicationForAssistiveTechnology();
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->text(QAccessible::Name).toStdString(), "Lumora Center");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "com.kavo.LumoraCenter");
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

    AppDelegate onBus({bus.get(), &tap, queue, nullptr, nullptr});
    onBus.sendQuitToGlasses();
    std::string received;
    while (std::fgets(line, sizeof line, watcher)) received += line;
    EXPECT_EQ(::pclose(watcher), 0);
    EXPECT_EQ(received, "method=Quit\nparam=\n");
}

// A stand-in for the desktop's notification service on the test's own session bus: counts the Notify
// calls and keeps the last one's application name, summary and desktop-entry hint.
class StandInNotifications {
public:
    StandInNotifications()
        : connection_(sdbus::createSessionBusConnection("org.freedesktop.Notifications")),
          object_(sdbus::createObject(*connection_, "/org/freedesktop/Notifications")) {
        object_->registerMethod("Notify")
            .onInterface("org.freedesktop.Notifications")
            .implementedAs([this](const std::string& appName, std::uint32_t, const std::string&,
                                  const std::string& summary, const std::string&,
                                  const std::vector<std::string>&,
                                  const std::map<std::string, sdbus::Variant>& hints, std::int32_t) {
                std::lock_guard lock(mutex_);
                lastApp_ = appName;
                const auto entry = hints.find("desktop-entry");
                lastDesktopEntry_ = entry != hints.end() && entry->second.containsValueOfType<std::string>()
                                        ? entry->second.get<std::string>()
                                        : std::string("(none)");
                lastSummary_ = summary;
                return static_cast<std::uint32_t>(++calls_);
            });
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }
    ~StandInNotifications() { connection_->leaveEventLoop(); }

    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::string lastApp() const {
        std::lock_guard lock(mutex_);
        return lastApp_;
    }
    std::string lastSummary() const {
        std::lock_guard lock(mutex_);
        return lastSummary_;
    }
    std::string lastDesktopEntry() const {
        std::lock_guard lock(mutex_);
        return lastDesktopEntry_;
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    int calls_ = 0;
    std::string lastApp_;
    std::string lastSummary_;
    std::string lastDesktopEntry_;
};

// Runs the queue's due tasks until `done` holds; false after a bound a loaded machine does not reach.
template <typename Done>
bool runUntil(platform::ManualQueue& queue, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        queue.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Where the session runs a notification service the background notice is one Notify call and no window
// of ours; where it has none (a bus without the service, or no service on the session bus) the tool-tip
// window shows instead.
TEST_F(DelegateFixture, TheBackgroundNoticeGoesToTheDesktopsNotificationService) {
    auto sessionBus = platform::sessionMessageBus();
    if (!sessionBus) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    struct Case {
        const char* what;
        std::shared_ptr<platform::MessageBus> bus;
        bool standIn;
    } cases[] = {{"a bus without the service", std::make_shared<platform::SimulatedMessageBus>(), false},
                 {"a session bus where no service runs", sessionBus, false},
                 {"the service on the session bus", sessionBus, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<StandInNotifications> standIn;
        if (c.standIn) {
            standIn = std::make_unique<StandInNotifications>();
            ASSERT_TRUE(sessionBus->waitForOwner("org.freedesktop.Notifications", std::chrono::seconds(20)));
        }
        window->show();
        AppDelegate onBus({&centre, &tap, queue, [] { return true; }, c.bus});
        onBus.applicationDidFinishLaunching();
        window->hide();
        EXPECT_FALSE(onBus.applicationShouldTerminateAfterLastWindowClosed());
        if (!c.standIn) {
            EXPECT_TRUE(runUntil(*queue, [&onBus] { return onBus.popup() && onBus.popup()->isVisible(); }));
            continue;
        }
        ASSERT_TRUE(runUntil(*queue, [&standIn] { return standIn->calls() > 0; }));
        EXPECT_EQ(standIn->lastSummary(), "Lumora Center is running in the background");
        EXPECT_EQ(standIn->lastApp(), "Lumora Center");
        EXPECT_EQ(standIn->lastDesktopEntry(), "com.kavo.LumoraCenter")
            << "the desktop files it under our entry";
        // The call's answer has come back and been handled once the queue has run after it.
        ASSERT_TRUE(
            sessionBus->waitUntilOwnerHandled("org.freedesktop.Notifications", std::chrono::seconds(20)));
        queue->runUntilIdle();
        EXPECT_FALSE(onBus.popup()) << "no window of ours beside the desktop's notice";

        // Later closes make no second notice.
        window->show();
        EXPECT_FALSE(onBus.applicationShouldTerminateAfterLastWindowClosed());
        ASSERT_TRUE(
            sessionBus->waitUntilOwnerHandled("org.freedesktop.Notifications", std::chrono::seconds(20)));
        EXPECT_EQ(standIn->calls(), 1);
    }
}
}  // namespace
}  // namespace lumora::app
