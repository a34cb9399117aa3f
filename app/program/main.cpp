// The program: Contents/MacOS/lumora-center; its flags are StartupOptions::usage().
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "lumora/app/app_delegate.h"
#include "lumora/app/brightness_overlay.h"
#include "lumora/app/lumora_center_app.h"
#include "lumora/app/main_window.h"
#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/app/monitor_reach_check.h"
#include "lumora/app/page_ready_watch.h"
#include "lumora/app/qt_main_queue.h"
#include "lumora/app/qt_screen_source.h"
#include "lumora/app/single_instance.h"
#include "lumora/app/stored_options.h"
#include "lumora/app/window_walk.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/sdk_version.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/running_work.h"
#include "lumora/platform/system_log.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/platform/window_control.h"
#include "lumora/uikit/theme_environment.h"

namespace {

using namespace lumora;

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t terminationAsked = 0;  // for the moments before the event loop

void onTerminationSignal(int) {
    terminationAsked = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT are caught from the first moment of a start: one that comes before the event loop
// runs waits in the pipe, and the loop's first turn ends it like any other quit, so the termination
// work runs whenever the signal came.
void catchTerminationSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The caught signals end the event loop.
void quitOnTerminationSignals(QObject* parent) {
    if (signalPipe[0] < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
}

// The termination work while the event loop runs, for an exit() called from inside it: Qt calls
// exit(1) there when it loses its display connection (the X server ended, xkill, a logout). The static
// destructors would then run under the threads of every queue and of the media player, which still
// use them; instead the program ends as a quit ends it for the user (the glasses' host is told, the
// settings land) and the process goes with the status asked for, never by a signal.
std::function<void()>* terminationInTheLoop = nullptr;  // main thread only
pthread_t mainThread = ::pthread_self();

void endFromInsideTheLoop(int status, void*) {
    if (!::pthread_equal(::pthread_self(), mainThread)) return;
    auto* work = std::exchange(terminationInTheLoop, nullptr);
    if (work == nullptr) return;  // main's own end, or a second handler of the same exit
    (*work)();
    std::fflush(nullptr);
    ::_exit(status);
}

// Registered again as pages come: whichever copy runs first ends the process, so a library's statics
// made since (the media player's, with the tutorial's video) are not destroyed before it.
void endExitsFromInsideTheLoop() { ::on_exit(endFromInsideTheLoop, nullptr); }

// Qt says that it lost its display connection just before it calls exit(1): the termination work runs
// at that word, before exit() runs a handler that a library's threads (the media player's, started
// with a clip) registered after ours and still use.
QtMessageHandler messagesBefore = nullptr;
constexpr const char* kLostDisplayWords = "The X11 connection broke";

void endAtALostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (messagesBefore) {
        messagesBefore(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    if (type == QtWarningMsg && message.startsWith(QLatin1String(kLostDisplayWords))) {
        endFromInsideTheLoop(1, nullptr);
    }
}

// With LUMORA_REPORT_RUNNING_WORK set (the tests of the program's end), the tasks of our queues and the
// threads of our services still running once everything main made is gone: none, when no work outlives
// the program.
void reportRunningWork() {
    if (!std::getenv("LUMORA_REPORT_RUNNING_WORK")) return;
    // A task that told its waiter it is done still unwinds (its count, its captures) for a moment; on a
    // loaded machine the waiter can reach this line first. Work that outlives main runs on far longer.
    constexpr auto kSettle = std::chrono::seconds(1);
    const auto settled = std::chrono::steady_clock::now() + kSettle;
    auto names = platform::runningWork();
    while (!names.empty() && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        names = platform::runningWork();
    }
    std::string listed;
    for (const auto& name : names) listed += (listed.empty() ? " (" : ", ") + name;
    if (!listed.empty()) listed += ")";
    std::printf("Running at the end: %zu%s\n", names.size(), listed.c_str());
    std::fflush(stdout);
}

// Every change of the screens or their geometry is announced to the device finders: from the display
// registry where it hears of them from the desktop itself, else from Qt's screens.
void announceScreenChanges(QApplication& application, const std::shared_ptr<platform::DispatchQueue>& queue) {
    const auto announce = [] {
        platform::applicationNotificationCenter().post(platform::kDidChangeScreenParametersNotification, {});
    };
    if (platform::displayRegistry()->setScreenChangeCallback(queue, announce)) return;
    const auto watch = [announce](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, announce);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(&application, &QGuiApplication::screenAdded, qApp, [announce, watch](QScreen* screen) {
        watch(screen);
        announce();
    });
    QObject::connect(&application, &QGuiApplication::screenRemoved, qApp, announce);
}

std::optional<platform::DisplayBounds> boundsOfDisplay(std::uint32_t displayId) {
    for (const auto& display : platform::displayRegistry()->onlineDisplays()) {
        if (display.displayId == displayId) {
            return display.bounds;
        }
    }
    return std::nullopt;
}

// "1 monitor", "2 monitors".
std::string monitorCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " monitor" : " monitors");
}

// A feature that is a link: its address was opened, the window keeps its page.
void reportLinkFeature(const std::string& feature) {
    std::printf(
        "lumora-center: --feature: \"%s\" is a link; its address was opened and the window keeps "
        "its page\n",
        feature.c_str());
    std::fflush(stdout);
}

// The review picture: written once the page is ready (or after 10 s as it is then), then the program
// ends. A feature the sidebar does not list ends it with a message instead.
void takeScreenshotWhenReady(app::MainWindow& window, const std::string& file, const std::string& feature) {
    app::whenPageReady(window, feature, std::chrono::seconds(10), [&window, file, feature](auto state) {
        if (state == app::PageReadyWatch::State::featureMissing) {
            std::string names;
            for (const auto& listed : window.model().listedFeatures()) {
                names += (names.empty() ? "" : ", ") + listed.featureName;
            }
            std::fprintf(stderr, "lumora-center: --feature: the sidebar lists no \"%s\" (it lists: %s)\n",
                         feature.c_str(), names.c_str());
            QCoreApplication::exit(2);
            return;
        }
        if (state == app::PageReadyWatch::State::waiting) {
            std::fprintf(stderr, "lumora-center: the page was still busy after 10 s; pictured as it is\n");
        }
        if (state == app::PageReadyWatch::State::link) {
            reportLinkFeature(feature);
        }
        const bool saved = app::saveWindowScreenshot(window, QString::fromStdString(file));
        std::printf(saved ? "Screenshot written to %s\n" : "Screenshot could not be written to %s\n",
                    file.c_str());
        std::fflush(stdout);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// "--feature NAME" without a picture: the feature is selected once listed. A change of monitor in the
// first seconds (the simulated glasses arriving after the monitors) rebuilds the sidebar, which then
// selects its first feature: while the window still showed the asked one, it is selected again.
void selectFeatureWhenListed(app::MainWindow& window, const std::string& feature,
                             std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    app::whenPageReady(window, feature, std::max(left, std::chrono::milliseconds(1000)),
                       [&window, feature, until](auto state) {
        if (state == app::PageReadyWatch::State::featureMissing) {
            std::fprintf(stderr, "lumora-center: --feature: the sidebar lists no \"%s\"\n", feature.c_str());
            return;
        }
        if (state == app::PageReadyWatch::State::link) {
            reportLinkFeature(feature);
            return;
        }
        if (std::chrono::steady_clock::now() >= until) return;
        auto& manager = *window.model().parts().pluginManager;
        auto watch = std::make_shared<sdk::Connection>();
        *watch = manager.currentDevice.observe([&window, feature, until, watch](const auto&) {
            const auto& shown = window.model().parts().pluginManager->currentFeature.get();
            const bool stillShown = shown && shown->featureName == feature;
            watch->disconnect();
            // Once the new monitor's sidebar is built; nothing when the user went elsewhere meanwhile.
            if (stillShown) {
                QTimer::singleShot(0, &window, [&window, feature, until] {
                    selectFeatureWhenListed(window, feature, until);
                });
            }
        });
        // The request lapses with its time.
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()),
                           &window, [watch] { watch->disconnect(); });
    });
}

// "velmorTheme" walks into "velmor".
std::string lookFolderName(const sdk::ThemeKey& look) {
    std::string name(sdk::themeKeyString(look));
    if (name.size() > 5 && name.ends_with("Theme")) name.resize(name.size() - 5);
    return name;
}

// To a hundredth of a millisecond ("6.25"): the window comes a few milliseconds after main(), and whole
// milliseconds cannot tell one start from another. Written with a point whatever the locale says.
std::string millisecondsSince(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long hundredths = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

// "--kvm-switch": the running application on this data folder switches its monitor's KVM source. It
// needs no display, so a shortcut of any session (Wayland too) can run it.
int askToSwitchKVM() {
    app::SingleInstance instance(platform::Paths::dataFolder());
    if (!instance.anotherIsRunning()) {
        std::fprintf(
            stderr,
            "lumora-center: --kvm-switch: Lumora Center is not running, so no monitor was switched\n");
        return 1;
    }
    const auto bus = platform::sessionMessageBus();
    const auto answer = bus ? instance.askToSwitchKVM(*bus) : app::SingleInstance::KVMSwitchAnswer{};
    if (!answer.sent) {
        std::fprintf(stderr,
                     "lumora-center: --kvm-switch: the running Lumora Center could not be reached over the "
                     "session bus\n");
        return 1;
    }
    if (!answer.answered) {
        std::fprintf(stderr,
                     "lumora-center: --kvm-switch: the running Lumora Center did not say in time whether a "
                     "monitor was switched\n");
        return 1;
    }
    std::printf("%s\n", answer.outcome.c_str());
    return answer.switched ? 0 : 1;
}

// Our own windows carry the application's identifier, so the window tools leave them alone.
constexpr const char* kBundleIdentifier = "com.kavo.display.LumoraCenter";

// Qt's screens as the compositor of a Wayland session places them, kept up to date in `layout`.
void followQtScreens(QApplication& application,
                     const std::shared_ptr<platform::SnapshotDesktopLayout>& layout) {
    const auto update = [layout] {
        std::vector<platform::ArrangedScreen> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect frame = screen->geometry();
            screens.push_back(
                {screen->name().toStdString(),
                 {},
                 {},
                 {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())},
                 0,
                 {}});
        }
        layout->update(std::move(screens));
    };
    const auto watch = [update](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, update);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(&application, &QGuiApplication::screenAdded, qApp, [update, watch](QScreen* screen) {
        watch(screen);
        update();
    });
    QObject::connect(&application, &QGuiApplication::screenRemoved, qApp, update);
    update();
}

// The desktop's services of this session (keys, brightness keys, pointer, windows, screens, display
// configuration, capture, colour profiles), chosen and opened in one place; the simulations stay where
// the session has no counterpart, and the log says why.
std::unique_ptr<platform::DesktopServices> openDesktop(
    QApplication& application, const app::StartupOptions& options,
    const std::shared_ptr<platform::DispatchQueue>& queue) {
    const QString qtPlatform = QGuiApplication::platformName();
    platform::DesktopOpenRequest request;
    request.facts = platform::readDesktopFacts([](const char* name) { return std::getenv(name); },
                                               qtPlatform.toStdString(), options.simulate);
    request.queue = queue;
    request.ownWindowAt = [](double x, double y) {
        return QApplication::topLevelAt(QPoint(static_cast<int>(x), static_cast<int>(y))) != nullptr;
    };
    request.ownIdentifier = kBundleIdentifier;
    if (qtPlatform == QLatin1String("wayland")) {
        auto snapshot = std::make_shared<platform::SnapshotDesktopLayout>("the compositor");
        followQtScreens(application, snapshot);
        request.compositorLayout = snapshot;
    }
    request.log = &sdk::sdkSystemLog();
    return platform::DesktopServices::open(std::move(request));
}

// Under the counting clock (tests of the whole program), how many protocol waits the process had begun
// by `moment`, so a test reads what came before what without timing it.
void reportCountedWaits(const char* moment) {
    if (!platform::countingClockInUse()) return;
    std::printf("Counted waits before %s: %lld\n", moment,
                static_cast<long long>(platform::clockWaitsInProcess().count));
}

// Runs `then` once on the GUI thread after `window` has drawn its first frame, or after `latest` should
// it draw none (a window system that never exposes it). Any widget of the window may be the first one
// painted: its children cover the window whole.
class AfterFirstFrame final : public QObject {
public:
    AfterFirstFrame(QWidget& window, std::chrono::milliseconds latest, std::function<void()> then)
        : QObject(&window), window_(window), then_(std::move(then)) {
        qApp->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { run(); });
    }
    ~AfterFirstFrame() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            qApp->removeEventFilter(this);
            // Queued behind the frame being painted and handed to the window system.
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run() {
        qApp->removeEventFilter(this);
        if (auto then = std::exchange(then_, nullptr)) then();
    }
    QWidget& window_;
    std::function<void()> then_;
};

template <typename T>
std::shared_ptr<T> unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

}  // namespace

