// Window snapping on KDE Plasma: a KWin of the test's own (kwin_wayland --virtual, two 1280x800
// outputs side by side, its own session bus), our KWin script reporting the drag of another program's
// window (the kde tests' small Qt client) and placing windows, the controller fed by it, its overlay
// real Qt windows on the compositor, placed by the script. A stand-in for the user's drag runs inside
// KWin, as scripts of the test: each moves the window with the pointer it names and tells our object
// what our script tells it on a real drag. Every frame is read back from KWin.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "frames/multi_frame_controller.h"
#include "lumora/kwin_test_session.h"
#include "lumora/platform/kde/kwin_window_moves.h"
#include "pages/overlay_windows.h"
#include "tessaly_fixture.h"
#if LUMORA_KWIN_FAKE_INPUT
#include <QWidget>
#include <cmath>
#include <filesystem>

#include "kwin_fake_input.h"
#endif

namespace lumora::multimonitor {
namespace {

using lumora::testing::KWinTestSession;
using Frame = KWinTestSession::Frame;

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
    return KWinTestSession::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        bound);
}

// One compositor and one QApplication on it for the whole program.
class KDEDesktop final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!KWinTestSession::available()) return;
        session = new KWinTestSession(std::chrono::seconds(110));
        if (!session->ready()) return;
#if LUMORA_KWIN_FAKE_INPUT
        // Before any client connects: KWin reads the desktop entries once, at the first connection.
        session->allowFakeInput(std::filesystem::read_symlink("/proc/self/exe"));
#endif
        ::setenv("WAYLAND_DISPLAY", KWinTestSession::kWaylandSocket, 1);
        ::setenv("XDG_RUNTIME_DIR", session->runtimeFolder().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        ::unsetenv("DISPLAY");
        static int argc = 1;
        static char name[] = "multimonitor_frames_kde_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete application;
        delete session;
    }
    static KWinTestSession* session;
    static QApplication* application;
};
KWinTestSession* KDEDesktop::session = nullptr;
QApplication* KDEDesktop::application = nullptr;
[[maybe_unused]] const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new KDEDesktop);

class TwoOutputs final : public platform::ScreenSource {
public:
    std::vector<platform::ScreenGeometry> screens() override {
        return {{"Virtual-0", 0, 0, 1280, 800, 0, 0, 1280, 800}, {"Virtual-1", 1280, 0, 1280, 800, 1280, 0, 1280, 800}};
    }
};

// A script of the test's, run in KWin, that finds the client's window and tells our object of it.
std::string stand_in(const std::string& body) {
    return R"(
var service = "com.kavo.LumoraCenter", path = "/com/kavo/LumoraCenter/KWinWindows",
    iface = "com.kavo.LumoraCenter.KWinWindows";
function tell(event, w, pid, cx, cy) {
    var g = w.frameGeometry;
    callDBus(service, path, iface, "Report", event, JSON.stringify({id: String(w.internalId), pid: pid,
        resourceClass: String(w.resourceClass), frame: [g.x, g.y, g.width, g.height], cursor: [cx, cy]}));
}
function moveTo(w, x, y) {
    var g = w.frameGeometry;
    w.frameGeometry = {x: x, y: y, width: g.width, height: g.height, left: x, top: y,
                       right: x + g.width - 1, bottom: y + g.height - 1};
}
function act(w) {)" + body + R"(}
var all = workspace.clientList(), found = false;
for (var i = 0; i < all.length; ++i) {
    if (all[i].caption === "snap-target") { found = true; act(all[i]); }
}
if (!found) workspace.clientAdded.connect(function (w) { if (w.caption === "snap-target") act(w); });
)";
}

