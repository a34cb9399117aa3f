// Capture of a real X server through the bundle's C interface: each test starts its own Xvfb, paints
// windows of known colours at known places as another program would, and reads them back from the
// frame buffers the host is handed.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture_bundle.h"
#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/frame_pixels.h"
#include "lumora/platform/x11/x11_connection.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/x_test_painter.h"
#include "lumora/x_test_server.h"

namespace lumora::capture {
namespace {

using platform::X11FrameRead;
using platform::X11ScreenCapture;

constexpr auto kGuard = std::chrono::seconds(20);

// The debug callback: a plain C function, so what it keeps lives here. `onMessage` runs inside it.
struct Host {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::vector<std::string> messages;
    static inline std::function<void(const char*)> onMessage;

    static void callback(const char* message) {
        if (onMessage) onMessage(message);
        std::lock_guard lock(mutex);
        messages.emplace_back(message);
        changed.notify_all();
    }
    static void reset() {
        std::lock_guard lock(mutex);
        messages.clear();
        onMessage = nullptr;
    }
    static std::size_t count(const std::string& text) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), text));
    }
    static bool received(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& message : messages) {
            if (message == text) return true;
        }
        return false;
    }
    // Waits, message by message, until `done` holds; false after the guard, however often messages
    // come meanwhile.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kGuard;
        std::unique_lock lock(mutex);
        while (true) {
            lock.unlock();
            const bool holds = done();
            lock.lock();
            if (holds) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Woken by each message; the short slice only covers a frame published after its message.
            changed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
};

// A consistent copy of a display's latest frame, taken under the buffer's sequence counter.
struct FrameCopy {
    FrameEntity entity{};
    struct {
        std::uint32_t magic, pixelFormat;
        std::int64_t width, height, stride;
    } header{};
    std::vector<std::uint8_t> pixels;

    // The pixel as 0xAARRGGBB.
    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        const std::uint8_t* p = pixels.data() + y * header.stride + x * 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    }
};

// A copy into a buffer runs between an odd count and the next even one. The waits for a counter and the
// copies of a frame are bounded, so that a counter left odd or moving on and on fails the caller's wait
// instead of hanging the test: the callers look again within Host::waitUntil.
//
// A look waits for the counter by the clock, not by a number of tries. Under the sanitizers on a
// loaded machine, one copy can outlast the stream's interval, so that the next follows as soon as the
// server has answered, and the stream's message, which wakes the test, comes just before each copy:
// a fixed number of tries then always ran out within the copy it woke to.
constexpr auto kCopyWait = std::chrono::seconds(2);
constexpr int kFrameCopies = 100;

// The buffer's counter once no copy runs; nothing when one copy ran for all of kCopyWait.
std::optional<std::uint64_t> evenSequence(const KavoFrameBuffer& buffer) {
    const auto deadline = std::chrono::steady_clock::now() + kCopyWait;
    for (;;) {
        const std::uint64_t sequence = __atomic_load_n(&buffer.sequence, __ATOMIC_ACQUIRE);
        if (sequence % 2 == 0) return sequence;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::yield();  // the writer's turn
    }
}

// A copy overtaken by a copy into the buffer is taken again, of the frame the bundle hands out then.
// Without a copy, `why` says what the last look met.
std::optional<FrameCopy> copyFrame(CaptureBundle& bundle, std::uint32_t displayId,
                                   std::string* why = nullptr) {
    const auto fail = [why](std::string text) -> std::optional<FrameCopy> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    std::uint64_t first = 0, last = 0;
    for (int attempt = 0; attempt < kFrameCopies; ++attempt) {
        FrameCopy copy;
        copy.entity = bundle.getTexture(displayId);
        const auto* buffer = static_cast<const KavoFrameBuffer*>(copy.entity.texturePtr);
        if (buffer == nullptr) return fail("the bundle handed out no frame");
        const auto settled = evenSequence(*buffer);
        if (!settled) {
            return fail("the buffer's counter stayed odd (" +
                        std::to_string(__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE)) + ")");
        }
        const std::uint64_t before = *settled;
        copy.header = {buffer->magic, buffer->pixelFormat, buffer->width, buffer->height, buffer->stride};
        copy.pixels.resize(static_cast<std::size_t>(buffer->stride * buffer->height));
        platform::readPublishedPixels(copy.pixels.data(), buffer->pixels, copy.pixels.size());
        std::atomic_thread_fence(std::memory_order_acquire);
        last = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
        if (last == before) return copy;
        if (attempt == 0) first = before;
    }
    return fail("a copy into the buffer overtook every copy of it (its counter went from " +
                std::to_string(first) + " to " + std::to_string(last) + ")");
}

