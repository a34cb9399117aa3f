// Window snapping on a real desktop: Xvfb with two RandR monitors (the second starting at x = 1920),
// a real window manager (openbox, icewm, fluxbox; none of them composites), another program's window
// (the tests' small X client) dragged by its title bar through XTest, the controller fed by the X11
// pointer source and moving windows through the window manager, its screens' work areas read as the
// program reads them, its overlay real Qt windows. Every result is read back from the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "frames/multi_frame_controller.h"
#include "lumora/platform/sim/simulated_window_control.h"
#include "lumora/platform/x11/x11_input.h"
#include "lumora/platform/x11/x11_window_control.h"
#include "lumora/x_test_server.h"
#include "pages/overlay_windows.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using Frame = lumora::testing::XTestServer::Frame;
using lumora::testing::XTestServer;

// Tasks on the Qt event loop, as the program's main queue runs them.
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

// Runs the Qt loop until `done` holds; false after the bound.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return XTestServer::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        bound);
}

using WindowManager = XTestServer::WindowManager;

// The two monitors with the work areas that the window manager and the docks leave on each, read at
// each call, as the program's screen source reads them.
class WorkAreaScreens final : public platform::ScreenSource {
public:
    explicit WorkAreaScreens(std::shared_ptr<platform::WindowControl> windows,
                             std::vector<platform::ScreenGeometry> monitors = {
                                 {"DP-1", 0, 0, 1920, 1080, 0, 0, 1920, 1080},
                                 {"HDMI-1", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080}})
        : windows_(std::move(windows)), monitors_(std::move(monitors)) {}
    std::vector<platform::ScreenGeometry> screens() override { return windows_->withWorkAreas(monitors_); }

private:
    std::shared_ptr<platform::WindowControl> windows_;
    std::vector<platform::ScreenGeometry> monitors_;
};

// One X server and one QApplication for the whole program (a process has one application); each test
// runs the window manager it asks for on it.
class Desktop final : public ::testing::Environment {
public:
    void SetUp() override {
        server = new XTestServer("3840x1080x24");
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        ASSERT_EQ(server->run({"xrandr", "--setmonitor", "DP-1", "1920/508x1080/286+0+0", "none"}), 0);
        // The one output of Xvfb goes to the second monitor, so its own whole-screen monitor goes away.
        ASSERT_EQ(server->run({"xrandr", "--setmonitor", "HDMI-1", "1920/508x1080/286+1920+0", "screen"}), 0);
        ::setenv("DISPLAY", server->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "multimonitor_frames_desktop_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete application;
        delete server;
    }

    static XTestServer* server;
    static QApplication* application;
    static std::optional<WindowManager> running;
};

XTestServer* Desktop::server = nullptr;
QApplication* Desktop::application = nullptr;
std::optional<WindowManager> Desktop::running;
[[maybe_unused]] const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

class FramesOnX11 : public ::testing::Test {
protected:
    virtual WindowManager windowManager() const { return WindowManager::openbox; }

    void SetUp() override {
        ASSERT_TRUE(application && server);
        if (Desktop::running != windowManager()) {
            Desktop::running.reset();
            ASSERT_TRUE(server->startWindowManager(windowManager()))
                << XTestServer::nameOf(windowManager()) << " did not manage the screen";
            Desktop::running = windowManager();
        }
        connection = platform::X11Connection::open(server->display());
        ASSERT_TRUE(connection && connection->xinputOpcode());
        windows = std::make_shared<platform::X11WindowControl>(connection, "com.kavo.display.LumoraCenter");
        pointer = std::make_shared<platform::X11PointerEventSource>(
            connection, queue,
            [](double x, double y) { return QApplication::topLevelAt(QPoint(int(x), int(y))) != nullptr; });
        // As the plug-in makes it: shaped where no compositing manager runs.
        overlay =
            std::make_shared<QtOverlayHost>(std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES),
                                            [windows = windows] { return windows->compositesWindows(); });
        ControllerServices services = fixture.services();
        services.mainQueue = queue;
        services.windowControl = windows;
        services.screenSource = std::make_shared<WorkAreaScreens>(windows);
        services.overlayHost = overlay;
        controller = std::make_shared<MultiFrameController>(services);
    }
    void TearDown() override {
        if (token) pointer->removeMonitor(*token);
        controller.reset();
        overlay.reset();
        if (connection) connection->close();
    }