namespace {

// The flags that end the run before anything starts (a wrong one, --help, --version, --kvm-switch): the
// exit status, else nothing.
std::optional<int> endWithoutTheApplication(const app::StartupOptions& options) {
    if (!options.error.empty()) {
        std::fprintf(stderr, "lumora-center: %s\n%s", options.error.c_str(), app::StartupOptions::usage());
        return 2;
    }
    if (options.help) {
        std::printf("Lumora Center %s\n%s", sdk::sdkVersionText(), app::StartupOptions::usage());
        return 0;
    }
    if (options.version) {
        std::printf("Lumora Center %s\n", sdk::sdkVersionText());
        if (sdk::KavoCryptKeys::buildUsesDevelopmentPieces()) {
            std::printf("service-log key: the published development key is built in (not for release)\n");
        }
        return 0;
    }
    if (options.kvmSwitch) {
        return askToSwitchKVM();
    }
    return std::nullopt;
}

// A start that finds another application on its data folder asks it for its window: the exit status
// when this start ends there, else nothing (the other one has ended meanwhile and this start goes on).
std::optional<int> handOverToTheRunningOne(app::SingleInstance& instance, bool screenshot) {
    if (screenshot) {
        std::fprintf(stderr, "lumora-center: Lumora Center is already running on %s; no picture taken\n",
                     platform::Paths::dataFolder().c_str());
        return 1;
    }
    const auto bus = platform::sessionMessageBus();
    if (!bus) {
        std::printf("Lumora Center is already running\n");  // and cannot be asked for its window
        return 0;
    }
    // One that is quitting answers no more and lets the folder go as its window goes: this start
    // then goes on, as the next application. The token a Wayland desktop gave this launch goes
    // along: with it the compositor lets the running one take the focus.
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (instance.askToShowWindow(*bus, std::chrono::seconds(15),
                                 [&instance] { return terminationAsked != 0 || instance.tryAgain(); },
                                 token ? token : "")) {
        std::printf("Lumora Center is already running: its window is shown\n");
        return 0;
    }
    if (terminationAsked != 0) {
        return 0;  // told to end while it asked: nothing of it has started
    }
    if (!instance.holdsTheFolder() && !instance.tryAgain()) {
        std::fprintf(stderr,
                     "lumora-center: Lumora Center is already running on %s but did not answer in 15 s; "
                     "no window was shown\n",
                     platform::Paths::dataFolder().c_str());
        return 1;
    }
    return std::nullopt;
}

void nameTheApplication() {
    // The id of the desktop entry, so that docks match the window to its launcher: on X11 it is the
    // window's WM_CLASS class (the application name), on Wayland its app id (the desktop file name).
    QApplication::setApplicationName(QString::fromUtf8(platform::kProgramAppId));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(platform::kProgramAppId));
    // Where a person reads or hears the program's name (a title a box leaves empty, a screen reader's
    // name of the application): the desktop entry's Name, never the id.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(app::AppDelegate::kDisplayName));
    app::AppDelegate::nameApplicationForAssistiveTechnology();
    QApplication::setApplicationVersion(QString::fromUtf8(sdk::sdkVersionText()));
}

