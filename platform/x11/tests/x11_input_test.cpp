// The X11 input services against an X server of the test's own; xdotool plays the user through XTest.
#include "lumora/platform/x11/x11_input.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <chrono>
#include <functional>

#include "lumora/platform/run_loop_queue.h"
#include "lumora/testing/guarded_run.h"
#include "lumora/x_test_server.h"

using namespace lumora::platform;
using ::testing::ElementsAre;

namespace {

class X11InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        connection_ = X11Connection::open(server_.display());
        ASSERT_TRUE(connection_);
        ASSERT_TRUE(connection_->xinputOpcode()) << "the server has no XInput 2.2";
    }
    void TearDown() override {
        if (connection_) connection_->close();
    }

    // Runs the queue until `done` holds after a task; a stuck wait fails after a guard of 20 s instead
    // of hanging the suite.
    bool runUntil(const std::function<bool()>& done) {
        checkAfterEachTask(done);
        return lumora::testing::runGuarded(*queue_, std::chrono::seconds(20));
    }

    // A second client of the server, like another program (a desktop's own key daemon).
    struct OtherClient {
        explicit OtherClient(const std::string& display) : connection(xcb_connect(display.c_str(), nullptr)) {
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        }
        ~OtherClient() { xcb_disconnect(connection); }
        // Grabs the key; false when another client holds it.
        bool grab(std::uint8_t code) {
            auto cookie = xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_ANY, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            std::free(error);
            return error == nullptr;
        }
        void ungrab(std::uint8_t code) {
            xcb_ungrab_key(connection, code, root, XCB_MOD_MASK_ANY);
            sync();
        }
        void sync() {
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        // A window of its own, mapped and given the input focus.
        void focusOwnWindow() {
            const xcb_window_t window = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 200, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(connection, window);
            sync();
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            sync();
        }
        // Presses the left button at `from` and moves to `to` with the server grabbed, so that no other
        // client, the source's own reader included, is answered before the pointer has moved on.
        void pressAndMoveAway(std::int16_t fromX, std::int16_t fromY, std::int16_t toX, std::int16_t toY) {
            xcb_grab_server(connection);
            xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, fromX, fromY, 0);
            xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
            xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, toX, toY, 0);
            sync();
            xcb_ungrab_server(connection);
            sync();
        }
        xcb_connection_t* connection;
        xcb_window_t root;
    };

    lumora::testing::XTestServer server_;
    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<RunLoopQueue> queue_ = std::make_shared<RunLoopQueue>();

private:
    void checkAfterEachTask(const std::function<bool()>& done) {
        queue_->post([this, done] {
            if (done()) {
                queue_->quit();
            } else {
                checkAfterEachTask(done);
            }
        });
    }
};

TEST(KeyTableCodes, MapKeysymsAsTheHotkeyTableNamesThem) {
    struct Case {
        std::uint32_t keysym;
        std::int64_t code;
    };
    for (const Case& c : {Case{XK_a, 0}, Case{XK_A, 0}, Case{XK_k, 40}, Case{XK_Left, 123}, Case{XK_Up, 126},
                          Case{XK_F5, 96}, Case{XK_Super_L, 55}, Case{XK_Alt_R, 58}, Case{XK_space, 49},
                          Case{XF86XK_MonBrightnessUp, 0x1000 + 233}}) {
        EXPECT_EQ(keyTableCodeOfKeysym(c.keysym, 233), c.code) << std::hex << c.keysym;
    }
    EXPECT_EQ(modifierFlagOfKeysym(XK_Alt_L), key_flags::option);
    EXPECT_EQ(modifierFlagOfKeysym(XK_Super_R), key_flags::command);
    EXPECT_EQ(modifierFlagOfKeysym(XK_Control_L), key_flags::control);
    EXPECT_EQ(modifierFlagOfKeysym(XK_Shift_R), key_flags::shift);
    EXPECT_EQ(modifierFlagOfKeysym(XK_Left), 0u);
}

TEST(DesktopSessionTypes, FollowTheSessionEnvironment) {
    struct Case {
        const char* sessionType;
        const char* display;
        const char* waylandDisplay;
        DesktopSessionType expected;
    };
    for (const Case& c : {Case{"x11", ":1", nullptr, DesktopSessionType::x11},
                          Case{nullptr, ":1", nullptr, DesktopSessionType::x11},
                          Case{"wayland", ":1", "wayland-0", DesktopSessionType::wayland},
                          Case{nullptr, nullptr, "wayland-0", DesktopSessionType::wayland},
                          Case{"x11", nullptr, nullptr, DesktopSessionType::none},
                          Case{"tty", nullptr, nullptr, DesktopSessionType::none}}) {
        const auto type = desktopSessionType([&c](const char* name) -> const char* {
            const std::string_view n(name);
            return n == "XDG_SESSION_TYPE" ? c.sessionType : n == "DISPLAY" ? c.display : c.waylandDisplay;
        });
        EXPECT_EQ(type, c.expected) << (c.sessionType ? c.sessionType : "-") << " "
                                    << (c.display ? c.display : "-");
    }
}