    // MultiFrame switched on as the configuration file holds it; the host's mouse monitor then hands the
    // pointer's presses, drags and releases to the controller.
    void switchOn() {
        controller->setUserConfig(MultiFrame{true, defaultSelectedLayoutItems()});
        ASSERT_EQ(fixture.host->mouseRegistrations(), std::vector<std::string>{"+Tessaly"});
        const std::uint64_t mask =
            platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDown) |
            platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDragged) |
            platform::pointerEventMaskBit(platform::PointerEventType::leftMouseUp);
        token = pointer->addGlobalMonitor(mask, [this](const platform::PointerEvent& event) {
            switch (event.type) {
                case platform::PointerEventType::leftMouseDown:
                    ++downs;
                    controller->onLeftMouseDown({sdk::MouseEventType::leftMouseDown, event.x, event.y});
                    break;
                case platform::PointerEventType::leftMouseDragged:
                    ++drags;
                    controller->onLeftMouseDragged({sdk::MouseEventType::leftMouseDragged, event.x, event.y});
                    break;
                case platform::PointerEventType::leftMouseUp:
                    ++ups;
                    controller->onLeftMouseUp({sdk::MouseEventType::leftMouseUp, event.x, event.y});
                    break;
            }
        });
        ASSERT_TRUE(token);
    }

    // A mapped top-level window of that name, as the server lists it: its frame.
    std::optional<Frame> mappedWindowNamed(const std::string& name) const {
        std::optional<Frame> found;
        xcb_connection_t* c = connection->connection();
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, connection->root()), nullptr);
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) continue;
            auto* title = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                nullptr);
            if (title && std::string(static_cast<const char*>(xcb_get_property_value(title)),
                                     xcb_get_property_value_length(title)) == name) {
                found = server->outerFrame(children[i]);
            }
            std::free(title);
        }
        std::free(tree);
        return found;
    }

    // The overlay's windows are mapped and unmapped by this process's own connection, which the server
    // may not have read yet when another connection asks: wait until the server shows the change.
    bool becomesMapped(const std::string& name) const {
        return pumpUntil([&] { return mappedWindowNamed(name).has_value(); });
    }
    bool becomesUnmapped(const std::string& name,
                         std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
        return pumpUntil([&] { return !mappedWindowNamed(name); }, bound);
    }

    // The window's frame once the window manager has caught up: with the pointer's moves, which it
    // handles on events of its own after the controller has seen the same motion, and with every request
    // this process made (the Qt loop run, then this process's connection answered by the server).
    Frame settledFrame(std::uint32_t window) const {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (xcb_connection_t* c = connection->connection())
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        EXPECT_TRUE(server->windowManagerCaughtUp(std::chrono::seconds(20), window))
            << "the window manager did not answer";
        return server->outerFrame(window).value_or(Frame{});
    }

    // Another program's window, 640x400 at 500,200, once the window manager has framed it; 0 when it
    // never is.
    std::uint32_t openEditor(pid_t& process) {
        std::string line;
        process = server->start(
            {LUMORA_X_TEST_CLIENT, "Editor", "com.example.Editor", "500", "200", "640", "400"}, &line);
        const auto editor = static_cast<std::uint32_t>(std::stoul(line.empty() ? "0" : line));
        const bool framed = editor != 0 && pumpUntil([&] {
            const auto frame = server->outerFrame(editor);
            return server->managed(editor) && frame && frame->height > 400;
        });
        return framed ? editor : 0;
    }
    int xdotool(const std::vector<std::string>& arguments) { return server->xdotool(arguments); }
    void moveTo(double x, double y) {
        ASSERT_EQ(xdotool({"mousemove", std::to_string(int(x)), std::to_string(int(y))}), 0);
    }
    // Moves the pointer and waits until the controller has handled the drag it makes.
    void dragTo(double x, double y) {
        const int before = drags;
        moveTo(x, y);
        ASSERT_TRUE(pumpUntil([&] { return drags > before; })) << "no drag reached the controller";
    }

    // Presses on the window's title bar and drags it until the overlay is open.
    // Pressed while another window is active, the press itself activates it.
    void pressAndDragUntilTheOverlayOpens(std::uint32_t window,
                                          std::optional<std::uint32_t> activeBefore = {}) {
        ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(activeBefore.value_or(window))}), 0);
        const auto frame = server->outerFrame(window);
        ASSERT_TRUE(frame);
        double x = frame->x + frame->width / 2.0, y = frame->y + 8;  // on the title bar
        moveTo(x, y);
        const int pressed = downs;
        ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
        ASSERT_TRUE(pumpUntil([&] { return downs > pressed; }));
        // The window manager moves the window once the pointer passed its threshold; the controller sees
        // that on a later drag.
        for (int step = 0; step < 40 && !mappedWindowNamed(kFrameEventTitle); ++step) {
            x += 7;
            y += 5;
            dragTo(x, y);
        }
        ASSERT_TRUE(mappedWindowNamed(kFrameEventTitle)) << "no overlay opened during the drag";
    }

    // The middle of a drop target on the screen, with the overlay where the server has it.
    std::pair<double, double> pointOf(FrameEventType type, std::int64_t frameID, std::int64_t layout = 14,
                                      std::int64_t style = 0) {
        const auto window = mappedWindowNamed(kFrameEventTitle);
        EXPECT_TRUE(window);
        for (const auto& target : controller->overlayContent().geometry.targets) {
            // A frame of the favourites panel belongs to the screen whose strip opened it.
            const bool screen = type == FrameEventType::layout || target.frameID == frameID;
            if (target.type == type && screen && target.layoutID == layout && target.layoutStyle == style) {
                return {window->x + target.rect.x + target.rect.width / 2,
                        window->y + target.rect.y + target.rect.height / 2};
            }
        }
        ADD_FAILURE() << "no such target";
        return {0, 0};
    }

    void release() {
        const int released = ups;
        ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
        ASSERT_TRUE(pumpUntil([&] { return ups > released; }));
        // A drop asks for its frame without waiting; the window manager's answer comes on the loop.
        ASSERT_TRUE(pumpUntil([&] { return controller->framesAwaitingAnswer() == 0; }))
            << "no answer to the drop";
    }

    ::testing::AssertionResult frameBecomes(std::uint32_t window, Frame expected) {
        if (pumpUntil([&] { return server->outerFrame(window) == expected; }, std::chrono::seconds(10))) {
            return ::testing::AssertionSuccess();
        }
        const auto frame = server->outerFrame(window).value_or(Frame{});
        return ::testing::AssertionFailure()
               << "the frame is " << frame.width << "x" << frame.height << "+" << frame.x << "+" << frame.y;
    }

    XTestServer* const server = Desktop::server;
    QApplication* const application = Desktop::application;
    testing::TessalyFixture fixture;
    std::shared_ptr<QtLoopQueue> queue = std::make_shared<QtLoopQueue>();
    std::shared_ptr<platform::X11Connection> connection;
    std::shared_ptr<platform::X11WindowControl> windows;
    std::shared_ptr<platform::X11PointerEventSource> pointer;
    std::shared_ptr<QtOverlayHost> overlay;
    std::shared_ptr<MultiFrameController> controller;
    std::optional<platform::PointerEventSource::Token> token;
    int downs = 0, drags = 0, ups = 0;
};