// The look a start asks for (--look) is stored as the settings page stores a choice, so no monitor's
// own look replaces it.
void selectTheLookAskedFor(const app::StartupOptions& options) {
    if (options.lookName.empty()) return;
    const bool velmor = options.lookName == "velmor";
    const bool qor = options.lookName == "qor";
    platform::standardUserDefaults().setString(app::kThemeOptionKey, velmor ? app::kThemeOptionVelmor
                                                                     : qor  ? app::kThemeOptionGaming
                                                                            : app::kThemeOptionStandard);
    sdk::ThemeEnvironment::shared().selectTheme(velmor ? sdk::ThemeKey::velmorTheme
                                                : qor  ? sdk::ThemeKey::qorTheme
                                                       : sdk::ThemeKey::standardTheme);
}

// The notices other programs on the session bus hear, under the application's bus name; in-process
// only where there is no session bus.
std::unique_ptr<platform::NotificationCenter> openCrossProcessNotices() {
    std::unique_ptr<platform::NotificationCenter> crossProcess = platform::makeSessionBusNotificationCenter();
    if (!crossProcess) {
        crossProcess = std::make_unique<platform::InProcessNotificationCenter>();  // no session bus
    } else if (!platform::sessionMessageBus()->claimName(app::SingleInstance::kApplicationBusName)) {
        std::fprintf(stderr, "lumora-center: the session-bus name com.kavo.LumoraCenter is taken\n");
    }
    return crossProcess;
}

