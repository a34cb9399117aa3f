// Window snapping on GNOME Shell on Wayland: a Shell of the test's own (gnome-shell --headless, two
// 1920x1080 virtual monitors side by side, its own buses, settings and data folder) with our extension
// from the build tree, which reports the drags of another program's window (the tests' small Qt client,
// whose title bar Qt draws) and places windows; the controller fed by it, its overlay real Qt windows on
// the Shell, placed by the extension. The user's drags are played through the Shell's own remote input
// (RemoteDesktop on a screen cast of the first monitor), so the Shell itself moves the window as it
// would under a real pointer. Every frame is read back from the Shell.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frames/multi_frame_controller.h"
#include "lumora/gnome_shell_test_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/platform/gnome/gnome_shell_windows.h"
#include "pages/overlay_windows.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using lumora::testing::GnomeShellTestSession;
using Frame = GnomeShellTestSession::Frame;

class QtLoopQueue final : public platform::DispatchQueue {
public:
    void post(platform::Task task) override {
        QTimer::singleShot(0, qApp, [task = std::move(task)] { task(); });
    }
    void postAfter(std::chrono::milliseconds delay, platform::Task task) override {
        QTimer::singleShot(delay, qApp, [task = std::move(task)] { task(); });
    }
    bool isCurrent() const override { return QThread::currentThread() == qApp->thread(); }
};

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return GnomeShellTestSession::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        bound);
}

std::string text(const std::optional<Frame>& frame) {
    if (!frame) return "none";
    char line[96];
    std::snprintf(line, sizeof line, "%gx%g+%g+%g", frame->width, frame->height, frame->x, frame->y);
    return line;
}

// One Shell and one QApplication on it for the whole program.
class GnomeDesktop final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!GnomeShellTestSession::available()) return;
        const char* extension = std::getenv("LUMORA_SHELL_EXTENSION");
        session = new GnomeShellTestSession(extension ? extension : "", GnomeShellTestSession::Extension::enabled,
                                            std::chrono::seconds(190));
        if (!session->ready() || !session->startPipeWire()) return;
        ::setenv("WAYLAND_DISPLAY", GnomeShellTestSession::kWaylandSocket, 1);
        ::setenv("XDG_RUNTIME_DIR", session->runtimeFolder().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        ::unsetenv("DISPLAY");
        static int argc = 1;
        static char name[] = "multimonitor_frames_gnome_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete application;
        delete session;
    }
    static GnomeShellTestSession* session;
    static QApplication* application;
};
GnomeShellTestSession* GnomeDesktop::session = nullptr;
QApplication* GnomeDesktop::application = nullptr;
[[maybe_unused]] const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new GnomeDesktop);

// The two monitors with the work areas the Shell leaves on each (its top bar on the first), read at
// each call, as the program's screen source reads them.
class TwoMonitors final : public platform::ScreenSource {
public:
    explicit TwoMonitors(std::shared_ptr<platform::WindowControl> windows) : windows_(std::move(windows)) {}
    std::vector<platform::ScreenGeometry> screens() override {
        return windows_->withWorkAreas(
            {{"Meta-0", 0, 0, 1920, 1080, 0, 0, 1920, 1080}, {"Meta-1", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080}});
    }

private:
    std::shared_ptr<platform::WindowControl> windows_;
};

class FramesOnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GnomeShellTestSession::available()) GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
        ASSERT_TRUE(session && session->ready() && application) << "GNOME Shell did not start";
        // The monitors as the controller is given them: the first at 0,0 and primary, the second right of it.
        ASSERT_EQ(session->eval("[global.display.get_primary_monitor(), global.display.get_monitor_geometry(1).x]")
                      .value_or(""),
                  "[0,1920]");
        session->connection()->requestName(platform::kShellWindowsService);
        std::string why;
        windows = platform::GnomeShellWindows::open(session->connection(), queue, ::getpid(), {}, &why);
        ASSERT_TRUE(windows) << why;
        platform::setSystemWindowControl(windows);  // where the overlay asks for its places
        overlay = std::make_shared<QtOverlayHost>(std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES),
                                                  [] { return true; });
        ControllerServices services = fixture.services();
        services.mainQueue = queue;
        services.windowControl = windows;
        services.screenSource = std::make_shared<TwoMonitors>(windows);
        services.overlayHost = overlay;
        controller = std::make_shared<MultiFrameController>(services);
        controller->setUserConfig(MultiFrame{true, defaultSelectedLayoutItems()});
        const std::uint64_t mask = platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDown) |
                                   platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDragged) |
                                   platform::pointerEventMaskBit(platform::PointerEventType::leftMouseUp);
        token = windows->addGlobalMonitor(mask, [this](const platform::PointerEvent& event) {
            switch (event.type) {
                case platform::PointerEventType::leftMouseDown:
                    ++downs;
                    controller->onLeftMouseDown();
                    break;
                case platform::PointerEventType::leftMouseDragged:
                    ++drags;
                    lastDrag = {event.x, event.y};
                    controller->onLeftMouseDragged({sdk::MouseEventType::leftMouseDragged, event.x, event.y});
                    break;
                case platform::PointerEventType::leftMouseUp:
                    ++ups;
                    controller->onLeftMouseUp({sdk::MouseEventType::leftMouseUp, event.x, event.y});
                    break;
            }
            if (!overlay->windowFrame(kFrameEventTitle)) return;
            ++overlaySeen;
        });
        input = std::make_unique<lumora::testing::MutterRemoteInput>(session->connection(), "Meta-0");
        ASSERT_TRUE(input->ready()) << input->error();
        // On the second monitor's empty desktop, where no window opens.
        input->primeButtons(3800, 1000, [this](double x, double y) { return session->pointerReaches(x, y); });
    }
    void TearDown() override {
        input.reset();
        if (client > 0) session->end(client);
        controller.reset();
        overlay.reset();
        platform::setSystemWindowControl(nullptr);
        if (windows) windows->shutDown();
    }

    // Another program's window, 640x400, once the Shell shows it.
    bool openClient() {
        client = session->start({std::getenv("LUMORA_SHELL_TEST_WINDOW"), "snap-target", "640", "400"}, "client.log");
        return client > 0 && pumpUntil([this] { return session->windowFrame("snap-target").has_value(); });
    }

    void moveTo(double x, double y) {
        input->moveTo(x, y);
        pointer = {x, y};
    }
    // Moves the pointer and waits until the Shell has told of a step there (the window moves with it): a
    // step told on the way may still carry the pointer's place before.
    void dragTo(double x, double y) {
        moveTo(x, y);
        ASSERT_TRUE(pumpUntil([&] {
            return std::fabs(lastDrag.first - x) <= 1 && std::fabs(lastDrag.second - y) <= 1;
        })) << "no drag to " << x << "," << y << " reached the controller (the last at " << lastDrag.first << ","
            << lastDrag.second << ")";
    }
    // Presses on the window's title bar (Qt's, at the top of its frame) and drags it until the overlay
    // is open.
    void pressAndDragUntilTheOverlayOpens(const std::string& title) {
        const auto frame = session->windowFrame(title);
        ASSERT_TRUE(frame);
        double x = frame->x + frame->width / 2, y = frame->y + 12;
        const int pressed = downs;
        press(x, y, title);
        ASSERT_TRUE(pumpUntil([&] { return downs > pressed; }))
            << "the Shell told of no move (its grab: " << session->eval("global.display.get_grab_op()").value_or("?")
            << "); the client said:\n" << session->readLog("client.log");
        for (int step = 0; step < 40 && !overlay->windowFrame(kFrameEventTitle); ++step) {
            x += 7;
            y += 5;
            dragTo(x, y);
        }
        ASSERT_TRUE(overlay->windowFrame(kFrameEventTitle)) << "no overlay opened during the drag";
    }
    // A press once the Shell has the pointer there over that window (lumora/gnome_shell_test_session.h).
    void press(double x, double y, const std::string& title) {
        ASSERT_TRUE(session->pointerOnWindow(x, y, title, [this](double px, double py) { moveTo(px, py); }))
            << "the Shell has '" << session->windowUnderPointer() << "' under the pointer at "
            << session->eval("global.get_pointer()").value_or("?") << ", not " << title;
        input->button(true);
    }
    void release() {
        const int before = ups;
        input->button(false);
        ASSERT_TRUE(pumpUntil([&] { return ups > before; })) << "no release reached the controller";
        // A drop asks for its frame without waiting; the Shell's answer comes on the loop.
        ASSERT_TRUE(pumpUntil([&] { return controller->framesAwaitingAnswer() == 0; }))
            << "no answer to the drop";
    }

    std::pair<double, double> pointOf(FrameEventType type, std::int64_t frameID, std::int64_t layout = 14,
                                      std::int64_t style = 0) {
        const auto window = overlay->windowFrame(kFrameEventTitle);
        EXPECT_TRUE(window);
        for (const auto& target : controller->overlayContent().geometry.targets) {
            const bool screen = type == FrameEventType::layout || target.frameID == frameID;
            if (target.type == type && screen && target.layoutID == layout && target.layoutStyle == style) {
                return {window->x + target.rect.x + target.rect.width / 2,
                        window->y + target.rect.y + target.rect.height / 2};
            }
        }
        ADD_FAILURE() << "no such target";
        return {0, 0};
    }

    ::testing::AssertionResult frameBecomes(const std::string& title, Frame expected) {
        if (pumpUntil([&] { return session->windowFrame(title) == expected; }, std::chrono::seconds(10))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the frame is " << text(session->windowFrame(title)) << ", not "
                                             << text(expected);
    }

    // The work area of a monitor as the Shell has it.
    Frame workArea(int monitor) {
        const auto area = session->eval(
            "(() => { const a = global.workspace_manager.get_active_workspace().get_work_area_for_monitor(" +
            std::to_string(monitor) + "); return [a.x, a.y, a.width, a.height]; })()");
        Frame frame;
        EXPECT_TRUE(area && std::sscanf(area->c_str(), "[%lf,%lf,%lf,%lf]", &frame.x, &frame.y, &frame.width,
                                        &frame.height) == 4);
        return frame;
    }

    GnomeShellTestSession* const session = GnomeDesktop::session;
    QApplication* const application = GnomeDesktop::application;
    testing::TessalyFixture fixture;
    std::shared_ptr<QtLoopQueue> queue = std::make_shared<QtLoopQueue>();
    std::shared_ptr<platform::GnomeShellWindows> windows;
    std::shared_ptr<QtOverlayHost> overlay;
    std::shared_ptr<MultiFrameController> controller;
    std::optional<platform::PointerEventSource::Token> token;
    std::unique_ptr<lumora::testing::MutterRemoteInput> input;
    pid_t client = -1;
    int downs = 0, drags = 0, ups = 0, overlaySeen = 0;
    std::pair<double, double> pointer;
    std::pair<double, double> lastDrag{-1e9, -1e9};
};