class FramesOnKDE : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available()) GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        ASSERT_TRUE(session && session->ready() && application) << "KWin did not start";
        // Once for the program: the compositor and its bus serve every test.
        if (!session->hasOwner(platform::kKWinMovesService)) session->connection()->requestName(platform::kKWinMovesService);
        std::string why;
        moves = platform::KWinWindowMoves::open(session->connection(), queue, platform::installedKWinScript(),
                                                ::getpid(), {}, &why);
        ASSERT_TRUE(moves) << why;
        ASSERT_TRUE(pumpUntil([this] { return moves->scriptAnswers(); }));
        platform::setSystemWindowControl(moves);  // where the overlay asks for its places
        overlay = std::make_shared<QtOverlayHost>(std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES),
                                                  [] { return true; });
        ControllerServices services = fixture.services();
        services.mainQueue = queue;
        services.windowControl = moves;
        services.screenSource = std::make_shared<TwoOutputs>();
        services.overlayHost = overlay;
        controller = std::make_shared<MultiFrameController>(services);
        controller->setUserConfig(MultiFrame{true, defaultSelectedLayoutItems()});
        const std::uint64_t mask = platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDown) |
                                   platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDragged) |
                                   platform::pointerEventMaskBit(platform::PointerEventType::leftMouseUp);
        token = moves->addGlobalMonitor(mask, [this](const platform::PointerEvent& event) {
            cursor = {event.x, event.y};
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
    }
    void TearDown() override {
        if (client > 0) session->end(client);
        controller.reset();
        overlay.reset();
        platform::setSystemWindowControl(nullptr);
        if (moves) moves->shutDown();
    }

    void run(const std::string& name, const std::string& body) {
        ASSERT_TRUE(session->runScript(name + std::to_string(++scripts), stand_in(body)));
    }
    // The press on the window, 50 by 10 into it, as on its title.
    void press() {
        run("press", "tell('start', w, " + std::to_string(client) + ", w.frameGeometry.x + 50, w.frameGeometry.y + 10);");
        ASSERT_TRUE(pumpUntil([this] { return downs > 0; })) << "no press reached the controller";
    }
    // The pointer to (x, y), the window with it.
    void dragTo(double x, double y) {
        const int before = drags;
        const std::string at = std::to_string(int(x)) + ", " + std::to_string(int(y));
        run("drag", "moveTo(w, " + std::to_string(int(x) - 50) + ", " + std::to_string(int(y) - 10) + "); tell('step', w, " +
                        std::to_string(client) + ", " + at + ");");
        ASSERT_TRUE(pumpUntil([&] { return drags > before; })) << "no drag reached the controller";
    }
    void release() {
        const int before = ups;
        run("release", "tell('finish', w, " + std::to_string(client) + ", " + std::to_string(int(cursor.first)) +
                           ", " + std::to_string(int(cursor.second)) + ");");
        ASSERT_TRUE(pumpUntil([&] { return ups > before; })) << "no release reached the controller";
        // A drop asks for its frame without waiting; the answer comes on the loop.
        ASSERT_TRUE(pumpUntil([&] { return controller->framesAwaitingAnswer() == 0; }))
            << "no answer to the drop";
    }
    // Where KWin has one of our windows, as far as it has told yet: a script of the test's has KWin tell
    // of it as another program's (process 1), whose frame is then read from KWin.
    std::optional<Frame> ourWindow(const std::string& title) {
        run("ours", R"(
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) {
    if (all[i].caption === ")" + title + R"(") tell("frame", all[i], 1, 0, 0);
}
)");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto window = moves->frontWindow(1);
        if (!window) return std::nullopt;
        return session->windowFrame(*moves->kwinId(*window));
    }

    std::pair<double, double> pointOf(FrameEventType type, std::int64_t frameID) {
        const auto window = overlay->windowFrame(kFrameEventTitle);
        EXPECT_TRUE(window);
        for (const auto& target : controller->overlayContent().geometry.targets) {
            if (target.type == type && target.frameID == frameID && target.layoutID == 14) {
                return {window->x + target.rect.x + target.rect.width / 2,
                        window->y + target.rect.y + target.rect.height / 2};
            }
        }
        ADD_FAILURE() << "no such target";
        return {0, 0};
    }

    KWinTestSession* const session = KDEDesktop::session;
    QApplication* const application = KDEDesktop::application;
    testing::TessalyFixture fixture;
    std::shared_ptr<QtLoopQueue> queue = std::make_shared<QtLoopQueue>();
    std::shared_ptr<platform::KWinWindowMoves> moves;
    std::shared_ptr<QtOverlayHost> overlay;
    std::shared_ptr<MultiFrameController> controller;
    std::optional<platform::PointerEventSource::Token> token;
    pid_t client = -1;
    int downs = 0, drags = 0, ups = 0, scripts = 0;
    std::pair<double, double> cursor;
};