TEST_F(FramesOnX11, ADraggedWindowSnapsIntoTheRegionItIsDroppedOnAndOurOwnWindowStays) {
    // The desktop as Qt sees it matches the screens the controller is given.
    std::set<std::pair<int, int>> origins;
    for (const QScreen* screen : QGuiApplication::screens()) {
        EXPECT_EQ(screen->geometry().size(), QSize(1920, 1080));
        origins.insert({screen->geometry().x(), screen->geometry().y()});
    }
    ASSERT_EQ(origins, (std::set<std::pair<int, int>>{{0, 0}, {1920, 0}}));
    switchOn();

    QWidget ours;
    ours.setWindowTitle("Lumora Center");
    ours.setGeometry(300, 300, 400, 300);
    ours.show();
    ASSERT_TRUE(pumpUntil(
        [&] { return server->outerFrame(ours.winId()) && server->outerFrame(ours.winId())->height > 300; }));
    const Frame oursBefore = settledFrame(ours.winId());

    pid_t process = -1;
    const std::uint32_t editor = openEditor(process);
    ASSERT_NE(editor, 0u);

    struct Drop {
        const char* what;
        std::int64_t screen;
        std::int64_t layout;  // 14: the screen's whole tile; else a frame of the favourites panel
        std::int64_t style;
        Frame region;
        bool ourWindowActive = false;  // the editor is not active when it is pressed
    };
    const Drop drops[] = {
        {"screen 2, whole", 2, 14, 0, {1920, 0, 1920, 1080}},
        {"screen 1, bottom half", 1, 1, 1, {0, 540, 1920, 540}, true},
        {"screen 2, right half", 2, 2, 1, {2880, 0, 960, 1080}},
        {"screen 1, whole", 1, 14, 0, {0, 0, 1920, 1080}},
        {"screen 1, lower right quarter", 1, 13, 3, {960, 540, 960, 540}, true},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        pressAndDragUntilTheOverlayOpens(
            editor, drop.ourWindowActive ? std::optional<std::uint32_t>(ours.winId()) : std::nullopt);
        EXPECT_TRUE(becomesMapped("FrameID-1"));
        ASSERT_TRUE(becomesMapped("FrameID-2"));
        const auto second = mappedWindowNamed("FrameID-2");
        ASSERT_TRUE(second);
        EXPECT_GE(second->x, 1920) << "screen 2's number is on screen 2";
        // The overlay opened under the pointer, whose target acts only once entered: off it, then in.
        const auto opened = mappedWindowNamed(kFrameEventTitle);
        ASSERT_TRUE(opened);
        dragTo(opened->x + opened->width / 2, opened->y + opened->height + 40);
        if (drop.layout == 14) {
            const auto [x, y] = pointOf(FrameEventType::main, drop.screen);
            dragTo(x, y);
        } else {
            const auto [sx, sy] = pointOf(FrameEventType::sub, drop.screen);
            dragTo(sx, sy);
            ASSERT_TRUE(controller->isLayoutVisable.get()) << "the strip opens the favourites";
            ASSERT_EQ(controller->currentScreenID(), drop.screen);
            const auto [x, y] = pointOf(FrameEventType::layout, drop.screen, drop.layout, drop.style);
            dragTo(x, y);
        }
        EXPECT_TRUE(becomesMapped(kFrameMaskTitle)) << "the preview shows where the window goes";
        const Frame before = server->outerFrame(editor).value_or(Frame{});
        release();
        EXPECT_TRUE(becomesUnmapped(kFrameEventTitle)) << "the overlay is gone at release";
        EXPECT_TRUE(frameBecomes(editor, drop.region));
        const Frame after = server->outerFrame(editor).value_or(Frame{});
        std::printf("%s: dragged to %dx%d+%d+%d, dropped: %dx%d+%d+%d\n", drop.what, before.width,
                    before.height, before.x, before.y, after.width, after.height, after.x, after.y);
    }

    // Dropped outside every target: the window stays where the window manager put it.
    pressAndDragUntilTheOverlayOpens(editor);
    const auto overlayFrame = mappedWindowNamed(kFrameEventTitle);
    ASSERT_TRUE(overlayFrame);
    dragTo(overlayFrame->x + overlayFrame->width + 200, overlayFrame->y + overlayFrame->height + 100);
    const Frame draggedTo = settledFrame(editor);
    release();
    EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
    EXPECT_TRUE(becomesUnmapped("FrameID-1"));
    EXPECT_EQ(settledFrame(editor), draggedTo);

    // Our own window never moved, and dragging it opens nothing and snaps nothing.
    EXPECT_EQ(settledFrame(ours.winId()), oursBefore);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(ours.winId())}), 0);
    moveTo(oursBefore.x + oursBefore.width / 2.0, oursBefore.y + 8);
    const int pressed = downs;
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return downs > pressed; }));
    for (int step = 1; step <= 10; ++step) {
        dragTo(oursBefore.x + oursBefore.width / 2.0 + 20 * step, oursBefore.y + 8 + 10 * step);
    }
    const Frame oursDragged = settledFrame(ours.winId());  // the server has had time to show an overlay
    EXPECT_FALSE(mappedWindowNamed(kFrameEventTitle));
    release();
    EXPECT_NE(oursDragged, oursBefore) << "the window manager moved it";
    EXPECT_EQ(settledFrame(ours.winId()), oursDragged);
    server->end(process);
}

