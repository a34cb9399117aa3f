// KDE Plasma's services on a real KWin of each test's own (kwin_wayland --virtual, two outputs, a
// session bus of its own): the hotkeys through KGlobalAccel, pressed with KDE's own invokeShortcut,
// and other programs' windows through our KWin script, with a window of a test client read back from
// KWin.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/kwin_test_session.h"
#include "lumora/platform/kde/kglobalaccel_keys.h"
#include "lumora/platform/kde/kwin_host_windows.h"
#include "lumora/platform/kde/kwin_window_moves.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/testing/guarded_run.h"

namespace lumora::platform {
namespace {

using testing::KWinTestSession;

constexpr std::chrono::seconds kGuard = std::chrono::seconds(20) * KWinTestSession::kSlowdown;

class KDESession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available()) GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        session = std::make_unique<KWinTestSession>();
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
    }

    // Runs the queue until `condition` holds, looking after every task and every 20 ms.
    bool runUntil(const std::function<bool()>& condition) {
        const auto check = std::make_shared<std::function<void()>>();
        *check = [this, condition, check] {
            if (condition()) {
                queue->quit();
            } else {
                queue->postAfter(std::chrono::milliseconds(20), *check);
            }
        };
        queue->post(*check);
        const bool finished = lumora::testing::runGuarded(*queue, kGuard) && condition();
        *check = [] {};
        return finished;
    }

    void invoke(const std::string& action) {
        auto component = sdbus::createProxy(*session->connection(), kKGlobalAccelService,
                                            "/component/com_kavo_LumoraCenter");
        component->callMethod("invokeShortcut").onInterface("org.kde.kglobalaccel.Component").withArguments(action);
    }

    std::unique_ptr<KWinTestSession> session;
    std::shared_ptr<RunLoopQueue> queue = std::make_shared<RunLoopQueue>();
};

// --- The hotkeys -------------------------------------------------------------------------------

constexpr KeyCombination kControlOptionK{40, key_flags::control | key_flags::option};
constexpr KeyCombination kShiftCommandJ{38, key_flags::shift | key_flags::command};
// KWin's own "Switch to Window to the Left" holds Alt+Meta+Left.
constexpr KeyCombination kOptionCommandLeft{123, key_flags::option | key_flags::command};

TEST(KGlobalAccelKeyNames, KeysAndModifiersAsKDEKeepsThem) {
    struct Case {
        KeyCombination combination;
        std::optional<int> code;
        std::string name;
    };
    const std::vector<Case> cases = {
        {kControlOptionK, 0x04000000 | 0x08000000 | 'K', "Ctrl+Alt+K"},
        {kOptionCommandLeft, 0x08000000 | 0x10000000 | 0x01000012, "Alt+Meta+Left"},
        {{122, key_flags::shift}, 0x02000000 | 0x01000030, "Shift+F1"},
        {{51, 0}, 0x01000003, "Backspace"},
        {{55, key_flags::command}, std::nullopt, "Meta+Unknown(55)"},  // the Command key alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kglobalaccelKeyCode(c.combination), c.code) << c.name;
        EXPECT_EQ(kglobalaccelActionName(c.combination), c.name);
    }
}