TEST_F(FramesOnKDE, ADraggedWindowSnapsIntoTheScreenItIsDroppedOnWithTheOverlayWhereItIsDrawn) {
    client = session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "snap-target", "400", "300"}, "client.log");
    ASSERT_GT(client, 0);
    press();
    const auto front = moves->frontWindow(client);
    ASSERT_TRUE(front);
    const std::string id = *moves->kwinId(*front);
    const auto before = session->windowFrame(id);
    ASSERT_TRUE(before);
    double x = cursor.first, y = cursor.second;
    for (int step = 0; step < 10 && !overlay->windowFrame(kFrameEventTitle); ++step) {
        x += 7;
        y += 5;
        dragTo(x, y);
    }
    const auto opened = overlay->windowFrame(kFrameEventTitle);
    ASSERT_TRUE(opened) << "no overlay opened during the drag";
    // KWin has our overlay where the controller drew it (the toolkit alone cannot place it here).
    const Frame asked{opened->x, opened->y, opened->width, opened->height};
    EXPECT_TRUE(pumpUntil([&] { return ourWindow(kFrameEventTitle) == asked; }, std::chrono::seconds(10)))
        << "the overlay is not where it is drawn: asked " << asked.width << "x" << asked.height << "+" << asked.x
        << "+" << asked.y << ", KWin has " << [&] {
               const auto frame = ourWindow(kFrameEventTitle);
               return frame ? std::to_string(frame->width) + "x" + std::to_string(frame->height) + "+" +
                                  std::to_string(frame->x) + "+" + std::to_string(frame->y)
                            : std::string("none");
           }();
    // Off the target the overlay opened under, then onto screen 2's whole tile.
    dragTo(opened->x + opened->width / 2, opened->y + opened->height + 40);
    const auto [tx, ty] = pointOf(FrameEventType::main, 2);
    dragTo(tx, ty);
    release();
    EXPECT_TRUE(pumpUntil([&] { return !overlay->windowFrame(kFrameEventTitle); })) << "the overlay stayed";
    const Frame region{1280, 0, 1280, 800};
    EXPECT_TRUE(pumpUntil([&] { return session->windowFrame(id) == region; }, std::chrono::seconds(10)))
        << "the window did not land in screen 2";
    const auto after = session->windowFrame(id).value_or(Frame{});
    std::printf("snapped under KWin: before %gx%g+%g+%g, after %gx%g+%g+%g\n", before->width, before->height,
                before->x, before->y, after.width, after.height, after.x, after.y);
}

#if LUMORA_KWIN_FAKE_INPUT
std::string text(const std::optional<Frame>& frame) {
    if (!frame) return "none";
    char line[96];
    std::snprintf(line, sizeof line, "%gx%g+%g+%g", frame->width, frame->height, frame->x, frame->y);
    return line;
}