// icewm with its own task bar, which it does not list among its clients and which reserves its band by
// the older _NET_WM_STRUT alone, beside a dock of another program's on the second monitor (a partial
// strut): each monitor loses the bands that lie on it, the task bar's among them, and each monitor's
// whole-screen tile lands there, title bar shown, on its mask.
TEST_F(FramesOnX11, IcewmsOwnTaskBarCountsBesideAnotherDock) {
    Desktop::running.reset();
    ASSERT_TRUE(server->startWindowManager(WindowManager::icewm, /*ownPanel=*/true));
    struct Restart {
        ~Restart() { Desktop::running.reset(); }  // the next test starts its own window manager
    } restart;
    switchOn();
    // icewm's one work area, as it sets it on the root.
    const auto icewmsWorkArea = [this]() -> std::optional<Frame> {
        xcb_connection_t* c = connection->connection();
        auto* name = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 13, "_NET_WORKAREA"), nullptr);
        if (!name) return std::nullopt;
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, connection->root(), name->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        std::free(name);
        std::optional<Frame> area;
        if (reply && xcb_get_property_value_length(reply) >= 16) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            area = Frame{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        }
        std::free(reply);
        return area;
    };
    ASSERT_TRUE(pumpUntil([&] {
        const auto area = icewmsWorkArea();
        return area && area->height < 1080;
    })) << "icewm's task bar reserves no band";
    const Frame icewms = *icewmsWorkArea();
    std::string line;
    const pid_t dock = server->start(
        {LUMORA_X_TEST_CLIENT, "Panel", "com.example.Panel", "1920", "0", "1920", "30", "dock"}, &line);
    ASSERT_GT(dock, 0);
    const platform::ScreenGeometry first{"DP-1", 0, 0, 1920, 1080, 0, 0, 1920, 1080};
    const platform::ScreenGeometry second{"HDMI-1", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080};
    ASSERT_TRUE(pumpUntil([&] { return windows->withWorkAreas({first, second})[1].workY == 30; }))
        << "the dock's strut is never listed";
    pid_t process = -1;
    const std::uint32_t editor = openEditor(process);
    ASSERT_NE(editor, 0u);
    settledFrame(editor);
    const auto areas = windows->withWorkAreas({first, second});
    const auto areaOf = [](const platform::ScreenGeometry& s) {
        return Frame{int(s.workX), int(s.workY), int(s.workWidth), int(s.workHeight)};
    };
    // icewm puts its task bar on its first screen: that monitor loses the bar's band (icewm's own work
    // area, which it sets across the whole desktop), the second only the dock's.
    const int bottom = icewms.y + icewms.height;
    EXPECT_EQ(areaOf(areas[0]), (Frame{0, 0, 1920, bottom})) << "the task bar's band, not the dock's";
    EXPECT_EQ(areaOf(areas[1]), (Frame{1920, 30, 1920, 1050})) << "the dock's band, not the task bar's";
    for (const int monitor : {0, 1}) {
        SCOPED_TRACE("monitor " + std::to_string(monitor + 1));
        const Frame region = areaOf(areas[monitor]);
        ASSERT_TRUE(windows->setFrame(editor, {monitor == 0 ? 2420.0 : 500.0, 300}, {642, 425}));
        settledFrame(editor);
        pressAndDragUntilTheOverlayOpens(editor);
        const auto [x, y] = pointOf(FrameEventType::main, monitor + 1);
        dragTo(x, y);
        ASSERT_TRUE(becomesMapped(kFrameMaskTitle));
        const auto mask = mappedWindowNamed(kFrameMaskTitle);
        ASSERT_TRUE(mask);
        EXPECT_EQ(*mask, region);
        release();
        EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
        EXPECT_TRUE(frameBecomes(editor, region));
        const Frame f = settledFrame(editor);
        const auto client = server->xwininfo(editor).value_or(Frame{});
        std::printf("icewm with its task bar and a dock on monitor 2, monitor %d whole: mask %dx%d+%d+%d, "
                    "dropped %dx%d+%d+%d\n",
                    monitor + 1, mask->width, mask->height, mask->x, mask->y, f.width, f.height, f.x, f.y);
        EXPECT_GE(f.y, region.y) << "the title bar is on the screen, below any band";
        EXPECT_GT(client.y, f.y);
    }
    server->end(process);
    server->end(dock);
}

// The same desktop under each window manager, with a dock along the top of the first monitor that
// reserves its band there only (a partial strut).
class FramesUnderEachWindowManager : public FramesOnX11, public ::testing::WithParamInterface<WindowManager> {
protected:
    WindowManager windowManager() const override { return GetParam(); }

