// The window manager's window control against an X server of the test's own with openbox managing it;
// the other programs are small X clients of the tests, and every frame is read back from the server.
#include "lumora/platform/x11/x11_window_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lumora/x_test_server.h"

using namespace lumora::platform;
using Frame = lumora::testing::XTestServer::Frame;

namespace {

// The control reports this for windows of its own process, whatever class they carry.
constexpr const char* kOwnIdentifier = "com.example.ourselves";

// The window manager is started before the control is made, because the active window and the
// frames the tests compare are its work. A fatal failure in SetUp skips the test body but not
// TearDown, which is why that checks the connection for null.
class X11WindowControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(server_.startWindowManager()) << "openbox did not manage the screen";
        connection_ = X11Connection::open(server_.display());
        ASSERT_TRUE(connection_);
        control_ = std::make_unique<X11WindowControl>(connection_, kOwnIdentifier);
    }
    void TearDown() override {
        if (connection_) connection_->close();
    }

    struct Client {
        pid_t process = -1;
        std::uint32_t window = 0;
    };
    // Another program's window, managed and active.
    Client openClient(const std::string& className, const std::vector<std::string>& hints = {}) {
        // The numbers give the place and size asked for; the last, 300, is the height without a
        // title bar that the wait below compares with. Hints follow the fixed arguments.
        std::vector<std::string> argv{LUMORA_X_TEST_CLIENT, "Other", className, "200", "150", "400", "300"};
        argv.insert(argv.end(), hints.begin(), hints.end());
        std::string line;
        Client client;
        client.process = server_.start(argv, &line);
        // The client reports its window id as a line of output. stoul throws on an empty string,
        // so "0" replaces it and the check below fails with its own message.
        client.window = static_cast<std::uint32_t>(std::stoul(line.empty() ? "0" : line));
        // These are EXPECT checks because ASSERT returns without a value, which a function
        // returning a Client does not allow.
        EXPECT_NE(client.window, 0u) << "the client did not map its window";
        EXPECT_TRUE(server_.activate(client.window));
        // Managed: inside a frame with a title bar, which the control reads as the server has it.
        EXPECT_TRUE(lumora::testing::XTestServer::waitFor([&] {
            // Managing a window takes time, so this polls until the frame is there, is taller than
            // the bare 300, and the control reads the same place and size as the server. Tests
            // that went on earlier could compare against a frame still changing.
            const auto frame = server_.outerFrame(client.window);
            return frame && frame->height > 300 &&
                   control_->position(client.window) == WindowPoint{double(frame->x), double(frame->y)} &&
                   control_->size(client.window) == WindowSize{double(frame->width), double(frame->height)};
        }));
        return client;
    }

    ::testing::AssertionResult frameBecomes(std::uint32_t window, Frame expected) {
        // The window manager carries out a request some time after it was sent, so the frame is
        // polled rather than read once. On failure the last frame is printed, or zeros when the
        // window is gone.
        if (lumora::testing::XTestServer::waitFor([&] { return server_.outerFrame(window) == expected; })) {
            return ::testing::AssertionSuccess();
        }
        const auto frame = server_.outerFrame(window).value_or(Frame{});
        return ::testing::AssertionFailure() << "the frame stayed " << frame.width << "x" << frame.height
                                             << "+" << frame.x << "+" << frame.y;
    }

    lumora::testing::XTestServer server_;
    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11WindowControl> control_;
};