// The session bus may go while the program runs (a logout, the bus restarted): said once, and the
// program goes on without it, as it would have started without one. The observer's id, 0 without a bus.
platform::MessageBus::ObserverId sayWhenTheSessionBusGoes(
    const std::shared_ptr<app::QtMainQueue>& mainQueue) {
    const auto bus = platform::sessionMessageBus();
    if (!bus) return 0;
    return bus->observeConnectionLoss(mainQueue, [] {
        const char* said = "the session bus is gone; going on without it";
        std::fprintf(stderr, "lumora-center: %s\n", said);
        sdk::sdkSystemLog().write(platform::SystemLogType::Info, "LumoraCenter", said);
    });
}

// What the main window is made of: the application's model, the look, and the desktop's brightness keys.
app::MainWindowParts windowPartsOf(app::LumoraCenterApp& lumora, app::MediaKeyEventTapManager& tap,
                                   const std::shared_ptr<app::QtMainQueue>& mainQueue,
                                   const app::StartupOptions& options) {
    app::MainWindowParts windowParts;
    windowParts.pluginManager = lumora.pluginManager();
    windowParts.devicesList = lumora.devicesList();
    windowParts.applicationSetting = unowned(lumora.applicationSetting());
    windowParts.userPreferences = unowned(lumora.userPreferences());
    windowParts.softwareUpdateInformation = lumora.softwareUpdateInformation();
    windowParts.themeProvider = &sdk::ThemeEnvironment::shared();
    windowParts.mainQueue = mainQueue;
    windowParts.desktop.setBrightnessTapEnabled = [&tap](bool enabled) { tap.setEventTapEnabled(enabled); };
    windowParts.desktop.isProcessTrusted = [&tap] { return tap.isProcessTrusted(); };
    windowParts.desktop.brightnessKeysTakenElsewhere = [&tap] { return tap.keysTakenElsewhere(); };
    if (!options.walkFolder.empty()) {
        // A walk tries Help and the features that are links too; it leaves the desktop's browser alone.
        windowParts.desktop.openAddress = [](const std::string& address) {
            std::printf("walk: the address %s is not opened\n", address.c_str());
            return true;
        };
    }
    return windowParts;
}