TEST_F(KDESession, AnInvokedShortcutArrivesAsItsKeysAndFollowsTheCombinationsAskedFor) {
    std::string why;
    const auto keys = KGlobalAccelKeySource::open(session->connection(), queue, {}, &why);
    ASSERT_TRUE(keys) << why;
    std::vector<KeyEvent> events;
    ASSERT_TRUE(keys->start(keyEventMaskBit(KeyEventType::keyDown) | keyEventMaskBit(KeyEventType::keyUp),
                            [&events](const KeyEvent& event) { events.push_back(event); }));
    keys->listenFor({kControlOptionK, kOptionCommandLeft});
    keys->waitForRegistrations();
    const auto grants = keys->grants();
    ASSERT_EQ(grants.size(), 2u);
    for (const auto& grant : grants) {
        EXPECT_EQ(grant.granted, grant.combination == kControlOptionK) << kglobalaccelActionName(grant.combination);
    }

    invoke("Ctrl+Alt+K");
    ASSERT_TRUE(runUntil([&events] { return events.size() >= 2; }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, KeyEventType::keyDown);
    EXPECT_EQ(events[1].type, KeyEventType::keyUp);
    for (const auto& event : events) {
        EXPECT_EQ(event.keyCode, kControlOptionK.keyCode);
        EXPECT_EQ(event.flags, kControlOptionK.flags);
    }

    // A new combination replaces the old one in KDE's settings too.
    keys->listenFor({kShiftCommandJ});
    keys->waitForRegistrations();
    auto component = sdbus::createProxy(*session->connection(), kKGlobalAccelService,
                                        "/component/com_kavo_LumoraCenter");
    std::vector<std::string> names;
    component->callMethod("shortcutNames").onInterface("org.kde.kglobalaccel.Component").storeResultsTo(names);
    EXPECT_EQ(names, std::vector<std::string>{"Shift+Meta+J"});
    events.clear();
    invoke("Shift+Meta+J");
    ASSERT_TRUE(runUntil([&events] { return events.size() >= 2; }));
    EXPECT_EQ(events[0].keyCode, kShiftCommandJ.keyCode);
    EXPECT_EQ(events[0].flags, kShiftCommandJ.flags);

    // Stopped, a press reaches nobody. KDE sends the signal before its answer, and the reader posts it
    // before that answer ends the call, so the press is queued once invoke() returns.
    keys->stop();
    events.clear();
    invoke("Shift+Meta+J");
    queue->runPending();
    EXPECT_TRUE(events.empty());
}

// Another program's shortcut holds the combination (and KWin's own another): both are refused, and the
// handler hears each with why, once per combinations asked for; bound again, none is refused.
TEST_F(KDESession, ACombinationAnotherProgramHoldsIsRefusedToTheHandler) {
    constexpr KeyCombination kControlShiftK{40, key_flags::control | key_flags::shift};
    auto accel = sdbus::createProxy(*session->connection(), kKGlobalAccelService, "/kglobalaccel");
    const std::vector<std::string> other{"org.example.Other", "take", "Other Program", "Take"};
    accel->callMethod("doRegister").onInterface("org.kde.KGlobalAccel").withArguments(other);
    std::vector<std::int32_t> given;
    accel->callMethod("setShortcut")
        .onInterface("org.kde.KGlobalAccel")
        .withArguments(other, std::vector<std::int32_t>{*kglobalaccelKeyCode(kControlShiftK)}, std::uint32_t{6})
        .storeResultsTo(given);
    ASSERT_EQ(given, std::vector<std::int32_t>{*kglobalaccelKeyCode(kControlShiftK)}) << "the other program's";

    std::string why;
    const auto keys = KGlobalAccelKeySource::open(session->connection(), queue, {}, &why);
    ASSERT_TRUE(keys) << why;
    ASSERT_TRUE(keys->start(keyEventMaskBit(KeyEventType::keyDown), [](const KeyEvent&) {}));
    std::vector<std::vector<KeyRefusal>> answers;
    keys->setRefusalHandler([&answers](const std::vector<KeyRefusal>& refusals) { answers.push_back(refusals); });
    keys->listenFor({kControlShiftK, kControlOptionK, kOptionCommandLeft});
    keys->waitForRegistrations();
    queue->runPending();  // the answer was posted before the registrations ended
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<KeyRefusal>{{kOptionCommandLeft, "another KDE shortcut holds Alt+Meta+Left"},
                                                   {kControlShiftK, "another KDE shortcut holds Shift+Ctrl+K"}}));

    keys->listenFor({kControlOptionK});
    keys->waitForRegistrations();
    queue->runPending();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].empty());
}