TEST_F(FramesOnGnome, ADraggedWindowSnapsIntoTheFrameItIsDroppedOnAndOurOwnWindowNeverMoves) {
    QWidget ours;
    ours.setWindowTitle("Lumora Center");
    ours.resize(400, 300);
    ours.show();
    ASSERT_TRUE(pumpUntil([&] { return session->windowFrame("Lumora Center").has_value(); }));
    ASSERT_TRUE(openClient());

    const Frame first = workArea(0), second = workArea(1);
    struct Drop {
        const char* what;
        std::int64_t screen;
        std::int64_t layout;  // 14: the screen's whole tile; 1: the favourites' halves
        std::int64_t style;
        Frame region;
    };
    const Drop drops[] = {
        {"screen 2, whole", 2, 14, 0, second},
        {"screen 1, bottom half", 1, 1, 1,
         {first.x, first.y + first.height / 2, first.width, first.height / 2}},
        {"screen 1, whole", 1, 14, 0, first},
        {"screen 2, bottom half", 2, 1, 1,
         {second.x, second.y + second.height / 2, second.width, second.height / 2}},
    };
    const auto oursBefore = session->windowFrame("Lumora Center");
    bool checkedOverlayPlace = false;
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        pressAndDragUntilTheOverlayOpens("snap-target");
        const auto opened = overlay->windowFrame(kFrameEventTitle);
        ASSERT_TRUE(opened);
        if (!checkedOverlayPlace) {
            // The Shell has our overlay where the controller drew it (Qt alone cannot place it here).
            const Frame asked{opened->x, opened->y, opened->width, opened->height};
            EXPECT_TRUE(frameBecomes(kFrameEventTitle, asked)) << "the overlay is not where it is drawn";
            EXPECT_EQ(session->eval("global.get_window_actors().map(a => a.get_meta_window())"
                                    ".find(w => w.get_title() === 'FrameEvent').is_above()"),
                      std::optional<std::string>("true"));
            checkedOverlayPlace = true;
        }
        // Off the overlay (below it, or above where it reaches the screen's bottom), then onto the drop's.
        const double below = opened->y + opened->height + 40;
        dragTo(opened->x + opened->width / 2, below < 1070 ? below : opened->y - 40);
        if (drop.layout == 14) {
            const auto [x, y] = pointOf(FrameEventType::main, drop.screen);
            dragTo(x, y);
        } else {
            // By the screen's tile, as a hand goes to the strip under it: its preview opens and closes
            // on the way, and the frame's preview replaces it.
            const auto [mx, my] = pointOf(FrameEventType::main, drop.screen);
            dragTo(mx, my);
            const auto [sx, sy] = pointOf(FrameEventType::sub, drop.screen);
            dragTo(sx, sy);
            ASSERT_TRUE(controller->isLayoutVisable.get()) << "the strip opens the favourites";
            ASSERT_EQ(controller->currentScreenID(), drop.screen);
            const auto [x, y] = pointOf(FrameEventType::layout, drop.screen, drop.layout, drop.style);
            dragTo(x, y);
        }
        // The mask as the Shell has it: where the drop will put the window, kept above it.
        EXPECT_TRUE(frameBecomes(kFrameMaskTitle, drop.region)) << "the mask stands elsewhere";
        const auto mask = session->windowFrame(kFrameMaskTitle);
        EXPECT_EQ(session->eval("global.get_window_actors().map(a => a.get_meta_window())"
                                ".filter(w => w.get_title() === 'FrameMask').every(w => w.is_above())"),
                  std::optional<std::string>("true"));
        const auto before = session->windowFrame("snap-target");
        release();
        // The release has been answered by the Shell, which answers once the window has its frame: read
        // back at once, not after a wait.
        const auto dropped = session->windowFrame("snap-target");
        EXPECT_EQ(text(dropped), text(drop.region));
        EXPECT_TRUE(pumpUntil([&] { return !overlay->windowFrame(kFrameEventTitle); })) << "the overlay stayed";
        EXPECT_EQ(session->windowFrame("snap-target"), dropped) << "the frame did not hold";
        std::printf("GNOME Shell, %s: dragged to %s, mask %s, dropped: %s\n", drop.what, text(before).c_str(),
                    text(mask).c_str(), text(dropped).c_str());
    }

    // A short drag, which opens no overlay, snaps nothing: the window stays where the Shell put it.
    {
        const auto frame = session->windowFrame("snap-target");
        ASSERT_TRUE(frame);
        const double x = frame->x + frame->width / 2, y = frame->y + 12;
        const int pressed = downs, seen = overlaySeen;
        press(x, y, "snap-target");
        ASSERT_TRUE(pumpUntil([&] { return downs > pressed; })) << "the Shell told of no move";
        dragTo(x + 3, y + 2);
        dragTo(x + 6, y + 4);
        const auto dragged = session->windowFrame("snap-target");
        release();
        EXPECT_EQ(overlaySeen, seen) << "a short drag opened the overlay";
        EXPECT_FALSE(overlay->windowFrame(kFrameEventTitle));
        EXPECT_EQ(session->windowFrame("snap-target"), dragged);
        std::printf("GNOME Shell, short drag: from %s to %s, after release %s\n", text(frame).c_str(),
                    text(dragged).c_str(), text(session->windowFrame("snap-target")).c_str());
    }

    // Our own window was never moved; dragging it is not told to us, so nothing opens or snaps.
    EXPECT_EQ(session->windowFrame("Lumora Center"), oursBefore);
    ASSERT_TRUE(oursBefore);
    const int before = downs + drags + ups;
    double x = oursBefore->x + oursBefore->width / 2, y = oursBefore->y + 12;
    press(x, y, "Lumora Center");
    // Qt asks the Shell to move our window on the press, and the Shell's move starts then.
    ASSERT_TRUE(pumpUntil([&] { return session->eval("global.display.get_grab_op() !== 0").value_or("") == "true"; }))
        << "the Shell started no move of our window";
    for (int step = 0; step < 12; ++step) moveTo(x += 20, y += 10);
    // The window follows the pointer step by step, to as far as the pointer went.
    const Frame followed{oursBefore->x + 240, oursBefore->y + 120, oursBefore->width, oursBefore->height};
    ASSERT_TRUE(frameBecomes("Lumora Center", followed)) << "the Shell did not move our window with the pointer";
    const auto oursDragged = session->windowFrame("Lumora Center");
    input->button(false);
    // The Shell has handled the release once it answers (its calls are taken in order).
    ASSERT_TRUE(session->eval("true"));
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(downs + drags + ups, before) << "our own window's move was told";
    EXPECT_FALSE(overlay->windowFrame(kFrameEventTitle));
    EXPECT_EQ(session->windowFrame("Lumora Center"), oursDragged);
    std::printf("GNOME Shell, our own window: %s, dragged by the user to %s, left there\n", text(oursBefore).c_str(),
                text(oursDragged).c_str());
}

}  // namespace
}  // namespace lumora::multimonitor