// Two displays side by side on the 1920 × 1080 screen.
std::vector<platform::DesktopDisplay> twoHalves(const platform::X11Connection&) {
    return {{7, {0, 0, 960, 1080}, "left"}, {9, {960, 0, 960, 1080}, "right"}};
}
// Where a display of these tests begins on the screen: only the right half moves it.
constexpr int leftEdgeOf(std::uint32_t displayId) { return displayId == 9 ? 960 : 0; }
std::vector<platform::DesktopDisplay> wholeScreen(const platform::X11Connection&) {
    return {{1, {0, 0, 1920, 1080}, "screen"}};
}

constexpr std::uint32_t kOpaque = 0xFF000000;
constexpr std::uint32_t kBlue = 0x2060A0, kOrange = 0xC04010, kGreen = 0x30B050;

class X11CaptureTest : public ::testing::Test {
protected:
    explicit X11CaptureTest(std::vector<std::string> serverOptions = {},
                            X11ScreenCapture::DisplaySource displays = &twoHalves)
        : server_("1920x1080x24", std::move(serverOptions)) {
        Host::reset();
        if (!server_.display().empty()) {
            capture_ = std::make_shared<X11ScreenCapture>(server_.display(), std::move(displays));
            painter_ = std::make_unique<lumora::testing::XTestPainter>(server_.display());
        }
    }
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        bundle_ = std::make_unique<CaptureBundle>([capture = capture_] { return capture; });
        ASSERT_STREQ(keep(bundle_->init()).c_str(), "completed");
        bundle_->setDebugCallback(&Host::callback);
    }
    void TearDown() override {
        Host::reset();
        if (bundle_) {
            for (std::uint32_t id : {1u, 7u, 9u}) bundle_->destroy(id);
        }
    }

    static std::string keep(const char* text) {
        std::string copy = text ? text : "";
        std::free(const_cast<char*>(text));
        return copy;
    }

    // The display's frame once it holds `rgb` at (x, y) of the display. Nothing after the guard, with a
    // failure that says what the bundle, the stream and the server showed then.
    std::optional<FrameCopy> waitForPixel(std::uint32_t displayId, std::int64_t x, std::int64_t y,
                                          std::uint32_t rgb) {
        std::optional<FrameCopy> seen;
        std::string why;
        const std::size_t handled = Host::count("stream capture");
        if (Host::waitUntil([&] {
                seen = copyFrame(*bundle_, displayId, &why);
                return seen && seen->at(x, y) == (kOpaque | rgb);
            })) {
            return seen;
        }
        const auto onServer = server_.pixels({leftEdgeOf(displayId) + int(x), int(y), 1, 1});
        ADD_FAILURE() << "display #" << displayId << " never held " << hex(rgb) << " at (" << x << ", " << y
                      << "): " << (seen ? "its frame holds " + hex(seen->at(x, y) & 0xFFFFFF) : why) << "; "
                      << Host::count("stream capture") - handled << " frames were handled meanwhile; "
                      << (onServer.empty() ? std::string("the server does not answer")
                                           : "the server shows " + hex(onServer.front()));
        return std::nullopt;
    }
    static std::string hex(std::uint32_t rgb) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06X", rgb);
        return text;
    }

    lumora::testing::XTestServer server_;
    std::shared_ptr<X11ScreenCapture> capture_;
    std::unique_ptr<lumora::testing::XTestPainter> painter_;
    std::unique_ptr<CaptureBundle> bundle_;
};

// Keeps the frames of the displays and the server's own dump of its screen for review.
void keepForReview(const std::vector<std::pair<std::string, const FrameCopy*>>& frames,
                   const lumora::testing::XTestServer& server) {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    for (const auto& [name, frame] : frames) {
        std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << frame->header.width << " " << frame->header.height << "\n255\n";
        for (std::int64_t y = 0; y < frame->header.height; ++y) {
            for (std::int64_t x = 0; x < frame->header.width; ++x) {
                const std::uint32_t p = frame->at(x, y);
                const char rgb[] = {char(p >> 16), char(p >> 8), char(p)};
                out.write(rgb, 3);
            }
        }
    }
    server.run({"xwd", "-root", "-silent", "-out", std::string(folder) + "/x11-capture-root.xwd"});
}