// Real drags: the pointer played through KWin's fake input, so that KWin itself moves the window (the
// client asks it to at the press on its title bar) and our script tells what KWin did.
class RealDragsOnKDE : public FramesOnKDE {
protected:
    void SetUp() override {
        FramesOnKDE::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string why;
        input = lumora::testing::KWinFakeInput::open(KWinTestSession::kWaylandSocket, &why);
        ASSERT_TRUE(input) << why;
        ASSERT_TRUE(input->moveTo(pointer.first, pointer.second));
        // Where the last step told put the pointer.
        moves->addGlobalMonitor(platform::pointerEventMaskBit(platform::PointerEventType::leftMouseDragged),
                                [this](const platform::PointerEvent& event) { lastDrag = {event.x, event.y}; });
    }
    void TearDown() override {
        input.reset();
        FramesOnKDE::TearDown();
    }

    std::optional<Frame> frameOf(const std::string& title) {
        auto& id = ids[title];
        if (id.empty()) id = session->windowIdOf(title).value_or("");
        return id.empty() ? std::nullopt : session->windowFrame(id);
    }
    // The pointer to (x, y) as a hand takes it, in steps of at most 20 pixels: KWin's move of a window
    // does not follow a pointer that jumps from one output onto the other.
    void moveTo(double x, double y) {
        const double distance = std::hypot(x - pointer.first, y - pointer.second);
        const int steps = std::max(1, int(std::ceil(distance / 20)));
        const auto from = pointer;
        for (int step = 1; step <= steps; ++step) {
            pointer = {from.first + (x - from.first) * step / steps, from.second + (y - from.second) * step / steps};
            ASSERT_TRUE(input->moveTo(pointer.first, pointer.second));
        }
    }
    // Moves the pointer and waits until our script told of a step there (the window moves with it).
    void dragTo(double x, double y) {
        moveTo(x, y);
        ASSERT_TRUE(pumpUntil([&] {
            return std::fabs(lastDrag.first - x) <= 1 && std::fabs(lastDrag.second - y) <= 1;
        })) << "no drag to " << x << "," << y << " reached the controller (the last at " << lastDrag.first << ","
            << lastDrag.second << ")";
    }
    // Presses on the title bar of the window (30 pixels high at its top) at its middle.
    std::pair<double, double> pressOnTitle(const std::string& title) {
        const auto frame = frameOf(title);
        EXPECT_TRUE(frame) << "KWin shows no " << title;
        if (!frame) return {0, 0};
        const double x = frame->x + frame->width / 2, y = frame->y + 12;
        moveTo(x, y);
        EXPECT_TRUE(input->button(true));
        return {x, y};
    }
    void pressAndDragUntilTheOverlayOpens() {
        const int pressed = downs;
        auto [x, y] = pressOnTitle("snap-target");
        ASSERT_TRUE(pumpUntil([&] { return downs > pressed; })) << "KWin told of no move";
        // The first step goes past the distance KWin waits for before it moves a window that fills its
        // screen (a window snapped to a whole screen moves, and is told, only beyond it).
        x += 14;
        y += 10;
        dragTo(x, y);
        for (int step = 0; step < 40 && !overlay->windowFrame(kFrameEventTitle); ++step) {
            x += 7;
            y += 5;
            dragTo(x, y);
        }
        ASSERT_TRUE(overlay->windowFrame(kFrameEventTitle)) << "no overlay opened during the drag";
    }
    void release() {
        const int before = ups;
        ASSERT_TRUE(input->button(false));
        ASSERT_TRUE(pumpUntil([&] { return ups > before; })) << "no release reached the controller";
        // A drop asks for its frame without waiting; the answer comes on the loop.
        ASSERT_TRUE(pumpUntil([&] { return controller->framesAwaitingAnswer() == 0; }))
            << "no answer to the drop";
    }
    std::pair<double, double> targetOf(FrameEventType type, std::int64_t screen, std::int64_t layout, std::int64_t style) {
        const auto window = overlay->windowFrame(kFrameEventTitle);
        EXPECT_TRUE(window);
        if (!window) return {0, 0};
        for (const auto& target : controller->overlayContent().geometry.targets) {
            const bool onScreen = type == FrameEventType::layout || target.frameID == screen;
            if (target.type == type && onScreen && target.layoutID == layout && target.layoutStyle == style) {
                return {window->x + target.rect.x + target.rect.width / 2,
                        window->y + target.rect.y + target.rect.height / 2};
            }
        }
        ADD_FAILURE() << "no such target";
        return {0, 0};
    }
    ::testing::AssertionResult frameBecomes(const std::string& title, Frame expected) {
        if (pumpUntil([&] { return frameOf(title) == expected; }, std::chrono::seconds(10)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "KWin has " << title << " at " << text(frameOf(title)) << ", not "
                                             << text(expected);
    }

    std::unique_ptr<lumora::testing::KWinFakeInput> input;
    std::map<std::string, std::string> ids;
    std::pair<double, double> lastDrag{-1e9, -1e9};
    std::pair<double, double> pointer{2400, 700};  // on the second output's empty corner
};

// A real drag onto a target of the overlay: the window lands in that target's frame; the second drag
// starts from the whole screen the first filled.
TEST_F(RealDragsOnKDE, ADraggedWindowSnapsIntoTheFrameItIsDroppedOn) {
    client = session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "snap-target", "400", "300"}, "client.log");
    ASSERT_GT(client, 0);
    ASSERT_TRUE(pumpUntil([&] { return frameOf("snap-target").has_value(); }));

