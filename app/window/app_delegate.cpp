#include "lumora/app/app_delegate.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/contract/bundle.h"
#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/notification_center.h"
#include "lumora/platform/status_notifier_item.h"
#include "lumora/uikit/kit_qt.h"
#include "window_image.h"

namespace lumora::app {

namespace {

constexpr int kPopupWidth = 220;
constexpr int kPopupHeight = 40;
constexpr std::chrono::milliseconds kPopupTime{3000};
constexpr std::chrono::milliseconds kResumeDelay{100};
constexpr const char* kStatusNotifierService = "org.kde.StatusNotifierWatcher";
// Qt learns of a new status-notifier service over a connection of its own, a moment after ours: how
// often, and how far apart, a service that has just come is asked for again before the item shows.
constexpr int kNewServiceLooks = 20;
constexpr std::chrono::milliseconds kNewServiceLookGap{100};

// "AppIcon" of the application's bundle, at 24 × 24 and its twice-as-dense picture; none when the
// bundle has neither. Without it most Linux desktops show no tray item at all.
std::vector<QImage> appIconImages() {
    std::vector<QImage> images;
    for (const char* name : {"AppIcon", "AppIcon@2x"}) {
        if (const auto path = sdk::imagePath(windowImage(name))) {
            images.push_back(sdk::readImageFile(QString::fromStdString(path->string())));
        }
    }
    return images;
}

QIcon appIcon() {
    QIcon icon;
    for (const QImage& image : appIconImages()) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// Our own item on the bus: the display name as its title, the same pictures, each pixel ARGB in network
// byte order.
platform::StatusItemLook busItemLook() {
    platform::StatusItemLook look;
    look.id = platform::kProgramAppId;
    look.title = AppDelegate::kDisplayName;
    look.toolTip = AppDelegate::kDisplayName;
    for (const QImage& picture : appIconImages()) {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        platform::StatusIconPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.reserve(static_cast<std::size_t>(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                for (const int value : {qAlpha(line[x]), qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) {
                    pixmap.argb.push_back(static_cast<std::uint8_t>(value));
                }
            }
        }
        look.icons.push_back(std::move(pixmap));
    }
    return look;
}

// The application's accessible object, named for people.
class NamedApplication final : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromUtf8(AppDelegate::kDisplayName)
                                      : QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* namedApplication(const QString&, QObject* object) {
    return object == qApp ? new NamedApplication : nullptr;
}

}  // namespace

void AppDelegate::nameApplicationForAssistiveTechnology() { QAccessible::installFactory(namedApplication); }

AppDelegate::AppDelegate(Parts parts) : parts_(std::move(parts)) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    if (parts_.desktopNotices && busLossObserver_ != 0) parts_.desktopNotices->removeObserver(busLossObserver_);
    if (parts_.desktopNotices && ownerObserver_ != 0) parts_.desktopNotices->removeObserver(ownerObserver_);
    delete popup_;
}

platform::DispatchQueue& AppDelegate::mainQueue() const {
    return parts_.mainQueue ? *parts_.mainQueue : platform::mainQueue();
}

MediaKeyEventTapManager& AppDelegate::tapManager() const {
    return parts_.tapManager ? *parts_.tapManager : MediaKeyEventTapManager::shared();
}

void AppDelegate::attach() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Quitting closes every window first, which reads as the last window closed.
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, this,
                     [this] { applicationShouldTerminateAfterLastWindowClosed(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
}

void AppDelegate::applicationWillFinishLaunching() {
    // Qt never merges windows into tabs by itself: there is nothing to turn off.
}

void AppDelegate::applicationDidFinishLaunching() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isWindow() && !window->inherits("QMenu") && window != popup_) {
            // The window is never zoomed or put into full screen.
            window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
            window->setWindowFlag(Qt::WindowFullscreenButtonHint, false);
            break;
        }
    }
    isWindowVisible_ = true;

    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setIcon(appIcon());
    statusItem_->setToolTip(kDisplayName);
    menu_ = std::make_unique<QMenu>();
    // The key equivalents "r" and "q" in this desktop's form: with Ctrl, where the other system takes
    // its Command key. Also the window's actions, so that the keys work while it has the focus.
    QAction* resume = menu_->addAction(QStringLiteral("Resume"));
    resume->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(resume, &QAction::triggered, this, [this] { resumeApp(); });
    QAction* quitAction = menu_->addAction(QStringLiteral("Quit"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quitAction, &QAction::triggered, this, [this] { quit(); });
    if (QWidget* window = mainWindow()) {
        window->addAction(resume);
        window->addAction(quitAction);
    }
    statusItem_->setContextMenu(menu_.get());
    // A click on the item shows or hides the window; the menu stays on the other button.
    QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) toggleMainWindow();
                     });
    if (parts_.desktopNotices) {
        // Qt places its item with the desktop's status-notifier service where the bus has one.
        itemOnBus_ = parts_.desktopNotices->ownerOf(kStatusNotifierService).has_value();
        std::weak_ptr<bool> alive = alive_;
        busLossObserver_ = parts_.desktopNotices->observeConnectionLoss(
            platform::queueOrMain(parts_.mainQueue), [this, alive] {
                if (alive.lock()) sessionBusLost();
            });
        // The bus tells when the service comes or goes: nothing needs asking meanwhile.
        ownerObserver_ = parts_.desktopNotices->observeOwner(
            kStatusNotifierService, platform::queueOrMain(parts_.mainQueue), [this, alive](bool owned) {
                if (alive.lock()) statusNotifierChanged(owned);
            });
        // On the session bus the item is our own, handed to each watcher that comes: the toolkit's asks
        // for a watcher once, at its first look, and never follows one that comes later.
        platform::StatusItemActions actions;
        actions.activate = [this](int, int) { toggleMainWindow(); };
        actions.contextMenu = [this](int x, int y) {
            menu_->popup(x != 0 || y != 0 ? QPoint(x, y) : QCursor::pos());
        };
        actions.registeredChanged = [this](bool registered) { busItemChanged(registered); };
        // The same entries for a host that shows the menu itself.
        for (QAction* action : menu_->actions()) {
            actions.menu.push_back({action->text().toStdString(), [action = QPointer<QAction>(action)] {
                                        if (action) action->trigger();
                                    }});
        }
        busItem_ =
            platform::openStatusNotifierItem(parts_.desktopNotices, platform::queueOrMain(parts_.mainQueue),
                                             busItemLook(), std::move(actions));
    }
    showStatusItemWhenPossible();

    tapManager().startEventTap();
}