// --- Window moves ------------------------------------------------------------------------------

// Stands in for a user's drag inside KWin: moves the test client's window in three steps, telling our
// object what our script tells it on a real drag, from KWin's own connection.
std::string dragScript(int toX, int toY) {
    return R"(
var service = "com.kavo.LumoraCenter", path = "/com/kavo/LumoraCenter/KWinWindows",
    iface = "com.kavo.LumoraCenter.KWinWindows";
function tell(event, w, cursorX, cursorY) {
    var g = w.frameGeometry;
    callDBus(service, path, iface, "Report", event, JSON.stringify({id: String(w.internalId), pid: w.pid,
        resourceClass: String(w.resourceClass), frame: [g.x, g.y, g.width, g.height], cursor: [cursorX, cursorY]}));
}
function drag(w) {
    var g = w.frameGeometry, fromX = g.x, fromY = g.y, x = fromX, y = fromY;
    tell("start", w, fromX + 50, fromY + 10);
    for (var step = 1; step <= 3; ++step) {
        x = fromX + (()" + std::to_string(toX) + R"( - fromX) * step) / 3;
        y = fromY + (()" + std::to_string(toY) + R"( - fromY) * step) / 3;
        w.frameGeometry = {x: x, y: y, width: g.width, height: g.height, left: x, top: y,
                           right: x + g.width - 1, bottom: y + g.height - 1};
        tell("step", w, x + 50, y + 10);
    }
    tell("finish", w, x + 50, y + 10);
}
var all = workspace.clientList(), found = false;
for (var i = 0; i < all.length; ++i) {
    if (all[i].caption === "snap-target") { found = true; drag(all[i]); }
}
// The client may not have shown its window yet.
if (!found) workspace.clientAdded.connect(function (w) { if (w.caption === "snap-target") drag(w); });
)";
}

class KWinMoves : public KDESession {
protected:
    void SetUp() override {
        KDESession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Our object is reached under the program's name, which the test's connection owns here.
        session->connection()->requestName(kKWinMovesService);
        client = session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "snap-target", "400", "300"}, "client.log");
        ASSERT_GT(client, 0);
    }

    std::shared_ptr<KWinWindowMoves> open(pid_t own) {
        std::string why;
        auto moves = KWinWindowMoves::open(session->connection(), queue, installedKWinScript(), own, {}, &why);
        EXPECT_TRUE(moves) << why;
        if (moves) {
            EXPECT_TRUE(runUntil([&moves] { return moves->scriptAnswers(); })) << "the script never called";
        }
        return moves;
    }

    pid_t client = -1;
};