// A walk through the window, a picture of it, or a feature to show first, as the options ask.
void doWhatTheOptionsAskOfTheWindow(app::MainWindow& window, const app::StartupOptions& options,
                                    bool screenshot) {
    if (!options.walkFolder.empty()) {
        const std::filesystem::path definition(options.simulationFile);
        app::startWindowWalk(window,
                             {options.walkFolder, definition.empty() ? "default" : definition.stem().string(),
                              lookFolderName(sdk::ThemeEnvironment::shared().currentTheme())},
                             [](int status) { QCoreApplication::exit(status); });
    } else if (screenshot) {
        takeScreenshotWhenReady(window, options.screenshotFile, options.featureName);
    } else if (!options.featureName.empty()) {
        selectFeatureWhenListed(window, options.featureName,
                                std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }
}

// The requests of later starts, over the session bus: a KVM switch (told to the KVM plug-in once it is
// loaded, its outcome told back) and the window. The id of the outcome's observer, 0 without a bus.
platform::NotificationCenter::ObserverId answerOtherStarts(
    app::SingleInstance& instance, app::LumoraCenterApp& lumora, app::AppDelegate& delegate,
    const std::shared_ptr<app::QtMainQueue>& mainQueue) {
    const auto bus = platform::sessionMessageBus();
    if (!bus) return 0;
    instance.answerKVMSwitchRequests(bus, mainQueue, [&lumora](const std::string& requester) {
        std::printf("Another start asked for a KVM switch\n");
        std::fflush(stdout);
        // The KVM plug-in hears it once it is loaded: a request made while the program starts waits.
        lumora.pluginManager()->whenPluginsLoaded([requester] {
            platform::applicationNotificationCenter().post(platform::kKVMSwitchRequestNotification,
                                                           {{platform::kKVMSwitchRequesterKey, requester}});
        });
    });
    // The plug-in's answer goes back to the start that asked.
    const auto kvmOutcomeObserver = platform::applicationNotificationCenter().addObserver(
        platform::kKVMSwitchOutcomeNotification,
        [&instance, weakBus = std::weak_ptr<platform::MessageBus>(bus)](
            const std::string&, const platform::NotificationUserInfo& answer) {
            const auto liveBus = weakBus.lock();
            const auto requester = answer.find(platform::kKVMSwitchRequesterKey);
            if (!liveBus || requester == answer.end() || requester->second.empty()) return;
            const auto outcome = answer.find(platform::kKVMSwitchOutcomeKey);
            const auto switched = answer.find(platform::kKVMSwitchedKey);
            instance.tellKVMSwitchOutcome(*liveBus, requester->second,
                                          switched != answer.end() && switched->second == "1",
                                          outcome == answer.end() ? std::string() : outcome->second);
        });
    instance.answerShowRequests(
        bus, mainQueue, [shown = QPointer<app::AppDelegate>(&delegate)](const std::string& activationToken) {
            if (shown) {
                std::printf("Another start asked for the window: shown%s\n",
                            activationToken.empty() ? "" : " (with its activation token)");
                std::fflush(stdout);
                shown->resumeApp(activationToken);
            }
        });
    return kvmOutcomeObserver;
}

// Asks, once the window's first frame is out, whether a real monitor answers: `searched` at once when
// one does; where none does, the switch to simulated monitors with the reasons, and `awaitingSimulated`
// until they are listed.
std::unique_ptr<app::MonitorReachCheck> checkWhetherAMonitorAnswers(
    app::LumoraCenterApp& lumora, const std::shared_ptr<app::QtMainQueue>& mainQueue, app::MainWindow& window,
    bool& awaitingSimulated, const std::function<void()>& searched) {
    auto reachCheck = std::make_unique<app::MonitorReachCheck>(
        app::MonitorReachCheck::Parts{lumora.devicesList(), mainQueue, nullptr, {}},
        [&window, &awaitingSimulated, searched](const app::MonitorReachCheck::Outcome& outcome) {
            if (outcome.answered) {
                reportCountedWaits("the first answer");
                std::fflush(stdout);
                searched();
                return;
            }
            std::string why;
            if (!app::fallBackToSimulatedDisplays(&why)) {
                std::fprintf(stderr, "lumora-center: %s\n", why.c_str());
                searched();
                return;
            }
            const auto notice = app::simulatedMonitorNotice(outcome.displays);
            std::printf("Lumora Center %s: simulated screens (%s)\n", sdk::sdkVersionText(), why.c_str());
            for (const auto& line : notice) std::printf("  %s\n", line.c_str());
            reportCountedWaits("the switch to simulated monitors");
            std::fflush(stdout);
            window.showSimulationNotice(notice);
            awaitingSimulated = true;
            // The finders read the registry anew, now the simulated one.
            platform::applicationNotificationCenter().post(platform::kDidChangeScreenParametersNotification,
                                                           {});
        });
    // Its questions go out once the window's first frame is out: asked before it, the monitors'
    // threads held the frame back.
    new AfterFirstFrame(window, std::chrono::seconds(1), [check = reachCheck.get()] { check->start(); });
    return reachCheck;
}

int run(int argc, char** argv, std::chrono::steady_clock::time_point started) {
    const auto options = app::StartupOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = endWithoutTheApplication(options)) return *status;
    catchTerminationSignals();
    const bool screenshot = !options.screenshotFile.empty() || !options.walkFolder.empty();
    if (screenshot && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!screenshot && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
               !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "lumora-center: no display here; for a picture of the window run\n"
                     "  lumora-center --simulate --screenshot out.png\n");
        return 1;
    }

    // The user defaults are read on their own thread while Qt and the desktop's services start; the
    // first read of a value (the look, before the window) waits for them.
    platform::standardUserDefaults();

    // One application per data folder: a later start on it brings the running one's window forward.
    app::SingleInstance instance(platform::Paths::dataFolder());
    if (instance.cannotLock()) {
        std::fprintf(stderr,
                     "lumora-center: the data folder's lock cannot be made (%s), so one application per data "
                     "folder cannot be kept to; not starting\n",
                     instance.lockProblem().c_str());
        return 1;
    }
    if (instance.anotherIsRunning()) {
        if (const auto status = handOverToTheRunningOne(instance, screenshot)) return *status;
    }

    QApplication application(argc, argv);
    quitOnTerminationSignals(&application);
    nameTheApplication();
    auto mainQueue = std::make_shared<app::QtMainQueue>();
    platform::setMainQueue(mainQueue);
    // Last before the application object: once the window, the plug-ins and the services below are gone
    // and their threads joined, what they left queued for the main thread is destroyed here, while Qt
    // and every library still stand, and whatever a late thread posts after it is dropped. Left to the
    // application object, the queued tasks went with its own lock held, and those posted later with the
    // static destructors.
    const std::unique_ptr<app::QtMainQueue, void (*)(app::QtMainQueue*)> closeMainQueue(
        mainQueue.get(), [](app::QtMainQueue* queue) { queue->close(); });
    // The plug-ins' window tools read the session's screens through the platform layer, each with the
    // work area the window manager and the docks leave on it where the window control can tell.
    platform::setSystemScreenSource(
        std::make_shared<app::QtScreenSource>([](std::vector<platform::ScreenGeometry> screens) {
            const auto windows = platform::systemWindowControl();
            return windows ? windows->withWorkAreas(std::move(screens)) : screens;
        }));
    // Before the hotkey service, the brightness keys and the mouse monitor first take their sources.
    const auto desktop = openDesktop(application, options, mainQueue);
    // Asked for, the simulated screens come before the window; otherwise the real registry stays and
    // whether a monitor answers is told only once the window shows: no monitor is asked before it.
    std::string reason;
    const bool simulated = app::chooseSimulatedDisplays(options, &reason);
    if (simulated) {
        std::printf("Lumora Center %s: simulated screens (%s)\n", sdk::sdkVersionText(), reason.c_str());
    } else if (options.simulate) {
        std::fprintf(stderr, "lumora-center: %s\n", reason.c_str());
        return 1;
    } else {
        std::printf("Lumora Center %s\n", sdk::sdkVersionText());
    }
    std::fflush(stdout);

    const auto crossProcess = openCrossProcessNotices();
    const auto busLossObserver = sayWhenTheSessionBusGoes(mainQueue);
    auto& tap = app::MediaKeyEventTapManager::shared();
    tap.setPoster([](const std::string& name, const app::MediaKeyEventTapManager::UserInfo& userInfo) {
        app::LocalNotificationCenter::defaultCenter().post(name, userInfo);
    });
    auto overlay = std::make_shared<app::BrightnessOverlay>(mainQueue, boundsOfDisplay);
    platform::setSharedBrightnessDisplay(overlay);

    selectTheLookAskedFor(options);

    // The plug-ins' libraries wait until the window shows: it needs none of them, and their features
    // are only asked for once the finder lists a monitor.
    app::LumoraCenterApp::Environment environment;
    environment.pluginsAfterWindow = true;
    if (auto settings = desktop->displaySettings()) environment.displaySettings = settings;
    app::LumoraCenterApp lumora(std::move(environment));

    app::AppDelegate delegate({crossProcess.get(), &tap, mainQueue, nullptr, platform::sessionMessageBus()});
    delegate.attach();
    const auto kvmOutcomeObserver = answerOtherStarts(instance, lumora, delegate, mainQueue);
    delegate.applicationWillFinishLaunching();
    app::MainWindowParts windowParts = windowPartsOf(lumora, tap, mainQueue, options);
    // The plug-ins other than the finders, with the host's callbacks that reach them: once the finders'
    // first answer has listed the monitors, or when the search ends without one (see the loading below).
    bool otherPluginsQueued = false;
    const auto loadOtherPlugins = [&lumora, &otherPluginsQueued, queue = mainQueue.get()] {
        if (std::exchange(otherPluginsQueued, true)) return;
        queue->post([&lumora, queue] {
            lumora.loadPlugins();
            queue->post([&lumora] { lumora.registerHostCallbacks(); });
        });
    };
    // Until a finder's first answer the list is empty because no monitor has answered yet, not because
    // there is none: the window shows the busy overlay over its page, for at most a few seconds.
    bool searching = true;
    const auto searched = [&lumora, &searching, loadOtherPlugins] {
        loadOtherPlugins();
        if (std::exchange(searching, false)) lumora.applicationSetting().isShowingBusyView.set(false);
    };
    lumora.applicationSetting().isShowingBusyView.set(true);
    // Simulated when asked, the finders' first answer ends the search; real, the check of whether a
    // monitor answers does (below).
    const sdk::Connection firstReport =
        lumora.devicesList()->hasFinderReport.observe([searched, simulated](bool answered) {
            if (answered && simulated) searched();
        });
    QTimer::singleShot(std::chrono::seconds(3), &application, searched);
    app::MainWindow window(std::move(windowParts));
    // The launch fixes the window's flags: set before the first show, they need no second native window.
    delegate.applicationDidFinishLaunching();
    window.show();
    if (!lumora.userPreferences().isMediaKeyBrightnessControlEnabled()) {
        tap.setEventTapEnabled(false);
    }
    mainQueue->post([&lumora, started] {
        std::printf("Ready: %s, window shown, %s ms\n",
                    monitorCount(lumora.devicesList()->deviceList.get().size()).c_str(),
                    millisecondsSince(started).c_str());
        reportCountedWaits("the window");
        std::fflush(stdout);
    });
    // The finders search while the window draws its first frame; the other plug-ins come after the
    // search is settled, or at its end: loaded before it, their loading on this thread would hold the
    // answer back from the window, which needs them only for a monitor it lists, and their pages would
    // ask monitors that may not answer. The window's start task is queued by the loading, so it runs
    // after the device reports queued during loading.
    mainQueue->post([&lumora] { lumora.loadDeviceFinders(); });
    // The monitors answer on their queues after the window shows; the moment their records first fill
    // the list ends the start-up as a user sees it.
    bool listed = false;
    const sdk::Connection firstListing =
        lumora.devicesList()->deviceList.observe([&listed, started](const auto& devices) {
            if (listed || devices.empty()) return;
            listed = true;
            std::printf("Listed: %s, %s ms\n", monitorCount(devices.size()).c_str(),
                        millisecondsSince(started).c_str());
            reportCountedWaits("the listing");
            std::fflush(stdout);
        });

    // Real monitors that do not answer give way to simulated ones, with the reasons: told from the
    // finders' report, the monitors asked off this thread. The search ends once the simulated ones are
    // listed (the finders' next report after the switch), or at once when a real one answers.
    bool awaitingSimulated = false;
    const sdk::Connection simulatedListing =
        lumora.devicesList()->deviceList.observe([&awaitingSimulated, searched](const auto&) {
            if (std::exchange(awaitingSimulated, false)) searched();
        });
    std::unique_ptr<app::MonitorReachCheck> reachCheck;
    if (!simulated) {
        reachCheck = checkWhetherAMonitorAnswers(lumora, mainQueue, window, awaitingSimulated, searched);
    }

    announceScreenChanges(application, mainQueue);
    doWhatTheOptionsAskOfTheWindow(window, options, screenshot);
    if (options.exitAfterMs) {
        QTimer::singleShot(*options.exitAfterMs, &application, &QCoreApplication::quit);
    }
    std::function<void()> termination = [&delegate] {
        delegate.applicationWillTerminate();
        platform::standardUserDefaults().flush();
    };
    terminationInTheLoop = &termination;
    endExitsFromInsideTheLoop();
    messagesBefore = qInstallMessageHandler(endAtALostDisplay);
    // After the page is built: its player makes its statics as it is made.
    const sdk::Connection pageShown = lumora.pluginManager()->currentFeature.observe(
        [&application](const auto&) { QTimer::singleShot(0, &application, endExitsFromInsideTheLoop); });
    const int status = application.exec();
    terminationInTheLoop = nullptr;
    qInstallMessageHandler(messagesBefore);
    // The quit is over as the user sees it: the window goes now, and with it the data folder's lock, so a
    // start made while this process ends its work starts a window of its own.
    window.hide();
    platform::standardUserDefaults().flush();  // what the next start reads
    instance.release();
    // The monitors' exchanges under way give up at their next pause: what they would read has no page left.
    platform::endMonitorExchanges();
    if (const auto bus = platform::sessionMessageBus()) bus->removeObserver(busLossObserver);
    reachCheck.reset();
    platform::applicationNotificationCenter().removeObserver(kvmOutcomeObserver);
    platform::setSharedBrightnessDisplay(nullptr);
    platform::setSystemScreenSource(nullptr);
    desktop->shutDown();
    // The last changes land before the program ends, and the store's threads with them.
    platform::standardUserDefaults().flush();
    // An opener still running (the installer's) is left to the system; the thread waiting for it ends.
    platform::stopReapingLeftChildren();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    const int status = run(argc, argv, started);
    reportRunningWork();
    return status;
}