void AppDelegate::sessionBusLost() {
    if (std::exchange(busLost_, true) || !itemOnBus_ || !statusItem_) return;
    statusItem_->hide();
    QWidget* window = mainWindow();
    if (window && !window->isVisible() && !quitting_) {
        activationPolicy_ = ActivationPolicy::regular;
        bringMainWindowToFront();
    }
}

bool AppDelegate::statusAreaAvailable() const {
    if (busLost_ && itemOnBus_) return false;
    return parts_.statusAreaAvailable ? parts_.statusAreaAvailable()
                                      : QSystemTrayIcon::isSystemTrayAvailable();
}

bool AppDelegate::itemShown() const {
    if (busItem_ && busItem_->registered() && !busLost_) return true;
    return statusItem_ && statusItem_->isVisible() && statusAreaAvailable();
}

void AppDelegate::busItemChanged(bool registered) {
    if (registered) {
        // One item: an X tray's, shown before the watcher came, gives way to the watcher's.
        if (statusItem_) statusItem_->hide();
        return;
    }
    // The item went with the watcher: a hidden window has nothing else to bring it back.
    QWidget* window = mainWindow();
    if (window && !window->isVisible() && !quitting_) {
        activationPolicy_ = ActivationPolicy::regular;
        bringMainWindowToFront();
    }
    showStatusItemWhenPossible();
}

bool AppDelegate::statusAreaNeedsAsking() const {
    return !itemOnBus_ && QGuiApplication::platformName() == QLatin1String("xcb");
}