    struct Drop {
        const char* what;
        std::int64_t screen;
        std::int64_t layout;  // 14: the screen's whole tile; 1: the favourites' halves
        std::int64_t style;
        Frame region;
    };
    const Drop drops[] = {
        {"screen 2, whole", 2, 14, 0, {1280, 0, 1280, 800}},
        {"screen 1, bottom half", 1, 1, 1, {0, 400, 1280, 400}},
        {"screen 2, bottom half", 2, 1, 1, {1280, 400, 1280, 400}},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        const auto start = frameOf("snap-target");
        pressAndDragUntilTheOverlayOpens();
        const auto opened = overlay->windowFrame(kFrameEventTitle);
        ASSERT_TRUE(opened);
        // Off the target the overlay opened under, then onto the drop's.
        dragTo(opened->x + opened->width / 2, opened->y + opened->height + 40);
        if (drop.layout == 14) {
            const auto [x, y] = targetOf(FrameEventType::main, drop.screen, 14, 0);
            dragTo(x, y);
        } else {
            // By the screen's tile, as a hand goes to the strip under it: its preview opens and closes
            // on the way, and the frame's preview replaces it.
            const auto [mx, my] = targetOf(FrameEventType::main, drop.screen, 14, 0);
            dragTo(mx, my);
            const auto [sx, sy] = targetOf(FrameEventType::sub, drop.screen, 14, 0);
            dragTo(sx, sy);
            ASSERT_TRUE(controller->isLayoutVisable.get()) << "the strip opens the favourites";
            ASSERT_EQ(controller->currentScreenID(), drop.screen);
            const auto [x, y] = targetOf(FrameEventType::layout, drop.screen, drop.layout, drop.style);
            dragTo(x, y);
        }
        // The mask as KWin has it: where the drop will put the window, kept above it. Looked up anew
        // each time: each frame hovered has a preview window of its own.
        std::optional<Frame> mask;
        std::optional<bool> maskAbove;
        pumpUntil([&] {
            const auto id = session->windowIdOf(kFrameMaskTitle);
            mask = id ? session->windowFrame(*id) : std::nullopt;
            maskAbove = id ? session->windowFlag(*id, "keepAbove") : std::nullopt;
            return mask == drop.region && maskAbove == true;
        }, std::chrono::seconds(10));
        EXPECT_EQ(text(mask), text(drop.region)) << "the mask stands where the window will go";
        EXPECT_EQ(maskAbove, std::optional<bool>(true)) << "the mask is kept above";
        const auto dragged = frameOf("snap-target");
        release();
        EXPECT_TRUE(pumpUntil([&] { return !overlay->windowFrame(kFrameEventTitle); })) << "the overlay stayed";
        EXPECT_TRUE(frameBecomes("snap-target", drop.region));
        std::printf("KWin, %s: from %s, dragged to %s, mask %s, dropped: %s\n", drop.what, text(start).c_str(),
                    text(dragged).c_str(), text(mask).c_str(), text(frameOf("snap-target")).c_str());
    }

}