    // A plain move of a window: 200 px one way in eight steps, from the press.
    static std::vector<std::pair<int, int>> plainDrag(int dx, int dy) {
        std::vector<std::pair<int, int>> steps;
        for (int step = 1; step <= 8; ++step) steps.push_back({dx * 25 * step, dy * 25 * step});
        return steps;
    }
    // A press on the title bar of `window`, placed at `start` first, the drag's steps (from the press)
    // and the release where the last one ended. The window's frame after the release, and whether a
    // target was highlighted or a mask shown on the way.
    std::pair<Frame, bool> dragAndRelease(std::uint32_t window, const Frame& start,
                                          const std::vector<std::pair<int, int>>& steps, Frame* dragged = nullptr,
                                          bool* opened = nullptr) {
        EXPECT_TRUE(windows->setFrame(window, {double(start.x), double(start.y)},
                                      {double(start.width), double(start.height)}));
        settledFrame(window);
        EXPECT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window)}), 0);
        const Frame placed = settledFrame(window);
        const double x = placed.x + placed.width / 2.0, y = placed.y + 8;
        moveTo(x, y);
        const int pressed = downs;
        EXPECT_EQ(xdotool({"mousedown", "1"}), 0);
        EXPECT_TRUE(pumpUntil([&] { return downs > pressed; }));
        bool masked = false, shown = false;
        for (const auto& [dx, dy] : steps) {
            dragTo(x + dx, y + dy);
            shown = shown || mappedWindowNamed(kFrameEventTitle).has_value();
            masked = masked || controller->highlightedTarget().has_value() ||
                     mappedWindowNamed(kFrameMaskTitle).has_value();
        }
        if (dragged) *dragged = settledFrame(window);
        if (opened) *opened = shown;
        release();
        EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
        return {settledFrame(window), masked};
    }
    static std::string text(const Frame& f) {
        return std::to_string(f.width) + "x" + std::to_string(f.height) + "+" + std::to_string(f.x) + "+" +
               std::to_string(f.y);
    }

    // The client window and its frame as xwininfo reports them.
    struct Placement {
        Frame client;
        Frame frame;
    };
    std::optional<Placement> placementOf(std::uint32_t window) const {
        const auto top = server->topLevelOf(window);
        const auto client = server->xwininfo(window);
        const auto frame = top ? server->xwininfo(*top) : std::nullopt;
        if (!client || !frame) return std::nullopt;
        return Placement{*client, *frame};
    }

    // Mid-drag, without a compositing manager: every point of the window being placed that no overlay
    // window paints shows the window itself (the small client is white), not a black box or a grey
    // sheet. The picture goes to the test's artifacts.
    void expectTheWindowBeingPlacedToShow(std::uint32_t window) {
        const auto mask = mappedWindowNamed(kFrameMaskTitle);
        const auto tiles = mappedWindowNamed(kFrameEventTitle);
        ASSERT_TRUE(mask && tiles);
        const Frame screen{0, 0, 1920, 1080};
        // Painted once its outline is: a point of the line on its left edge, over the empty desktop.
        const auto outlinePoint = [&] {
            const auto point = server->pixels({mask->x + 1, mask->y + mask->height / 2, 1, 1});
            return !point.empty() && point.front() == 0xFFFFFFu;
        };
        ASSERT_TRUE(pumpUntil(outlinePoint)) << "the mask's outline is never drawn";
        const Frame client = server->xwininfo(window).value_or(Frame{});
        const std::vector<std::uint32_t> shot = server->pixels(screen);
        ASSERT_EQ(shot.size(), std::size_t(screen.width) * std::size_t(screen.height));
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            QImage picture(reinterpret_cast<const uchar*>(shot.data()), screen.width, screen.height,
                           QImage::Format_RGB32);
            picture.save(QString::fromUtf8(folder) + "/frames-mid-drag-" + XTestServer::nameOf(GetParam()) +
                         ".png");
        }
        // What the overlay paints: the tiles and strips (and the favourites panel when shown), each
        // screen's number, and the mask's line along its edges.
        const auto content = controller->overlayContent();
        std::vector<Frame> painted;
        for (const auto& target : content.geometry.targets) {
            if (target.type == FrameEventType::layout && !content.panelVisible) continue;
            painted.push_back({tiles->x + int(target.rect.x), tiles->y + int(target.rect.y),
                               int(target.rect.width), int(target.rect.height)});
        }
        if (content.panelVisible) {
            const auto& panel = content.geometry.panel;
            painted.push_back(
                {tiles->x + int(panel.x), tiles->y + int(panel.y), int(panel.width), int(panel.height)});
        }
        for (const char* id : {"FrameID-1", "FrameID-2"}) {
            if (const auto box = mappedWindowNamed(id)) painted.push_back(*box);
        }
        const auto inside = [](const Frame& f, int x, int y, int margin) {
            return x >= f.x - margin && x < f.x + f.width + margin && y >= f.y - margin &&
                   y < f.y + f.height + margin;
        };
        int looked = 0, shown = 0;
        for (int y = client.y; y < client.y + client.height; y += 8) {
            for (int x = client.x; x < client.x + client.width; x += 8) {
                // Under the mask, off its line, and painted by nothing else.
                if (!inside(*mask, x, y, -8) || !inside(screen, x, y, 0)) continue;
                bool covered = false;
                for (const auto& area : painted) covered = covered || inside(area, x, y, 3);
                if (covered) continue;
                ++looked;
                if (shot[std::size_t(y) * std::size_t(screen.width) + std::size_t(x)] == 0xFFFFFFu) ++shown;
            }
        }
        EXPECT_GT(looked, 100) << "too little of the window lies under the mask to tell";
        EXPECT_EQ(shown, looked) << "the overlay hides the window being placed";
    }
};