TEST_F(KWinMoves, ADraggedWindowIsReportedAndLandsInTheFrameAskedFor) {
    const auto moves = open(::getpid());
    ASSERT_TRUE(moves);
    std::vector<PointerEvent> events;
    const auto mask = pointerEventMaskBit(PointerEventType::leftMouseDown) |
                      pointerEventMaskBit(PointerEventType::leftMouseDragged) |
                      pointerEventMaskBit(PointerEventType::leftMouseUp);
    std::optional<WindowHandle> moved;
    std::optional<WindowPoint> startedAt;
    std::optional<WindowSize> startSize;
    std::optional<WindowPoint> firstStep;
    // As the snapping does: the front window is read at the press and placed at the release, into the
    // right half of the second output.
    const WindowPoint target{KWinTestSession::kOutputWidth * 1.5, 0};
    const WindowSize targetSize{KWinTestSession::kOutputWidth / 2.0, double(KWinTestSession::kOutputHeight)};
    ASSERT_TRUE(moves->addGlobalMonitor(mask, [&](const PointerEvent& event) {
        events.push_back(event);
        if (event.type == PointerEventType::leftMouseDown) {
            const auto front = moves->frontmostApplication();
            moved = front ? moves->frontWindow(front->processIdentifier) : std::nullopt;
            if (moved) {
                startedAt = moves->position(*moved);
                startSize = moves->size(*moved);
            }
        } else if (event.type == PointerEventType::leftMouseDragged && moved && !firstStep) {
            firstStep = moves->position(*moved);
        } else if (event.type == PointerEventType::leftMouseUp && moved) {
            EXPECT_TRUE(moves->setFrame(*moved, target, targetSize));
        }
    }));

    ASSERT_TRUE(session->runScript("drag", dragScript(1500, 200)));
    ASSERT_TRUE(runUntil([&events] { return !events.empty() && events.back().type == PointerEventType::leftMouseUp; }));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.front().type, PointerEventType::leftMouseDown);
    EXPECT_EQ(events[1].type, PointerEventType::leftMouseDragged);
    const auto front = moves->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, client);
    EXPECT_EQ(front->bundleIdentifier, "kwin_test_client");
    ASSERT_TRUE(moved && startedAt && startSize);
    EXPECT_EQ(*startSize, (WindowSize{400, 300}));
    // Each event comes with the window as it was then: the press where the drag began, the first
    // step a third of the way.
    EXPECT_EQ(events.front().x, startedAt->x + 50);
    EXPECT_EQ(events.front().y, startedAt->y + 10);
    ASSERT_TRUE(firstStep);
    EXPECT_NEAR(firstStep->x, startedAt->x + (1500 - startedAt->x) / 3, 1);
    EXPECT_EQ(events.back().x, 1550);
    EXPECT_EQ(events.back().y, 210);

    // Where KWin says the window is, once the client has taken its new size.
    ASSERT_TRUE(runUntil([&] {
        const auto size = moves->size(*moved);
        return size && *size == targetSize;
    })) << "the window never took its frame";
    EXPECT_EQ(*moves->position(*moved), target);
    const auto id = moves->kwinId(*moved);
    ASSERT_TRUE(id);
    const auto kwinFrame = session->windowFrame(*id);
    ASSERT_TRUE(kwinFrame) << "KWin does not know the window";
    EXPECT_EQ(*kwinFrame, (KWinTestSession::Frame{target.x, target.y, targetSize.width, targetSize.height}));
    std::fprintf(stderr, "frame before the drag: %g,%g %gx%g; after the snap, as KWin gives it: %g,%g %gx%g\n",
                 startedAt->x, startedAt->y, startSize->width, startSize->height, kwinFrame->x, kwinFrame->y,
                 kwinFrame->width, kwinFrame->height);

    moves->shutDown();
    EXPECT_FALSE(session->scriptLoaded(kKWinScriptName)) << "the script stays loaded after quitting";
    EXPECT_FALSE(moves->setFrame(*moved, {0, 0}, {400, 300}));
}

// A move KWin itself runs (its "Move" action, as from the window menu), started and ended by a script
// of the test's: what our script reports of it is what KWin did, with no stand-in in between.
TEST_F(KWinMoves, KWinsOwnMoveReachesTheMonitorsThroughOurScript) {
    const auto moves = open(::getpid());
    ASSERT_TRUE(moves);
    std::vector<PointerEventType> events;
    moves->addGlobalMonitor(pointerEventMaskBit(PointerEventType::leftMouseDown) |
                                pointerEventMaskBit(PointerEventType::leftMouseUp),
                            [&events](const PointerEvent& event) { events.push_back(event.type); });
    // The second "Move" ends the first move (and begins another).
    ASSERT_TRUE(session->runScript("kwin-move", R"(
function move(w) { workspace.activeClient = w; workspace.slotWindowMove(); workspace.slotWindowMove(); }
var all = workspace.clientList(), found = false;
for (var i = 0; i < all.length; ++i) {
    if (all[i].caption === "snap-target") { found = true; move(all[i]); }
}
if (!found) workspace.clientAdded.connect(function (w) { if (w.caption === "snap-target") move(w); });
)"));
    ASSERT_TRUE(runUntil([&events] { return events.size() >= 2; })) << "KWin's move was not reported";
    EXPECT_EQ(events[0], PointerEventType::leftMouseDown);
    EXPECT_EQ(events[1], PointerEventType::leftMouseUp);
    const auto front = moves->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, client);
    EXPECT_EQ(moves->size(*moves->frontWindow(client)), (WindowSize{400, 300}));
}

