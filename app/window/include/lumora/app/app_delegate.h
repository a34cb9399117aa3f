#pragma once

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace lumora::platform {
class DispatchQueue;
class NotificationCenter;
}  // namespace lumora::platform

namespace lumora::app {

class MediaKeyEventTapManager;

// The application's life around its window: the status-area item with "Resume" and "Quit", the
// window's look, the brightness-key tap, and what closing the window and quitting mean. GUI thread.
class AppDelegate final : public QObject {
public:
    static constexpr const char* kMainWindowTitle = "Kavo Lumora Center";
    static constexpr const char* kPopupMessage = "Lumora Center is running in the background";
    static constexpr const char* kGlassesMessage = "VeyraMessageFromLCX";

    // Without a Dock, "accessory" only records that the application lives in the status area.
    enum class ActivationPolicy { regular, accessory };

    struct Parts {
        platform::NotificationCenter* crossProcess = nullptr;  // null: the quit message goes nowhere
        MediaKeyEventTapManager* tapManager = nullptr;         // null: MediaKeyEventTapManager::shared()
        std::shared_ptr<platform::DispatchQueue> mainQueue;    // null: the process's main queue
    };

    explicit AppDelegate(Parts parts);
    ~AppDelegate() override;

    // Connects the delegate to the running QApplication: closing the last window never quits, and
    // quitting runs the termination work.
    void attach();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Always false; the first time the application moves to the status area with a short popup, unless
    // the window closes because the application quits.
    bool applicationShouldTerminateAfterLastWindowClosed();
    void resumeApp();
    void quit();
    void applicationWillTerminate();
    void showPopupFromStatusMenuItem();
    void bringMainWindowToFront();
    void sendQuitToGlasses();

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* menu() const { return menu_.get(); }
    QWidget* popup() const { return popup_; }
    bool isWindowVisible() const { return isWindowVisible_; }
    ActivationPolicy activationPolicy() const { return activationPolicy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::DispatchQueue& mainQueue() const;
    MediaKeyEventTapManager& tapManager() const;

    Parts parts_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QWidget* popup_ = nullptr;  // owned by its pending hide, deleted then
    bool isWindowVisible_ = true;
    bool quitting_ = false;  // a quit is closing the windows: no popup for that
    ActivationPolicy activationPolicy_ = ActivationPolicy::regular;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // delayed work checks it
};

}  // namespace lumora::app