TEST_P(FramesUnderEachWindowManager, DropsLandInTheWorkAreaTitleBarShownAndANudgeStaysWhereTheDragPutIt) {
    EXPECT_FALSE(windows->compositesWindows()) << "no compositing manager runs";
    switchOn();
    std::string line;
    const pid_t dock = server->start(
        {LUMORA_X_TEST_CLIENT, "Panel", "com.example.Panel", "0", "0", "1920", "30", "dock"}, &line);
    ASSERT_GT(dock, 0);
    // The first monitor's work area ends at the panel; the second's is whole where the window manager's
    // own work area is (it spans the whole desktop and some managers cut it by the panel there too).
    ASSERT_TRUE(pumpUntil([&] {
        return windows->withWorkAreas({{"DP-1", 0, 0, 1920, 1080, 0, 0, 1920, 1080}}).front().workY == 30;
    })) << "the panel's strut is never listed";
    pid_t process = -1;
    const std::uint32_t editor = openEditor(process);
    ASSERT_NE(editor, 0u);

    struct Drop {
        const char* what;
        std::int64_t layout;  // 14: the screen's whole tile; else a frame of the favourites panel
        std::int64_t style;
        Frame region;  // within the work area: below the panel
    };
    const Drop drops[] = {
        {"screen 1, whole", 14, 0, {0, 30, 1920, 1050}},
        {"screen 1, bottom half", 1, 1, {0, 555, 1920, 525}},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        pressAndDragUntilTheOverlayOpens(editor);
        const auto opened = mappedWindowNamed(kFrameEventTitle);
        ASSERT_TRUE(opened);
        dragTo(opened->x + opened->width / 2, opened->y + opened->height + 40);
        if (drop.layout == 14) {
            const auto [x, y] = pointOf(FrameEventType::main, 1);
            dragTo(x, y);
        } else {
            const auto [sx, sy] = pointOf(FrameEventType::sub, 1);
            dragTo(sx, sy);
            ASSERT_TRUE(controller->isLayoutVisable.get()) << "the strip opens the favourites";
            const auto [x, y] = pointOf(FrameEventType::layout, 1, drop.layout, drop.style);
            dragTo(x, y);
        }
        ASSERT_TRUE(becomesMapped(kFrameMaskTitle));
        settledFrame(editor);
        if (drop.layout == 14) expectTheWindowBeingPlacedToShow(editor);
        release();
        EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
        // fluxbox ends its own move of the window after the drop's request and keeps the window's
        // bottom 20 px short of it: the frame lands in the work area, not exactly on the region.
        const bool exact = GetParam() != WindowManager::fluxbox;
        if (exact) {
            EXPECT_TRUE(frameBecomes(editor, drop.region));
        } else {
            settledFrame(editor);
        }
        const auto placed = placementOf(editor);
        ASSERT_TRUE(placed);
        std::printf("%s, %s: frame %dx%d+%d+%d, window %dx%d+%d+%d\n", XTestServer::nameOf(GetParam()),
                    drop.what, placed->frame.width, placed->frame.height, placed->frame.x, placed->frame.y,
                    placed->client.width, placed->client.height, placed->client.x, placed->client.y);
        if (exact) {
            EXPECT_EQ(placed->frame, drop.region);
        }
        const Frame workArea{0, 30, 1920, 1050};
        const Frame& f = placed->frame;
        EXPECT_TRUE(f.x >= workArea.x && f.y >= workArea.y && f.x + f.width <= workArea.x + workArea.width &&
                    f.y + f.height <= workArea.y + workArea.height)
            << "the frame lies in the work area, nothing of it under the panel";
        EXPECT_GT(placed->client.y, f.y) << "the title bar lies above the window, in the work area";
        EXPECT_GE(f.y + f.height, drop.region.y + drop.region.height - 20) << "it fills the region";
    }

    // A nudge of 40 px: the window stays where the drag put it.
    const Frame start = settledFrame(editor);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(editor)}), 0);
    const double x = start.x + 200, y = start.y + 8;
    moveTo(x, y);
    const int pressed = downs;
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return downs > pressed; }));
    for (int step = 1; step <= 5; ++step) dragTo(x + 8 * step, y);
    const Frame dragged = settledFrame(editor);
    release();
    EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
    EXPECT_NE(dragged, start) << "the window manager moved it";
    EXPECT_EQ(settledFrame(editor), dragged);
    server->end(process);
    server->end(dock);
}