TEST_F(KWinMoves, OwnWindowsAreNeitherReportedNorMovedAndOnlyKWinIsHeard) {
    // The client stands for this program here.
    const auto moves = open(client);
    ASSERT_TRUE(moves);
    int events = 0;
    moves->addGlobalMonitor(pointerEventMaskBit(PointerEventType::leftMouseDown) |
                                pointerEventMaskBit(PointerEventType::leftMouseUp),
                            [&events](const PointerEvent&) { ++events; });
    ASSERT_TRUE(session->runScript("drag", dragScript(900, 100)));
    // A call from another program than KWin is refused.
    auto object = sdbus::createProxy(*session->connection(), kKWinMovesService, kKWinMovesPath);
    const std::string other = R"({"id":"other","pid":2,"frame":[0,0,10,10],"cursor":[0,0]})";
    try {
        object->callMethod("Report").onInterface(kKWinMovesInterface).withArguments(std::string("start"), other);
        ADD_FAILURE() << "a call from another program than KWin was taken";
    } catch (const sdbus::Error& error) {
        EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied");
    }
    // Reports that say nothing we read are dropped: not JSON, fields of the wrong types, no frame, a
    // frame that is no number.
    ASSERT_TRUE(session->runScript("junk", R"(
var service = "com.kavo.LumoraCenter", path = "/com/kavo/LumoraCenter/KWinWindows",
    iface = "com.kavo.LumoraCenter.KWinWindows";
var junk = ['{"id":', '[1,2]', '{"id":5,"pid":7,"frame":[0,0,1,1],"cursor":[0,0]}',
            '{"id":"a","pid":"7","frame":[0,0,1,1],"cursor":[0,0]}', '{"id":"a","pid":7,"cursor":[0,0]}',
            '{"id":"a","pid":7,"frame":[0,0,"x",1],"cursor":[0,0]}', '{"id":"a","pid":7,"frame":[0,0,1,1]}'];
for (var i = 0; i < junk.length; ++i) callDBus(service, path, iface, "Report", "start", junk[i]);
callDBus(service, path, iface, "Report", "elsewhere", '{"id":"b","pid":7,"frame":[0,0,1,1],"cursor":[0,0]}');
)"));
    // KWin tells of the same window as another program's (process 1): once that is here, the drag's
    // reports and the junk before it were handled.
    ASSERT_TRUE(session->runScript("marker", R"(
function tell(w) {
    var g = w.frameGeometry;
    callDBus("com.kavo.LumoraCenter", "/com/kavo/LumoraCenter/KWinWindows", "com.kavo.LumoraCenter.KWinWindows",
             "Report", "start", JSON.stringify({id: String(w.internalId), pid: 1, resourceClass: "other",
             frame: [g.x, g.y, g.width, g.height], cursor: [0, 0]}));
}
var all = workspace.clientList(), found = false;
for (var i = 0; i < all.length; ++i) {
    if (all[i].caption === "snap-target") { found = true; tell(all[i]); }
}
if (!found) workspace.clientAdded.connect(function (w) { if (w.caption === "snap-target") tell(w); });
)"));
    ASSERT_TRUE(runUntil([&events] { return events > 0; }));
    EXPECT_EQ(events, 1) << "a move of our own window, or junk, was reported";
    EXPECT_FALSE(moves->frontWindow(7)) << "junk was taken for a window";
    const auto front = moves->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, 1);
    const auto window = moves->frontWindow(1);
    ASSERT_TRUE(window);
    const std::string id = *moves->kwinId(*window);
    EXPECT_EQ(session->windowFrame(id), (KWinTestSession::Frame{900, 100, 400, 300})) << "the drag did not end there";

    // Our own window is placed where we ask, as the overlays of a drag are.
    EXPECT_TRUE(moves->placeOwnWindow("snap-target", {100, 120}, {400, 300}));
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        return session->windowFrame(id) == KWinTestSession::Frame{100, 120, 400, 300};
    })) << "our window was not placed";
    EXPECT_FALSE(moves->frontWindow(client)) << "our own window was followed";
}

