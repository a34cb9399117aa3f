#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace lumora::platform {
class DispatchQueue;
class MessageBus;
class NotificationCenter;
class StatusNotifierItem;
}  // namespace lumora::platform

namespace lumora::app {

class MediaKeyEventTapManager;

// The application's life around its window: the status-area item with "Resume" and "Quit", the
// window's look, the brightness-key tap, and what closing the window and quitting mean. GUI thread.
class AppDelegate final : public QObject {
public:
    static constexpr const char* kMainWindowTitle = "Kavo Lumora Center";
    // The name a person reads or hears (the desktop entry's Name): notices, the item's title, the
    // title a box leaves empty, the screen reader's name of the application.
    static constexpr const char* kDisplayName = "Lumora Center";
    static constexpr const char* kPopupMessage = "Lumora Center is running in the background";
    static constexpr const char* kGlassesMessage = "VeyraMessageFromLCX";

    // Without a Dock, "accessory" only records that the application lives in the status area.
    enum class ActivationPolicy { regular, accessory };

    struct Parts {
        platform::NotificationCenter* crossProcess = nullptr;  // null: the quit message goes nowhere
        MediaKeyEventTapManager* tapManager = nullptr;         // null: MediaKeyEventTapManager::shared()
        std::shared_ptr<platform::DispatchQueue> mainQueue;    // null: the process's main queue
        // Whether the desktop has a status area to hold the item; null: QSystemTrayIcon's answer.
        std::function<bool()> statusAreaAvailable;
        // The bus whose desktop notification service shows the background notice; null, or a bus
        // without that service: the notice is a tool-tip window of our own by the item. Where it is
        // the session bus, it also holds our own status-notifier item for the desktop's watcher.
        std::shared_ptr<platform::MessageBus> desktopNotices;
    };

    // How often an X desktop without a status-notifier service is asked again whether a tray has come
    // or gone: a tray of its own tells nobody. The service itself is told by the session bus.
    static constexpr std::chrono::milliseconds kStatusAreaWatch{2000};

    // The name a screen reader announces for the application: kDisplayName, where the toolkit would give
    // the application name, which stays the app id for the window class. Once, right after the
    // QApplication is made, before anything asks for the application's accessible object.
    static void nameApplicationForAssistiveTechnology();

    explicit AppDelegate(Parts parts);
    ~AppDelegate() override;

    // Connects the delegate to the running QApplication: closing the last window never quits, and
    // quitting runs the termination work.
    void attach();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // With a status area, false: the first time the application moves there with a short popup, unless
    // the window closes because the application quits. Without one nothing would bring the window
    // back, so closing it quits as "Quit" does, and the answer is true.
    bool applicationShouldTerminateAfterLastWindowClosed();
    // With the activation token a later start was given by the desktop (see bringMainWindowToFront).
    void resumeApp(const std::string& activationToken = {});
    // The item's click: hides the window when it shows, else brings it back as "Resume" does.
    void toggleMainWindow();
    void quit();
    void applicationWillTerminate();
    // The "running in the background" notice: through the desktop's notification service where it
    // runs, else as the tool-tip window popup().
    void showPopupFromStatusMenuItem();
    // Un-minimized, raised and activated. On Wayland a desktop's activation token is what lets the
    // compositor give a window the focus; Qt's Wayland plug-in takes it from XDG_ACTIVATION_TOKEN at the
    // activation and clears it there.
    void bringMainWindowToFront(const std::string& activationToken = {});
    void sendQuitToGlasses();
    // The session bus has gone (a logout, the bus restarted): notices are our own tool-tip window from
    // now on, and an item that lived on the bus went with it, so the window comes back and closing it
    // quits, as without a status area.
    void sessionBusLost();

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* menu() const { return menu_.get(); }
    QWidget* popup() const { return popup_; }
    bool isWindowVisible() const { return isWindowVisible_; }
    ActivationPolicy activationPolicy() const { return activationPolicy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::DispatchQueue& mainQueue() const;
    bool statusAreaAvailable() const;
    // The item is in a status area: ours taken by the bus's watcher, or the toolkit's in a tray.
    bool itemShown() const;
    // Our own item on the bus was taken by a watcher, or went with it.
    void busItemChanged(bool registered);
    // True where a status area can come or go without the bus telling: an X tray of its own.
    bool statusAreaNeedsAsking() const;
    // Shows the item once the desktop has a status area: at once, when the bus tells of the service,
    // or, where statusAreaNeedsAsking(), at a look every kStatusAreaWatch.
    void showStatusItemWhenPossible();
    // The status-notifier service came (shows the item) or went (the item with it, and a hidden
    // window comes back).
    void statusNotifierChanged(bool owned);
    // Shows the item of a service that has just come, looking again a few times shortly after.
    void showStatusItemOfNewService(int looksLeft);
    // While the window is hidden, where statusAreaNeedsAsking(), asks every kStatusAreaWatch whether
    // the status area is still there, and brings the window back when it has gone.
    void watchStatusAreaWhileHidden();
    QWidget* mainWindow() const;  // the window titled kMainWindowTitle; null when there is none
    void showToolTipPopup();
    MediaKeyEventTapManager& tapManager() const;

    Parts parts_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;            // the toolkit's, for a tray of the X server's
    std::unique_ptr<platform::StatusNotifierItem> busItem_;  // ours, on the session bus
    QWidget* popup_ = nullptr;  // owned by its pending hide, deleted then
    bool isWindowVisible_ = true;
    bool quitting_ = false;  // a quit is closing the windows: no popup for that
    ActivationPolicy activationPolicy_ = ActivationPolicy::regular;
    bool itemOnBus_ = false;  // the desktop's status area is a service on the session bus
    bool busLost_ = false;
    std::uint64_t busLossObserver_ = 0;
    std::uint64_t ownerObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // delayed work checks it
};

}  // namespace lumora::app