TEST_F(X11InputTest, KeysReachTheSourceWhicheverClientHasTheFocus) {
    X11KeyEventSource source(connection_, queue_);
    std::vector<KeyEvent> seen;
    const std::uint64_t mask = keyEventMaskBit(KeyEventType::keyDown) | keyEventMaskBit(KeyEventType::keyUp);
    ASSERT_TRUE(source.start(mask, [&seen](const KeyEvent& event) { seen.push_back(event); }));

    OtherClient other(server_.display());
    other.focusOwnWindow();
    ASSERT_EQ(server_.xdotool({"key", "alt+super+Left", "k"}), 0);
    ASSERT_TRUE(runUntil([&seen] { return seen.size() >= 4; }));
    const std::uint64_t both = key_flags::option | key_flags::command;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, KeyEventType::keyDown);
    EXPECT_EQ(seen[0].keyCode, 123);
    EXPECT_EQ(seen[0].flags, both);
    EXPECT_EQ(seen[1].type, KeyEventType::keyUp);
    EXPECT_EQ(seen[1].keyCode, 123);
    EXPECT_EQ(seen[2].keyCode, 40) << "K after the modifiers were released";
    EXPECT_EQ(seen[2].flags, 0u);

    // Stopped, it hears nothing; started again, it does.
    source.stop();
    ASSERT_EQ(server_.xdotool({"key", "k"}), 0);
    ASSERT_TRUE(source.start(mask, [&seen](const KeyEvent& event) { seen.push_back(event); }));
    ASSERT_EQ(server_.xdotool({"key", "shift+Up"}), 0);
    ASSERT_TRUE(runUntil([&seen] { return seen.size() >= 6; }));
    EXPECT_EQ(seen[4].keyCode, 126);
    EXPECT_EQ(seen[4].flags, key_flags::shift);
}

TEST_F(X11InputTest, ModifierChangesArriveWhenAsked) {
    X11KeyEventSource source(connection_, queue_);
    std::vector<KeyEvent> seen;
    ASSERT_TRUE(source.start(keyEventMaskBit(KeyEventType::flagsChanged),
                             [&seen](const KeyEvent& event) { seen.push_back(event); }));
    ASSERT_EQ(server_.xdotool({"key", "ctrl+x"}), 0);
    ASSERT_TRUE(runUntil([&seen] { return seen.size() >= 2; }));
    EXPECT_EQ(seen[0].keyCode, 59);
    EXPECT_EQ(seen[0].flags, key_flags::control);
    EXPECT_EQ(seen[1].flags, 0u);
}