TEST_F(X11CaptureTest, EachDisplayHoldsThePixelsPaintedOnItsRectangle) {
    painter_->paint(100, 200, 50, 40, kBlue);     // on display 7
    painter_->paint(1200, 300, 60, 30, kOrange);  // on display 9, at (240, 300) of it
    EXPECT_EQ(keep(bundle_->displays()), R"({"count":2,"displays":[7,9]})");
    bundle_->startWithDisplayID(7);
    bundle_->startWithDisplayID(9);

    const auto left = waitForPixel(7, 100, 200, kBlue);
    ASSERT_TRUE(left && left->at(100, 200) == (kOpaque | kBlue));
    const auto right = waitForPixel(9, 240, 300, kOrange);
    ASSERT_TRUE(right && right->at(240, 300) == (kOpaque | kOrange));
    EXPECT_EQ(capture_->lastFrameRead(), X11FrameRead::sharedMemory);

    for (const auto* frame : {&*left, &*right}) {
        EXPECT_EQ(frame->entity.width, 960);
        EXPECT_EQ(frame->entity.height, 1080);
        EXPECT_EQ(frame->header.magic, KAVO_FRAME_BUFFER_MAGIC);
        EXPECT_EQ(frame->header.pixelFormat, KAVO_PIXEL_FORMAT_BGRA);
        EXPECT_EQ(frame->header.width, 960);
        EXPECT_EQ(frame->header.stride, 960 * 4);
    }
    // A few rows through each window: its colour inside, something else just outside.
    for (std::int64_t y : {200, 220, 239}) {
        EXPECT_EQ(left->at(99, y) == (kOpaque | kBlue), false) << y;
        for (std::int64_t x : {100, 125, 149}) EXPECT_EQ(left->at(x, y), kOpaque | kBlue) << x << "," << y;
        EXPECT_NE(left->at(150, y), kOpaque | kBlue) << y;
    }
    for (std::int64_t y : {300, 329}) {
        for (std::int64_t x : {240, 299}) EXPECT_EQ(right->at(x, y), kOpaque | kOrange) << x << "," << y;
        EXPECT_NE(right->at(239, y), kOpaque | kOrange);
    }
    EXPECT_NE(right->at(240, 330), kOpaque | kOrange);
    keepForReview({{"x11-capture-display-7", &*left}, {"x11-capture-display-9", &*right}}, server_);
}

TEST_F(X11CaptureTest, ChangedPixelsArriveAndAStoppedDisplayStartsAgain) {
    const xcb_window_t window = painter_->paint(10, 10, 20, 20, kBlue);
    bundle_->startWithDisplayID(7);
    ASSERT_TRUE(waitForPixel(7, 15, 15, kBlue));
    const void* before = bundle_->getTexture(7).texturePtr;

    painter_->repaint(window, kGreen);
    ASSERT_TRUE(waitForPixel(7, 15, 15, kGreen));
    EXPECT_EQ(bundle_->getTexture(7).texturePtr, before) << "the host's pointer stays while the display runs";

    bundle_->stop(7);
    EXPECT_TRUE(Host::received("display #7 stopped"));
    EXPECT_EQ(bundle_->getTexture(7).texturePtr, nullptr);
    painter_->repaint(window, kOrange);
    bundle_->startWithDisplayID(7);
    ASSERT_TRUE(waitForPixel(7, 15, 15, kOrange));
    EXPECT_EQ(bundle_->getTexture(7).width, 960);
}

TEST_F(X11CaptureTest, TheCallbackCallsBackIntoTheBundleAndStopsItsOwnDisplay) {
    painter_->paint(500, 500, 40, 40, kGreen);
    std::atomic<int> reentered{0};
    // From the stream's own thread, inside its frame: read the frame, list the displays, stop.
    Host::onMessage = [this, &reentered](const char* message) {
        if (std::strcmp(message, "stream capture") != 0 || reentered.exchange(1) != 0) return;
        bundle_->getTexture(7);
        keep(bundle_->displays());
        bundle_->stop(7);
    };
    bundle_->startWithDisplayID(7);
    ASSERT_TRUE(Host::waitUntil([] { return Host::received("display #7 stopped"); }));
    EXPECT_EQ(bundle_->getTexture(7).texturePtr, nullptr);
    Host::onMessage = nullptr;
    bundle_->startWithDisplayID(7);
    ASSERT_TRUE(waitForPixel(7, 520, 520, kGreen));
}

TEST_F(X11CaptureTest, StopWaitsForTheFrameBeingHandledAndNoFrameFollows) {
    painter_->paint(0, 0, 8, 8, kOrange);
    ASSERT_FALSE(capture_->fetchContent().error);
    std::mutex mutex;
    std::condition_variable changed;
    bool inHandler = false, stopCalled = false, stopped = false, handlerDone = false, frameAfterStop = false;
    platform::CaptureHandlers handlers;
    handlers.frame = [&](const platform::CaptureFrame& frame) {
        std::unique_lock lock(mutex);
        if (stopped) frameAfterStop = true;
        if (inHandler) return;
        // The first frame holds the stream in its handler until the stop is under way.
        EXPECT_EQ(frame.width, 960);
        EXPECT_EQ(frame.pixels[0], 0x10);  // blue of the painted orange
        inHandler = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stopCalled; });
        handlerDone = true;
    };
    std::string error;
    auto stream = capture_->makeStream({7, 960, 1080}, {}, std::move(handlers), &error);
    ASSERT_TRUE(stream) << error;
    ASSERT_FALSE(stream->start());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kGuard, [&] { return inHandler; }));
        stopCalled = true;
        changed.notify_all();
    }
    stream->stop();
    std::lock_guard lock(mutex);
    stopped = true;
    EXPECT_TRUE(handlerDone) << "stop returned while the handler still ran";
    EXPECT_FALSE(frameAfterStop);
    stream.reset();
    EXPECT_FALSE(frameAfterStop);
}

