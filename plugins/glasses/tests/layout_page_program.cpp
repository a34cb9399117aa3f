// veyra-layout-page-program: the Virtual Screen Setting page in a window of its own with the page's
// own alerts (a message box, the welcome's sheet), ended by SIGTERM as the application is (the signal
// ends the event loop through QCoreApplication::quit), for the tests of a quit while an alert is open:
//   --welcome   the first launch is due, so the welcome sheet opens when the page shows
//   --leaving   an editor holds unapplied changes and Gaming Mode is pressed: "Confirm Leaving" opens
// It prints "Alert: MESSAGE" once an alert is on screen, "Still running after the quit" when a quit
// left it running, and at its end "veyraFirstLaunch 0|1", "selectedLayoutMode N" and
// "IPDAdjustMode posts N".
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "layout/layout_mode_button.h"
#include "layout/screen_layout_setting_view.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/theme_environment.h"
#include "veyra_fixture.h"

using namespace lumora;

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Tells the test what is on screen and whether a quit was refused.
class Watcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                say("Alert: " + box->text().toStdString());
            } else if (auto* sheet = dynamic_cast<sdk::WindowSheet*>(watched)) {
                if (auto* dialog = dynamic_cast<sdk::BasicDialogView*>(sheet->dialog())) {
                    say("Alert: " + dialog->dialogTitle());
                }
            }
        } else if (watched == qApp && event->type() == QEvent::Quit) {
            // Runs only when the quit has not ended the event loops.
            QTimer::singleShot(0, [] { say("Still running after the quit"); });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool leaving = argc > 1 && std::strcmp(argv[1], "--leaving") == 0;
    const bool welcome = argc > 1 && std::strcmp(argv[1], "--welcome") == 0;
    if (!leaving && !welcome) {
        std::fputs("usage: veyra-layout-page-program --welcome | --leaving\n", stderr);
        return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    QApplication app(argc, argv);
    // As the application: closing the last window does not quit, only a quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    Watcher watcher;
    app.installEventFilter(&watcher);

    platform::MemoryUserDefaults defaults;
    auto queue = std::make_shared<platform::ManualQueue>();
    veyra::GlassesSettings settings(defaults, queue);
    auto bus = std::make_shared<veyra::testing::RecordingBus>();
    veyra::VeyraIPC channel(bus, queue);
    sdk::ThemeEnvironment theme(defaults);
    settings.setBool(veyra::GlassesKey::veyraFirstLaunch, welcome);
    settings.setBool(veyra::GlassesKey::veyraIsEnable, true);

    veyra::PageContext context;
    context.settings = &settings;
    context.channel = &channel;
    context.mainQueue = queue;
    context.themeProvider = &theme;
    QWidget window;
    auto* page = new veyra::ScreenLayoutSettingView(context, {}, &window);
    if (leaving) {
        page->controller().flags()->confirmForLeaving.set(true);
    }
    window.show();
    // The page's work waits on its queue: the welcome, or the press that asks to leave.
    QTimer::singleShot(0, [&] {
        if (leaving) {
            page->modeButton(veyra::LayoutMode::gameMode)->click();
        }
        queue->runUntilIdle();
    });
    const int status = QApplication::exec();
    queue->runUntilIdle();

    int adjustModes = 0;
    for (const auto& message : bus->messages()) {
        adjustModes += message.first == "IPDAdjustMode" ? 1 : 0;
    }
    say("veyraFirstLaunch " + std::to_string(settings.boolValue(veyra::GlassesKey::veyraFirstLaunch)));
    say("selectedLayoutMode " + std::to_string(settings.intValue(veyra::GlassesKey::selectedLayoutMode)));
    say("IPDAdjustMode posts " + std::to_string(adjustModes));
    return status;
}