void AppDelegate::showStatusItemWhenPossible() {
    if (!statusItem_ || statusItem_->isVisible() || (busLost_ && itemOnBus_)) return;
    // A watcher on the bus holds our own item.
    if (busItem_ && itemOnBus_) return;
    if (statusAreaAvailable()) {
        statusItem_->show();
        return;
    }
    // A panel or tray may start after the program (a session's autostart order, a tray started by hand):
    // a status-notifier service is told by the bus, an X tray only by asking.
    if (!statusAreaNeedsAsking()) return;
    std::weak_ptr<bool> alive = alive_;
    mainQueue().postAfter(kStatusAreaWatch, [this, alive] {
        if (alive.lock()) showStatusItemWhenPossible();
    });
}

void AppDelegate::statusNotifierChanged(bool owned) {
    if (!statusItem_ || busLost_) return;
    if (busItem_) {
        // Our own item follows the watcher by itself (busItemChanged).
        itemOnBus_ = owned;
        return;
    }
    if (owned) {
        itemOnBus_ = true;
        showStatusItemOfNewService(kNewServiceLooks);
        return;
    }
    if (!itemOnBus_) return;
    itemOnBus_ = false;
    // The item went with the service: a hidden window has nothing else to bring it back.
    statusItem_->hide();
    QWidget* window = mainWindow();
    if (window && !window->isVisible() && !quitting_) {
        activationPolicy_ = ActivationPolicy::regular;
        bringMainWindowToFront();
    }
    // The toolkit may not have seen the service go yet: the item comes back with the next service,
    // or, where a tray of its own may hold it, at the next look.
    if (statusAreaNeedsAsking()) showStatusItemWhenPossible();
}

void AppDelegate::showStatusItemOfNewService(int looksLeft) {
    if (!statusItem_ || statusItem_->isVisible() || busLost_ || !itemOnBus_) return;
    if (statusAreaAvailable()) {
        statusItem_->show();
        return;
    }
    if (looksLeft <= 1) return;
    std::weak_ptr<bool> alive = alive_;
    mainQueue().postAfter(kNewServiceLookGap, [this, alive, looksLeft] {
        if (alive.lock()) showStatusItemOfNewService(looksLeft - 1);
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        quitting_ = true;
        // A window that refuses to close keeps the application running: later closes are the user's.
        QMetaObject::invokeMethod(
            this, [this] { quitting_ = false; }, Qt::QueuedConnection);
    }
    return false;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    if (quitting_) {
        return false;
    }
    if (!itemShown()) {
        quit();
        return true;
    }
    if (!isWindowVisible_) {
        return false;
    }
    isWindowVisible_ = false;
    activationPolicy_ = ActivationPolicy::accessory;
    showPopupFromStatusMenuItem();
    watchStatusAreaWhileHidden();
    return false;
}

void AppDelegate::toggleMainWindow() {
    QWidget* window = mainWindow();
    // A minimized window is still "visible" to Qt: the click brings it back rather than hiding it.
    if (window && window->isVisible() && !window->isMinimized()) {
        window->hide();
        activationPolicy_ = ActivationPolicy::accessory;
        watchStatusAreaWhileHidden();
    } else {
        resumeApp();
    }
}

void AppDelegate::watchStatusAreaWhileHidden() {
    // An item of the bus's service is told gone by the bus (statusNotifierChanged).
    if (!statusAreaNeedsAsking()) return;
    std::weak_ptr<bool> alive = alive_;
    mainQueue().postAfter(kStatusAreaWatch, [this, alive] {
        if (!alive.lock()) return;
        QWidget* window = mainWindow();
        if (!window || window->isVisible() || quitting_) return;
        if (statusAreaAvailable()) {
            watchStatusAreaWhileHidden();
            return;
        }
        // The item went with its status area: nothing else could bring the window back.
        activationPolicy_ = ActivationPolicy::regular;
        bringMainWindowToFront();
        if (statusItem_) statusItem_->hide();
        showStatusItemWhenPossible();
    });
}

QWidget* AppDelegate::mainWindow() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == QString::fromUtf8(kMainWindowTitle)) return window;
    }
    return nullptr;
}