// Two monitors, a dock along the bottom of the first only: drags that never went to a drop target
// leave the window where the window manager put it, on either monitor; drops on each monitor's targets
// land in that monitor's own work area, on the rectangle the mask showed mid-drag. Prints the table of
// window manager x drag x monitor -> frame.
TEST_P(FramesUnderEachWindowManager, ShortDragsNeverSnapAndDropsLandInTheirMonitorsWorkArea) {
    const char* const manager = XTestServer::nameOf(GetParam());
    switchOn();
    std::string line;
    const pid_t dock = server->start(
        {LUMORA_X_TEST_CLIENT, "Panel", "com.example.Panel", "0", "1050", "1920", "30", "bottomdock"}, &line);
    ASSERT_GT(dock, 0);
    const platform::ScreenGeometry first{"DP-1", 0, 0, 1920, 1080, 0, 0, 1920, 1080};
    const platform::ScreenGeometry second{"HDMI-1", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080};
    ASSERT_TRUE(pumpUntil([&] { return windows->withWorkAreas({first, second})[0].workHeight == 1050; }))
        << "the panel's strut is never listed";
    pid_t process = -1;
    const std::uint32_t editor = openEditor(process);
    ASSERT_NE(editor, 0u);
    // Read once the window manager has handled the panel (and cut its own work area by it).
    settledFrame(editor);
    const auto areas = windows->withWorkAreas({first, second});
    EXPECT_EQ((Frame{int(areas[1].workX), int(areas[1].workY), int(areas[1].workWidth),
                     int(areas[1].workHeight)}),
              (Frame{1920, 0, 1920, 1080}))
        << "the monitor without the panel keeps its whole height";
    // A press on the title bar, the steps (from the press), the release where the last one ended.
    struct ShortDrag {
        const char* what;
        std::vector<std::pair<int, int>> steps;
    };
    const ShortDrag shortDrags[] = {
        {"a 40-px drag", {{20, 0}, {40, 0}}},
        {"five 8-px nudges", {{8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}}},
        {"an 8-px drag in 2-px steps", {{2, 0}, {4, 0}, {6, 0}, {8, 0}}},
        {"a drag within one tile", {{30, 20}, {60, 50}, {10, 70}, {-50, 60}, {-60, 20}, {20, 40}}},
        {"200 px down in 8 steps", plainDrag(0, 1)},
        {"200 px up in 8 steps", plainDrag(0, -1)},
        {"200 px sideways in 8 steps", plainDrag(1, 0)},
    };
    for (const int monitor : {1, 2}) {
        for (const auto& drag : shortDrags) {
            SCOPED_TRACE(std::string(drag.what) + " on monitor " + std::to_string(monitor));
            const Frame start{monitor == 1 ? 500 : 2420, 300, 642, 425};
            Frame dragged;
            bool opened = false;
            const auto [after, masked] = dragAndRelease(editor, start, drag.steps, &dragged, &opened);
            std::printf("drag table: %s x %s x monitor %d -> %s (overlay %s, mask %s, dragged to %s)\n", manager,
                        drag.what, monitor, text(after).c_str(), opened ? "opened" : "not opened",
                        masked ? "shown" : "none", text(dragged).c_str());
            EXPECT_FALSE(masked) << "no target was gone to: none is highlighted, no mask shown";
            EXPECT_EQ(after, dragged) << "the window stays where the drag put it";
            EXPECT_EQ(after.width, 642) << "and keeps its size";
        }
    }

    // Drops: the mask mid-drag is the rectangle the release moves the window to, in the work area of the
    // monitor whose target it is.
    struct Drop {
        const char* what;
        std::int64_t screen;
        std::int64_t layout;  // 14: the screen's whole tile; else a frame of the favourites panel
        std::int64_t style;
        Frame region;
    };
    const Drop drops[] = {
        {"monitor 1, whole", 1, 14, 0, {0, 0, 1920, 1050}},
        {"monitor 1, bottom half", 1, 1, 1, {0, 525, 1920, 525}},
        {"monitor 1, right half", 1, 2, 1, {960, 0, 960, 1050}},
        {"monitor 2, whole", 2, 14, 0, {1920, 0, 1920, 1080}},
        {"monitor 2, bottom half", 2, 1, 1, {1920, 540, 1920, 540}},
        {"monitor 2, right half", 2, 2, 1, {2880, 0, 960, 1080}},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        // From the other monitor's middle, where a 642x425 window leaves room for the overlay below.
        const Frame start{drop.screen == 1 ? 2420 : 500, 300, 642, 425};
        ASSERT_TRUE(windows->setFrame(editor, {double(start.x), double(start.y)},
                                      {double(start.width), double(start.height)}));
        settledFrame(editor);
        pressAndDragUntilTheOverlayOpens(editor);
        if (drop.layout == 14) {
            const auto [x, y] = pointOf(FrameEventType::main, drop.screen);
            dragTo(x, y);
        } else {
            const auto [sx, sy] = pointOf(FrameEventType::sub, drop.screen);
            dragTo(sx, sy);
            ASSERT_TRUE(controller->isLayoutVisable.get()) << "the strip opens the favourites";
            const auto [x, y] = pointOf(FrameEventType::layout, drop.screen, drop.layout, drop.style);
            dragTo(x, y);
        }
        ASSERT_TRUE(becomesMapped(kFrameMaskTitle)) << "the preview shows where the window goes";
        const auto mask = mappedWindowNamed(kFrameMaskTitle);
        ASSERT_TRUE(mask);
        EXPECT_EQ(*mask, drop.region) << "the mask covers the frame in that monitor's work area";
        release();
        EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
        // fluxbox ends its own move of the window after the drop's request and may keep the window's
        // bottom short of it: the frame lands in the work area, not exactly on the region.
        const bool exact = GetParam() != WindowManager::fluxbox;
        if (exact) {
            EXPECT_TRUE(frameBecomes(editor, drop.region));
        }
        const Frame f = settledFrame(editor);
        std::printf("drag table: %s x drop on %s -> %s (mask %s)\n", manager, drop.what, text(f).c_str(),
                    text(*mask).c_str());
        const Frame& area = drop.region;  // the region, which lies in the monitor's work area
        EXPECT_TRUE(f.x >= area.x && f.y >= area.y && f.x + f.width <= area.x + area.width &&
                    f.y + f.height <= area.y + area.height)
            << "the frame lies in the region the mask showed: " << text(f);
        EXPECT_GE(f.y + f.height, area.y + area.height - 20) << "it fills the region";
        EXPECT_GE(f.width, area.width - 20) << "it fills the region";
    }
    server->end(process);
    server->end(dock);
}

