// A host of the display-services bundle that is not ours, with a window of its own, for the tests under
// GNOME Shell: it shows a plain Qt window titled "glasses-host", loads the bundle by dlopen, starts its
// relay (which claims the relay's bus name, as a host does at its start) and, at each SIGUSR1, runs the
// next of its steps through the bundle's C functions, saying each on standard output:
//   move:N        kavoMacService_moveWindowToDisplay(N)
//   fullscreen:B  kavoMacService_setWindowFullscreen(B != 0)
//   check         kavoMacService_checkUnityDisplayScreen(), its answer said
#include <dlfcn.h>
#include <signal.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<int> asked{0};

void onSignal(int) { asked.fetch_add(1); }

class Window final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x20, 0x50, 0x90)); }
};

template <typename Function>
Function symbol(void* bundle, const char* name) {
    auto* found = reinterpret_cast<Function>(::dlsym(bundle, name));
    if (!found) {
        std::fprintf(stderr, "window_host: the bundle has no %s\n", name);
        std::exit(3);
    }
    return found;
}

void noMessage(const char*, const char*, char* reply) { reply[0] = '\0'; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_host BUNDLE [move:N | fullscreen:B | check]...\n", stderr);
        return 2;
    }
    void* bundle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!bundle) {
        std::fprintf(stderr, "window_host: %s\n", ::dlerror());
        return 3;
    }
    const auto setCallback = symbol<void (*)(void (*)(const char*, const char*, char*))>(bundle, "kavoMacService_setIPCCallback");
    const auto move = symbol<void (*)(std::int32_t)>(bundle, "kavoMacService_moveWindowToDisplay");
    const auto fullscreen = symbol<void (*)(bool)>(bundle, "kavoMacService_setWindowFullscreen");
    const auto check = symbol<std::int32_t (*)()>(bundle, "kavoMacService_checkUnityDisplayScreen");
    const std::vector<std::string> steps(argv + 2, argv + argc);

    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigaction(SIGUSR1, &action, nullptr);

    QGuiApplication application(argc, argv);
    Window window;
    window.setTitle("glasses-host");
    window.resize(800, 500);
    window.show();
    setCallback(&noMessage);
    std::printf("relay started\n");
    std::fflush(stdout);

    std::size_t next = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        while (asked.load() > 0 && next < steps.size()) {
            asked.fetch_sub(1);
            const std::string& step = steps[next++];
            std::string said = step;
            if (step.rfind("move:", 0) == 0) {
                move(std::stoi(step.substr(5)));
            } else if (step.rfind("fullscreen:", 0) == 0) {
                fullscreen(step.substr(11) != "0");
            } else if (step == "check") {
                // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for " " + string.
                said += ' ';
                said += std::to_string(check());
            }
            std::printf("step %zu %s done\n", next, said.c_str());
            std::fflush(stdout);
        }
    });
    poll.start(20);
    return application.exec();
}