TEST_F(RealDragsOnKDE, AShortDragSnapsNothingAndOurOwnWindowIsNeverTold) {
    QWidget ours;
    ours.setWindowTitle("Lumora Center");
    ours.resize(400, 300);
    ours.show();
    // On the first output, clear of the client's window, which KWin opens on the second (the pointer's).
    ASSERT_TRUE(moves->placeOwnWindow("Lumora Center", {200, 200}, {400, 300}));
    ASSERT_TRUE(frameBecomes("Lumora Center", {200, 200, 400, 300}));
    client = session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "snap-target", "400", "300"}, "client.log");
    ASSERT_GT(client, 0);
    ASSERT_TRUE(pumpUntil([&] { return frameOf("snap-target").has_value(); }));

    // A short drag, which opens no overlay, snaps nothing: the window stays where KWin put it.
    {
        const auto frame = frameOf("snap-target");
        const int pressed = downs;
        const auto [x, y] = pressOnTitle("snap-target");
        ASSERT_TRUE(pumpUntil([&] { return downs > pressed; })) << "KWin told of no move";
        dragTo(x + 3, y + 2);
        dragTo(x + 6, y + 4);
        const auto dragged = frameOf("snap-target");
        release();
        EXPECT_FALSE(overlay->windowFrame(kFrameEventTitle)) << "a short drag opened the overlay";
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(frameOf("snap-target"), dragged);
        std::printf("KWin, short drag: from %s to %s, after release %s\n", text(frame).c_str(), text(dragged).c_str(),
                    text(frameOf("snap-target")).c_str());
    }

    // Our own window, dragged by the user (with Meta held, KWin's own move of the window under the
    // pointer), is not told to us: nothing opens or snaps, and it stays where the user left it.
    const auto oursBefore = frameOf("Lumora Center");
    ASSERT_TRUE(oursBefore);
    const int before = downs + drags + ups;
    double x = oursBefore->x + oursBefore->width / 2, y = oursBefore->y + oursBefore->height / 2;
    moveTo(x, y);
    ASSERT_TRUE(input->metaKey(true));
    ASSERT_TRUE(input->button(true));
    moveTo(x += 1, y);
    std::optional<Frame> moving;
    ASSERT_TRUE(pumpUntil([&] {
        const auto frame = frameOf("Lumora Center");
        if (frame && frame != oursBefore) moving = frame;
        return moving.has_value();
    })) << "KWin started no move of our window";
    for (int step = 0; step < 12; ++step) moveTo(x += 20, y += 10);
    const Frame followed{moving->x + 240, moving->y + 120, moving->width, moving->height};
    ASSERT_TRUE(frameBecomes("Lumora Center", followed)) << "KWin did not move our window with the pointer";
    ASSERT_TRUE(input->button(false));
    ASSERT_TRUE(input->metaKey(false));
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(downs + drags + ups, before) << "our own window's move was told";
    EXPECT_FALSE(overlay->windowFrame(kFrameEventTitle));
    EXPECT_EQ(frameOf("Lumora Center"), followed) << "our own window was moved after the user's drop";
    std::printf("KWin, our own window: %s, dragged by the user to %s, left there\n", text(oursBefore).c_str(),
                text(frameOf("Lumora Center")).c_str());
}
#endif

}  // namespace
}  // namespace lumora::multimonitor