// --- The glasses' host's window -------------------------------------------------------------------

TEST(KWinHostAnswers, OnlyWholeAnswersAreTaken) {
    const auto good = parseKWinHostAnswer(
        R"({"screens":[{"frame":[0,0,1280,800],"work":[0,0,1280,760]}],"cursor":[5,6],)"
        R"("window":{"frame":[10,20,300,200],"fullscreen":true}})");
    ASSERT_TRUE(good);
    ASSERT_EQ(good->screens.size(), 1u);
    EXPECT_EQ(good->screens[0].work, (DisplayBounds{0, 0, 1280, 760}));
    ASSERT_TRUE(good->cursor && good->window);
    EXPECT_EQ(good->cursor->x, 5);
    EXPECT_EQ(good->window->frame, (DisplayBounds{10, 20, 300, 200}));
    EXPECT_TRUE(good->window->fullScreen);
    const auto windowless = parseKWinHostAnswer(R"({"screens":[]})");
    ASSERT_TRUE(windowless);
    EXPECT_FALSE(windowless->window);
    for (const char* junk : {"", "[]", "{}", R"({"screens":{}})", R"({"screens":[{"frame":[0,0,1,1]}]})",
                             R"({"screens":[{"frame":[0,0,"1",1],"work":[0,0,1,1]}]})",
                             R"({"screens":[],"window":{"frame":[0,0,1]}})", R"({"screens":[],"window":5})"}) {
        EXPECT_FALSE(parseKWinHostAnswer(junk)) << junk;
    }
}

class KWinHost : public KDESession {
protected:
    void SetUp() override {
        KDESession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        client = session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "host-window", "400", "300"}, "client.log");
        ASSERT_GT(client, 0);
        ASSERT_TRUE(KWinTestSession::waitFor([&] {
            id = session->windowIdOf("host-window").value_or("");
            return !id.empty();
        }));
    }
    std::shared_ptr<KWinHostWindows> open() {
        std::string why;
        auto windows = KWinHostWindows::open(session->connection(), installedKWinScript(), client, {}, &why);
        EXPECT_TRUE(windows) << why;
        return windows;
    }

    pid_t client = -1;
    std::string id;
};