TEST_F(X11InputTest, BrightnessKeysAreGrabbedOnlyWhileTheTapIsOn) {
    const auto codes = connection_->keyCodesOf(XF86XK_MonBrightnessUp);
    ASSERT_FALSE(codes.empty()) << "the server's keymap has no XF86MonBrightnessUp";
    X11MediaKeyTapService service(connection_, queue_);
    std::vector<std::int64_t> seen;
    std::optional<ScreenPoint> place;
    auto tap = service.createTap(media_keys::kSystemDefinedMask, [&](const TapEvent& event) {
        seen.push_back(event.data1);
        place = service.mouseLocation();
        return false;
    });
    ASSERT_TRUE(tap);
    EXPECT_FALSE(service.keysTakenElsewhere());
    OtherClient other(server_.display());
    EXPECT_FALSE(other.grab(codes[0])) << "the enabled tap holds the key";

    // The pointer moves on before the queue gets to the keys: the place is still where they were pressed.
    ASSERT_EQ(server_.xdotool({"mousemove", "700", "300", "key", "XF86MonBrightnessUp",
                               "XF86MonBrightnessDown", "mousemove", "100", "500"}),
              0);
    ASSERT_TRUE(runUntil([&seen] { return seen.size() >= 4; }));
    EXPECT_THAT(seen, ElementsAre(media_keys::dataWord(media_keys::kBrightnessUp, false),
                                  media_keys::dataWord(media_keys::kBrightnessUp, true),
                                  media_keys::dataWord(media_keys::kBrightnessDown, false),
                                  media_keys::dataWord(media_keys::kBrightnessDown, true)));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->x, 700);
    EXPECT_EQ(place->y, 300);

    // Off: the key is free for another program, and while that one holds it the service says so.
    tap->setEnabled(false);
    EXPECT_TRUE(other.grab(codes[0]));
    EXPECT_TRUE(service.keysTakenElsewhere());
    tap->setEnabled(true);
    EXPECT_TRUE(service.keysTakenElsewhere());
    other.ungrab(codes[0]);
    tap->setEnabled(false);
    tap->setEnabled(true);
    EXPECT_FALSE(service.keysTakenElsewhere());

    // Held elsewhere as the switch comes on: the check keeps asking without letting a grab go, and the
    // keys are taken once the other program lets go, with no toggle.
    tap->setEnabled(false);
    ASSERT_TRUE(other.grab(codes[0]));
    tap->setEnabled(true);
    EXPECT_TRUE(service.keysTakenElsewhere());
    EXPECT_TRUE(service.keysTakenElsewhere());
    other.ungrab(codes[0]);
    OtherClient probe(server_.display());
    ASSERT_TRUE(runUntil([&] {
        if (!probe.grab(codes[0])) return true;
        probe.ungrab(codes[0]);
        return false;
    })) << "the keys that came free were never taken";
    EXPECT_FALSE(service.keysTakenElsewhere());
    EXPECT_FALSE(probe.grab(codes[0])) << "the check gave up the grab the switch wants";
    seen.clear();
    ASSERT_EQ(server_.xdotool({"key", "XF86MonBrightnessUp"}), 0);
    ASSERT_TRUE(runUntil([&seen] { return seen.size() >= 2; })) << "the key did not reach the tap";

    service.removeTap(tap);
    EXPECT_TRUE(other.grab(codes[0])) << "a removed tap lets the key go";
}

TEST_F(X11InputTest, PointerSourceDeliversADragWithItsPlaces) {
    X11PointerEventSource source(connection_, queue_, [](double x, double) { return x < 100; });
    std::vector<PointerEvent> seen;
    const std::uint64_t all = pointerEventMaskBit(PointerEventType::leftMouseDown) |
                              pointerEventMaskBit(PointerEventType::leftMouseDragged) |
                              pointerEventMaskBit(PointerEventType::leftMouseUp);
    const auto token =
        source.addGlobalMonitor(all, [&seen](const PointerEvent& event) { seen.push_back(event); });
    ASSERT_TRUE(token);
    // Each step as a user makes it: the next once the source has seen this one.
    const auto step = [this, &seen](std::vector<std::string> arguments, PointerEventType type, double x) {
        ASSERT_EQ(server_.xdotool(std::move(arguments)), 0);
        ASSERT_TRUE(runUntil(
            [&seen, type, x] { return !seen.empty() && seen.back().type == type && seen.back().x == x; }));
    };
    step({"mousemove", "400", "300", "mousedown", "1"}, PointerEventType::leftMouseDown, 400);
    step({"mousemove", "500", "320"}, PointerEventType::leftMouseDragged, 500);
    step({"mousemove", "900", "340"}, PointerEventType::leftMouseDragged, 900);
    step({"mouseup", "1"}, PointerEventType::leftMouseUp, 900);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.front().y, 300);
    EXPECT_FALSE(seen.front().toOwnWindow);
    EXPECT_EQ(seen[1].y, 320);
    EXPECT_EQ(seen.back().y, 340);

    // A drag that starts on one of our own windows is not reported, none of it; the next one is. The
    // pointer has left the window before the source can ask the server anything: the press is still
    // placed where it happened.
    seen.clear();
    OtherClient user(server_.display());
    user.pressAndMoveAway(50, 50, 600, 60);
    ASSERT_EQ(server_.xdotool({"mousemove", "620", "80"}), 0);
    ASSERT_EQ(server_.xdotool({"mouseup", "1"}), 0);
    step({"mousemove", "700", "70", "mousedown", "1"}, PointerEventType::leftMouseDown, 700);
    EXPECT_EQ(seen.size(), 1u) << "nothing of the drag on our own window";
    step({"mouseup", "1"}, PointerEventType::leftMouseUp, 700);

    // Without a monitor nothing is selected, so nothing arrives.
    source.removeMonitor(*token);
    ASSERT_EQ(server_.xdotool({"mousedown", "1", "mouseup", "1"}), 0);
    EXPECT_FALSE(connection_->queryPointer()->button1);
}

}  // namespace