// Three monitors side by side: a plain move of a window from each of them snaps nothing, and a drop
// aimed at the third's tile lands there, on the mask it showed. Prints the table of window manager x
// drag x monitor -> frame.
TEST_P(FramesUnderEachWindowManager, OnThreeMonitorsPlainDragsSnapNothingAndAnAimedDropLands) {
    const char* const manager = XTestServer::nameOf(GetParam());
    // The server's monitors as three of 1280 x 1080 for this test only, then as the other tests have them.
    struct Monitors {
        XTestServer* server;
        ~Monitors() {
            for (const char* name : {"DP-1", "HDMI-1", "DP-2"}) server->run({"xrandr", "--delmonitor", name});
            server->run({"xrandr", "--setmonitor", "DP-1", "1920/508x1080/286+0+0", "none"});
            server->run({"xrandr", "--setmonitor", "HDMI-1", "1920/508x1080/286+1920+0", "screen"});
        }
    } restored{server};
    for (const char* name : {"DP-1", "HDMI-1"}) ASSERT_EQ(server->run({"xrandr", "--delmonitor", name}), 0);
    ASSERT_EQ(server->run({"xrandr", "--setmonitor", "DP-1", "1280/339x1080/286+0+0", "none"}), 0);
    ASSERT_EQ(server->run({"xrandr", "--setmonitor", "HDMI-1", "1280/339x1080/286+1280+0", "screen"}), 0);
    ASSERT_EQ(server->run({"xrandr", "--setmonitor", "DP-2", "1280/339x1080/286+2560+0", "none"}), 0);
    ControllerServices services = fixture.services();
    services.mainQueue = queue;
    services.windowControl = windows;
    services.screenSource = std::make_shared<WorkAreaScreens>(
        windows, std::vector<platform::ScreenGeometry>{{"DP-1", 0, 0, 1280, 1080, 0, 0, 1280, 1080},
                                                       {"HDMI-1", 1280, 0, 1280, 1080, 1280, 0, 1280, 1080},
                                                       {"DP-2", 2560, 0, 1280, 1080, 2560, 0, 1280, 1080}});
    services.overlayHost = overlay;
    controller = std::make_shared<MultiFrameController>(services);
    switchOn();
    pid_t process = -1;
    const std::uint32_t editor = openEditor(process);
    ASSERT_NE(editor, 0u);
    // Down and up from each monitor, sideways from the middle one (the controller's own tests go every way).
    const std::pair<const char*, std::vector<std::pair<int, int>>> plainDrags[] = {
        {"200 px down in 8 steps", plainDrag(0, 1)},
        {"200 px up in 8 steps", plainDrag(0, -1)},
        {"200 px sideways in 8 steps", plainDrag(1, 0)},
    };
    for (int monitor = 1; monitor <= 3; ++monitor) {
        for (const auto& [what, steps] : plainDrags) {
            if (monitor != 2 && std::string(what).find("sideways") != std::string::npos) continue;
            SCOPED_TRACE(std::string(what) + " on monitor " + std::to_string(monitor));
            const Frame start{1280 * (monitor - 1) + 300, 300, 642, 425};
            Frame dragged;
            bool opened = false;
            const auto [after, masked] = dragAndRelease(editor, start, steps, &dragged, &opened);
            std::printf("drag table: %s x three monitors x %s x monitor %d -> %s (overlay %s, mask %s)\n", manager,
                        what, monitor, text(after).c_str(), opened ? "opened" : "not opened",
                        masked ? "shown" : "none");
            EXPECT_FALSE(masked) << "no target was gone to: none is highlighted, no mask shown";
            EXPECT_EQ(after, dragged) << "the window stays where the drag put it";
            EXPECT_EQ(after.width, 642) << "and keeps its size";
        }
    }
    // Aimed: from the first monitor onto the third's whole tile.
    ASSERT_TRUE(windows->setFrame(editor, {300, 300}, {642, 425}));
    settledFrame(editor);
    pressAndDragUntilTheOverlayOpens(editor);
    const auto [x, y] = pointOf(FrameEventType::main, 3);
    dragTo(x, y);
    ASSERT_TRUE(becomesMapped(kFrameMaskTitle));
    const auto mask = mappedWindowNamed(kFrameMaskTitle);
    ASSERT_TRUE(mask);
    const Frame region{2560, 0, 1280, 1080};
    EXPECT_EQ(*mask, region) << "the mask covers the third monitor";
    release();
    EXPECT_TRUE(becomesUnmapped(kFrameEventTitle));
    if (GetParam() != WindowManager::fluxbox) {
        EXPECT_TRUE(frameBecomes(editor, region));
    }
    const Frame f = settledFrame(editor);
    std::printf("drag table: %s x three monitors x drop on monitor 3, whole -> %s (mask %s)\n", manager,
                text(f).c_str(), text(*mask).c_str());
    EXPECT_TRUE(f.x >= region.x && f.y >= region.y && f.x + f.width <= region.x + region.width &&
                f.y + f.height <= region.y + region.height)
        << "the frame lies on the third monitor: " << text(f);
    server->end(process);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FramesUnderEachWindowManager,
                         ::testing::Values(WindowManager::openbox, WindowManager::icewm,
                                           WindowManager::fluxbox),
                         [](const auto& row) { return std::string(XTestServer::nameOf(row.param)); });

}  // namespace
}  // namespace lumora::multimonitor