TEST_F(KWinHost, TheHostsWindowIsReadPlacedAndPutInFullScreenThroughOurScript) {
    // Another program holds the name our script calls: it could not reach us, nothing is loaded or
    // answered.
    auto other = sdbus::createSessionBusConnectionWithAddress(session->busAddress());
    other->requestName(kKWinHostService);
    const auto windows = open();
    ASSERT_TRUE(windows);
    EXPECT_FALSE(windows->mainWindow());
    EXPECT_FALSE(session->scriptLoaded(kKWinScriptName));

    // Once it lets the name go, the next request takes it: no relay of the host's is needed.
    other->releaseName(kKWinHostService);
    const auto window = windows->mainWindow();
    ASSERT_TRUE(window) << "KWin did not answer through our script";
    EXPECT_EQ(window->frame.width, 400);
    EXPECT_EQ(window->frame.height, 300);
    EXPECT_FALSE(window->fullScreen);
    // No panel takes any of the outputs.
    const auto areas = windows->workAreas();
    const std::vector<DisplayBounds> outputs = {{0, 0, 1280, 800}, {1280, 0, 1280, 800}};
    ASSERT_EQ(areas.size(), outputs.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].frame, outputs[i]);
        EXPECT_EQ(areas[i].work, outputs[i]);
    }

    EXPECT_TRUE(windows->setMainWindowFrame({1380, 100, 640, 480}));
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        return session->windowFrame(id) == KWinTestSession::Frame{1380, 100, 640, 480};
    })) << "KWin has the window at " << session->windowFrame(id)->x << "," << session->windowFrame(id)->y;
    ASSERT_TRUE(windows->mainWindow());
    EXPECT_EQ(windows->mainWindow()->monitor, (DisplayBounds{1280, 0, 1280, 800}));

    EXPECT_TRUE(windows->setMainWindowFullScreen(true));
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        return session->windowFullScreen(id) == true &&
               session->windowFrame(id) == KWinTestSession::Frame{1280, 0, 1280, 800};
    }));
    EXPECT_TRUE(windows->mainWindow()->fullScreen);
    // A frame asked for takes it out of full screen.
    EXPECT_TRUE(windows->setMainWindowFrame({0, 0, 1280, 800}));
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        return session->windowFullScreen(id) == false &&
               session->windowFrame(id) == KWinTestSession::Frame{0, 0, 1280, 800};
    }));
    EXPECT_FALSE(windows->setMainWindowFrame({0, 0, 0, 800})) << "an empty frame was asked of KWin";

    // Only KWin is heard.
    auto object = sdbus::createProxy(*session->connection(), kKWinHostService, kKWinHostPath);
    for (const char* method : {"NextRequest", "Answer"}) {
        try {
            auto call = object->createMethodCall(kKWinHostInterface, method);
            if (std::string(method) == "Answer") call << std::string("1") << std::string(R"({"screens":[]})");
            object->callMethod(call);
            ADD_FAILURE() << method << " from another program than KWin was taken";
        } catch (const sdbus::Error& error) {
            EXPECT_EQ(error.getName(), "org.freedesktop.DBus.Error.AccessDenied") << method;
        }
    }

    windows->shutDown();
    EXPECT_FALSE(session->scriptLoaded(kKWinScriptName)) << "the script stays loaded after the host quit";
    EXPECT_FALSE(windows->mainWindow());
}

// Lumora Center and the glasses' host share the one script: each may load it, and the host leaves it
// loaded for Lumora Center.
TEST_F(KWinHost, TheScriptServesLumoraCenterAndTheHostAlike) {
    session->connection()->requestName(kKWinMovesService);
    session->connection()->requestName(kKWinHostService);
    std::string why;
    const auto moves = KWinWindowMoves::open(session->connection(), queue, installedKWinScript(), ::getpid(), {}, &why);
    ASSERT_TRUE(moves) << why;
    ASSERT_TRUE(runUntil([&moves] { return moves->scriptAnswers(); }));
    const auto windows = open();
    ASSERT_TRUE(windows);
    ASSERT_TRUE(windows->mainWindow()) << "the script Lumora Center loaded did not answer the host";
    // Loaded anew by Lumora Center, the script goes on answering the host.
    moves->shutDown();
    const auto again = KWinWindowMoves::open(session->connection(), queue, installedKWinScript(), ::getpid(), {}, &why);
    ASSERT_TRUE(again) << why;
    EXPECT_TRUE(windows->setMainWindowFrame({200, 100, 400, 300}));
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        return session->windowFrame(id) == KWinTestSession::Frame{200, 100, 400, 300};
    }));
    windows->shutDown();
    EXPECT_TRUE(session->scriptLoaded(kKWinScriptName)) << "the host unloaded Lumora Center's script";
    ASSERT_TRUE(runUntil([&again] { return again->scriptAnswers(); }));
    again->shutDown();
}

}  // namespace
}  // namespace lumora::platform
