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
        session->connection()->requestName(platform::kKWinMovesService);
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

}  // namespace
}  // namespace lumora::multimonitor