TEST_F(X11WindowControlTest, TheActiveWindowsProcessIsInFrontAndItsFrameIsTheWindowManagers) {
    const Client editor = openClient("com.example.Editor");
    const auto front = control_->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.example.Editor");
    EXPECT_EQ(front->processIdentifier, editor.process);
    EXPECT_EQ(control_->frontWindow(editor.process), WindowHandle{editor.window});
    // A process that does not own the active window gets no window, rather than the one in front.
    EXPECT_FALSE(control_->frontWindow(editor.process + 100000));

    const auto frame = server_.outerFrame(editor.window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(control_->position(editor.window), (WindowPoint{double(frame->x), double(frame->y)}));
    EXPECT_EQ(control_->size(editor.window), (WindowSize{double(frame->width), double(frame->height)}));
    EXPECT_GT(frame->height, 300) << "openbox draws a title bar, which the frame includes";
}

TEST_F(X11WindowControlTest, AWindowWithoutAProcessIsIdentifiedByItsWindowAndClass) {
    const Client message = openClient("com.example.Message", {"nopid"});
    const auto front = control_->frontmostApplication();
    ASSERT_TRUE(front) << "a window that names no process is still in front";
    EXPECT_EQ(front->bundleIdentifier, "com.example.Message");
    // A window without a process id is known by its negated window id: window 4194305 becomes
    // -4194305, which cannot clash with a real, positive process id. The id is widened to 64 bits
    // first, since negating an unsigned 32-bit value would wrap to a positive number.
    EXPECT_EQ(front->processIdentifier, -std::int64_t{message.window});
    EXPECT_EQ(control_->frontWindow(front->processIdentifier), WindowHandle{message.window});
    // One less than the negated id stands for window id + 1, which is not the window in front.
    EXPECT_FALSE(control_->frontWindow(-std::int64_t{message.window} - 1)) << "no such window";
    ASSERT_TRUE(control_->setFrame(message.window, {960, 30}, {900, 500}));
    EXPECT_TRUE(frameBecomes(message.window, {960, 30, 900, 500}));

    // Another such window is another application; a window that went away is found no more.
    const Client second = openClient("com.example.Message", {"nopid"});
    const auto secondFront = control_->frontmostApplication();
    ASSERT_TRUE(secondFront);
    // Both clients have the same class, so only the window id tells the two applications apart.
    EXPECT_EQ(secondFront->processIdentifier, -std::int64_t{second.window});
    // The window disappears only once the server has noticed the client's end, hence the wait.
    server_.end(message.process);
    EXPECT_TRUE(lumora::testing::XTestServer::waitFor(
        [&] { return !control_->frontWindow(-std::int64_t{message.window}); }));
}

TEST_F(X11WindowControlTest, MovesAndSizesSetTheFrameThroughTheWindowManager) {
    struct Case {
        const char* what;
        std::vector<std::string> hints;
    };
    const Case cases[] = {{"a plain window", {}}, {"a maximised window is unmaximised first", {"maximized"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Client other = openClient("com.example.Other", c.hints);
        // Three requests go out without waiting between them. The final frame must combine the
        // place from the second with the size from the third, so a resize that put back an older
        // place would fail here.
        ASSERT_TRUE(control_->setSize(other.window, {160, 90}));
        ASSERT_TRUE(control_->setPosition(other.window, {900, 40}));
        ASSERT_TRUE(control_->setSize(other.window, {960, 540}));
        EXPECT_TRUE(frameBecomes(other.window, {900, 40, 960, 540}));
        ASSERT_TRUE(control_->setPosition(other.window, {0, 0}));
        // A move alone keeps the size set before it.
        EXPECT_TRUE(frameBecomes(other.window, {0, 0, 960, 540}));
        // Place and size in one request.
        ASSERT_TRUE(control_->setFrame(other.window, {960, 30}, {900, 500}));
        EXPECT_TRUE(frameBecomes(other.window, {960, 30, 900, 500}));
        // Ends this case's client, so the next case does not share the screen with its window.
        server_.end(other.process);
    }
}

TEST_F(X11WindowControlTest, AFixedSizeWindowRefusesOtherSizesAndStillMoves) {
    const Client dialog = openClient("com.example.Dialog", {"fixed"});
    const auto before = server_.outerFrame(dialog.window);
    ASSERT_TRUE(before);
    // Both a smaller and a larger size are tried, as a fixed size has to hold in both directions.
    EXPECT_FALSE(control_->setSize(dialog.window, {160, 90}));
    EXPECT_FALSE(control_->setSize(dialog.window, {960, 540}));
    EXPECT_TRUE(control_->setSize(dialog.window, {double(before->width), double(before->height)}))
        << "its own size is no change";
    ASSERT_TRUE(control_->setPosition(dialog.window, {700, 500}));
    EXPECT_TRUE(frameBecomes(dialog.window, {700, 500, before->width, before->height}));
    // setFrame succeeds here although setSize refused the same 960x540: the place is applied and
    // the size stays as it was.
    ASSERT_TRUE(control_->setFrame(dialog.window, {100, 60}, {960, 540})) << "it moves with its own size";
    EXPECT_TRUE(frameBecomes(dialog.window, {100, 60, before->width, before->height}));
}

TEST_F(X11WindowControlTest, OurOwnWindowsAreNeverMovedAndGoneWindowsNeitherReadNorMove) {
    // A window of this process, as the program's own would be.
    xcb_connection_t* own = xcb_connect(server_.display().c_str(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    ASSERT_FALSE(xcb_connection_has_error(own));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
    const xcb_window_t window = xcb_generate_id(own);
    xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, 50, 50, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // 11 is the length of the atom's name. The reply belongs to the caller and is freed once the
    // atom has been used.
    auto* pidAtom = xcb_intern_atom_reply(own, xcb_intern_atom(own, 0, 11, "_NET_WM_PID"), nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    // The process id is one 32-bit value, set before the window is mapped so that it is already
    // there when the window manager takes the window in. It is what marks the window as our own.
    xcb_change_property(own, XCB_PROP_MODE_REPLACE, window, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(pidAtom);
    xcb_map_window(own, window);
    // xcb buffers requests; without the flush the server might never see the window while the wait
    // below asks through another connection.
    xcb_flush(own);
    // Framed, not only there: openbox drops an activation of a window it has not taken in yet.
    ASSERT_TRUE(lumora::testing::XTestServer::waitFor([&] { return server_.managed(window); }));
    ASSERT_TRUE(server_.activate(window));

    const auto front = control_->frontmostApplication();
    ASSERT_TRUE(front);
    // The test sets no class on the window, so this name can only come from matching the process
    // id.
    EXPECT_EQ(front->bundleIdentifier, kOwnIdentifier);
    EXPECT_EQ(front->processIdentifier, ::getpid());
    EXPECT_FALSE(control_->setPosition(window, {900, 900}));
    EXPECT_FALSE(control_->setSize(window, {900, 900}));

    // The id is kept after the window is destroyed, to show that reads and moves of a stale handle
    // fail. The wait makes sure the server has dropped the window first.
    xcb_destroy_window(own, window);
    xcb_flush(own);
    ASSERT_TRUE(
        lumora::testing::XTestServer::waitFor([&] { return !server_.outerFrame(window).has_value(); }));
    EXPECT_FALSE(control_->position(window));
    EXPECT_FALSE(control_->size(window));
    EXPECT_FALSE(control_->setPosition(window, {10, 10}));
    xcb_disconnect(own);

    // After the connection closed, every call answers nothing instead of touching it.
    connection_->close();
    EXPECT_FALSE(control_->frontmostApplication());
    EXPECT_FALSE(control_->setPosition(window, {10, 10}));
}

}  // namespace