void AppDelegate::showPopupFromStatusMenuItem() {
    if (!statusItem_) {
        return;
    }
    if (!parts_.desktopNotices || !parts_.desktopNotices->connected()) {
        showToolTipPopup();
        return;
    }
    platform::DesktopNotice notice;
    notice.appName = kDisplayName;
    notice.desktopEntry = platform::kProgramAppId;
    notice.summary = kPopupMessage;
    if (const auto path = sdk::imagePath(windowImage("AppIcon@2x"))) {
        notice.icon = QUrl::fromLocalFile(QString::fromStdString(path->string())).toString().toStdString();
    }
    // The answer comes on the bus's thread; a notice the service did not take is shown here instead.
    std::weak_ptr<bool> alive = alive_;
    parts_.desktopNotices->notifyDesktop(notice, [this, alive, queue = parts_.mainQueue](bool shown) {
        if (shown) return;
        (queue ? *queue : platform::mainQueue()).post([this, alive] {
            if (alive.lock() && !quitting_) showToolTipPopup();
        });
    });
}

void AppDelegate::showToolTipPopup() {
    if (!statusItem_) {
        return;
    }
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setObjectName("BackgroundPopup");
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromUtf8(kPopupMessage), window);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        "QLabel { background: rgba(0, 0, 0, 217); color: white; border-radius: 8px; font-size: 14px;"
        " padding-left: 8px; padding-right: 8px; }");
    layout->addWidget(label);
    // Its text decides its size: the designed 220 x 40 holds it only in the designed font.
    const QSize text = label->sizeHint();
    window->setFixedSize(std::max(kPopupWidth, text.width()), std::max(kPopupHeight, text.height()));

    // Just under the item where the system tells its place, else at the top right of the main window's
    // screen, where a status area would be; inside that screen either way.
    const QRect item = statusItem_->geometry();
    QScreen* screen = item.isValid() ? QGuiApplication::screenAt(item.center()) : nullptr;
    if (!screen) {
        if (QWidget* main = mainWindow()) screen = main->screen();
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, window->width(), window->height());
    constexpr int kMargin = 8;
    QPoint origin = item.isValid()
                        ? QPoint(item.x(), item.y() + item.height())
                        : QPoint(area.right() + 1 - window->width() - kMargin, area.top() + kMargin);
    origin.setX(
        std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - window->width())));
    origin.setY(
        std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window->height())));
    window->move(origin);
    window->show();
    window->raise();

    delete popup_;
    popup_ = window;
    std::weak_ptr<bool> alive = alive_;
    mainQueue().postAfter(kPopupTime, [this, alive, window] {
        if (alive.lock() && popup_ == window) {
            window->hide();
        }
    });
}

void AppDelegate::resumeApp(const std::string& activationToken) {
    activationPolicy_ = ActivationPolicy::regular;
    std::weak_ptr<bool> alive = alive_;
    mainQueue().postAfter(kResumeDelay, [this, alive, activationToken] {
        if (alive.lock()) {
            bringMainWindowToFront(activationToken);
        }
    });
}

void AppDelegate::bringMainWindowToFront(const std::string& activationToken) {
    if (QWidget* window = mainWindow()) {
        if (!activationToken.empty() && QGuiApplication::platformName() == QLatin1String("wayland")) {
            qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
        }
        // A minimized window comes back too: shown and raised alone, it would stay an icon.
        if (window->isMinimized()) {
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        }
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::quit() {
    sendQuitToGlasses();
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate() {
    tapManager().removeEventTap();
    sendQuitToGlasses();
}

void AppDelegate::sendQuitToGlasses() {
    if (parts_.crossProcess) {
        parts_.crossProcess->post(kGlassesMessage, {{"method", "Quit"}, {"param", ""}});
    }
}

}  // namespace lumora::app