TEST_F(X11CaptureTest, AnUnknownDisplayFailsToAttach) {
    ASSERT_FALSE(capture_->fetchContent().error);
    std::string error;
    EXPECT_FALSE(capture_->makeStream({8, 10, 10}, {}, {}, &error));
    EXPECT_EQ(error, "display #8 is not on the X screen");
    bundle_->startWithDisplayID(8);
    EXPECT_TRUE(Host::received("Can not find display #8"));
}

// A server without MIT-SHM, as a remote one is to us: plain GetImage reads, the same pixels.
class X11CaptureWithoutSharedMemoryTest : public X11CaptureTest {
protected:
    X11CaptureWithoutSharedMemoryTest() : X11CaptureTest({"-extension", "MIT-SHM"}, &wholeScreen) {}
};

TEST_F(X11CaptureWithoutSharedMemoryTest, ReadsTheScreenWithGetImage) {
    painter_->paint(1900, 1060, 20, 20, kBlue);  // the bottom-right corner
    bundle_->startWithDisplayID(1);
    const auto frame = waitForPixel(1, 1919, 1079, kBlue);
    ASSERT_TRUE(frame && frame->at(1919, 1079) == (kOpaque | kBlue));
    EXPECT_EQ(frame->entity.width, 1920);
    EXPECT_EQ(frame->at(1900, 1060), kOpaque | kBlue);
    EXPECT_NE(frame->at(1899, 1060), kOpaque | kBlue);
    EXPECT_EQ(capture_->lastFrameRead(), X11FrameRead::getImage);
}

// A server without DAMAGE, where every look reads the screen and the copy compares: the host's buffer
// keeps its sequence while nothing changes on the screen, and moves on with a change.
class X11CaptureWithoutDamageTest : public X11CaptureTest {
protected:
    X11CaptureWithoutDamageTest() : X11CaptureTest({"-extension", "DAMAGE"}) {}

    // The counter once no copy runs; nothing after the guard.
    static std::optional<std::uint64_t> settledSequence(const KavoFrameBuffer& buffer) {
        std::optional<std::uint64_t> sequence;
        Host::waitUntil([&] { return (sequence = evenSequence(buffer)).has_value(); });
        return sequence;
    }
};

TEST_F(X11CaptureWithoutDamageTest, AnUnchangedScreenKeepsTheSequenceAndAChangeMovesIt) {
    const xcb_window_t window = painter_->paint(10, 10, 20, 20, kBlue);
    bundle_->startWithDisplayID(7);
    ASSERT_TRUE(waitForPixel(7, 15, 15, kBlue));
    const auto& buffer = *static_cast<const KavoFrameBuffer*>(bundle_->getTexture(7).texturePtr);
    const auto unchanged = settledSequence(buffer);
    ASSERT_TRUE(unchanged) << "a copy that never ends";
    const std::size_t handled = Host::count("stream capture");
    ASSERT_TRUE(Host::waitUntil([&] { return Host::count("stream capture") >= handled + 3; }))
        << "read again and again";
    EXPECT_EQ(settledSequence(buffer), unchanged);

    painter_->repaint(window, kGreen);
    ASSERT_TRUE(waitForPixel(7, 15, 15, kGreen));
    EXPECT_GT(settledSequence(buffer), unchanged);
    EXPECT_EQ(capture_->lastFrameRead(), X11FrameRead::sharedMemory);
}

// The host stand-in captures the session's X screen with the real bundle, chosen by the session.
TEST(VeyraHostCaptureTest, CapturesTheXScreenAndSaysWhyNotOnWayland) {
    lumora::testing::XTestServer server("1280x720x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const char* host = std::getenv("VEYRA_HOST");
    ASSERT_NE(host, nullptr);
    ::unsetenv("LUMORA_SIM_SCREENS");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    std::string output;
    EXPECT_EQ(server.run({host, "capture", "--frames", "3"}, &output), 0) << output;
    EXPECT_NE(output.find("init: completed"), std::string::npos) << output;
    EXPECT_NE(output.find("x720"), std::string::npos) << output;

    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    EXPECT_EQ(server.run({host, "capture"}, &output), 1) << output;
    EXPECT_NE(output.find(platform::kWaylandCaptureUnavailable), std::string::npos) << output;
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
}

}  // namespace
}  // namespace lumora::capture
