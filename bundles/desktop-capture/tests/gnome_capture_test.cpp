// Capture of a real GNOME compositor (mutter headless, two 1920x1080 monitors) through its screen casts
// and PipeWire: a Wayland client of the test paints each monitor a colour of its own, and the frames
// the host is handed through the bundle hold that colour; a virtual monitor's capture reads the stream
// that keeps the monitor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture_bundle.h"
#include "lumora/mutter_cast_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/platform/frame_pixels.h"
#include "lumora/platform/linux/drm_display_registry.h"

namespace lumora::capture {
namespace {

using lumora::testing::MutterCastSession;
using lumora::testing::MutterTestSession;

std::string keep(const char* text) {
    std::string copy = text ? text : "";
    std::free(const_cast<char*>(text));
    return copy;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A consistent copy of a display's latest frame, taken under the buffer's sequence counter.
struct FrameCopy {
    std::int64_t width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> pixels;

    std::uint32_t rgbAt(std::int64_t x, std::int64_t y) const {
        const std::uint8_t* p = pixels.data() + y * stride + x * 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    }
    // How many of a 16 x 9 grid of points over the frame hold `rgb`.
    int gridPointsOf(std::uint32_t rgb) const {
        int matching = 0;
        for (int gy = 0; gy < 9; ++gy) {
            for (int gx = 0; gx < 16; ++gx) {
                matching += rgbAt((2 * gx + 1) * width / 32, (2 * gy + 1) * height / 18) == rgb;
            }
        }
        return matching;
    }
};

std::optional<FrameCopy> copyFrame(CaptureBundle& bundle, std::uint32_t displayId) {
    const FrameEntity entity = bundle.getTexture(displayId);
    const auto* buffer = static_cast<const KavoFrameBuffer*>(entity.texturePtr);
    if (buffer == nullptr) return std::nullopt;
    for (;;) {
        const std::uint64_t before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
        if (before % 2 != 0) continue;
        FrameCopy copy{buffer->width, buffer->height, buffer->stride, {}};
        copy.pixels.resize(static_cast<std::size_t>(buffer->stride * buffer->height));
        platform::readPublishedPixels(copy.pixels.data(), buffer->pixels, copy.pixels.size());
        std::atomic_thread_fence(std::memory_order_acquire);
        if (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) == before) return copy;
    }
}

void keepForReview(const std::string& name, const FrameCopy& frame) {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (std::int64_t y = 0; y < frame.height; ++y) {
        for (std::int64_t x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.rgbAt(x, y);
            const char rgb[] = {char(p >> 16), char(p >> 8), char(p)};
            out.write(rgb, 3);
        }
    }
}

constexpr std::uint32_t kBlue = 0x2060A0, kOrange = 0xC04010;

class GnomeCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MutterCastSession::available()) GTEST_SKIP() << "mutter, pipewire or wireplumber is not installed";
        cast_ = std::make_unique<MutterCastSession>();
        ASSERT_TRUE(cast_->ready()) << cast_->why();
        bundle_ = std::make_unique<CaptureBundle>([casts = cast_->casts()] { return casts; });
        ASSERT_EQ(keep(bundle_->init()), "completed");
    }
    void TearDown() override {
        if (bundle_) {
            for (std::uint32_t id : started_) bundle_->destroy(id);
        }
        bundle_.reset();
        cast_.reset();
    }

    // Paints each named monitor its colour with a Wayland client of the session's.
    void paint(const std::vector<std::string>& outputs) {
        const char* painter = std::getenv("LUMORA_WAYLAND_PAINTER");
        ASSERT_NE(painter, nullptr);
        std::vector<std::string> argv{painter};
        argv.insert(argv.end(), outputs.begin(), outputs.end());
        cast_->session().start(argv, "painter.log", {{"QT_QPA_PLATFORM", "wayland"}});
        const auto log = cast_->session().runtimeFolder() / "painter.log";
        ASSERT_TRUE(MutterTestSession::waitFor([&] {
            const std::string text = fileText(log);
            std::size_t told = 0;
            for (std::size_t at = text.find("painted"); at != std::string::npos; at = text.find("painted", at + 1))
                ++told;
            return told == outputs.size();
        })) << fileText(log);
    }

    // The display's frame once most of it holds `rgb` (the pointer may cover a point).
    std::optional<FrameCopy> waitForColour(std::uint32_t displayId, std::uint32_t rgb) {
        std::optional<FrameCopy> seen;
        MutterTestSession::waitFor([&] {
            seen = copyFrame(*bundle_, displayId);
            return seen && seen->gridPointsOf(rgb) >= 140;
        });
        return seen;
    }

    void start(std::uint32_t displayId) {
        bundle_->startWithDisplayID(displayId);
        started_.push_back(displayId);
    }

    std::unique_ptr<MutterCastSession> cast_;
    std::unique_ptr<CaptureBundle> bundle_;
    std::vector<std::uint32_t> started_;
};

TEST_F(GnomeCaptureTest, EachMonitorsFrameHoldsWhatIsPaintedOnIt) {
    paint({"Meta-0=#2060a0", "Meta-1=#c04010"});
    const std::uint32_t left = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-0");
    const std::uint32_t right = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-1");
    EXPECT_EQ(keep(bundle_->displays()),
              "{\"count\":2,\"displays\":[" + std::to_string(left) + "," + std::to_string(right) + "]}");
    start(left);
    start(right);
    for (const auto& [id, rgb, name] : {std::tuple{left, kBlue, "gnome-capture-Meta-0"},
                                        std::tuple{right, kOrange, "gnome-capture-Meta-1"}}) {
        const auto frame = waitForColour(id, rgb);
        ASSERT_TRUE(frame) << name << ": no frame";
        keepForReview(name, *frame);
        EXPECT_EQ(frame->width, 1920);
        EXPECT_EQ(frame->height, 1080);
        EXPECT_GE(frame->stride, 1920 * 4);
        EXPECT_GE(frame->gridPointsOf(rgb), 140) << name;
    }
}

TEST_F(GnomeCaptureTest, AVirtualMonitorsCaptureReadsTheStreamThatKeepsIt) {
    auto display = cast_->casts()->create({}, false, {{640, 480, 60.0}});
    ASSERT_TRUE(display);
    const auto monitorOf = [this](std::uint32_t id) -> std::optional<std::string> {
        const auto state = cast_->state();
        for (const auto& [connector, number] : cast_->displays()->numbersOf(state)) {
            if (number == id) return connector;
        }
        return std::nullopt;
    };
    const auto connector = monitorOf(display->displayId());
    ASSERT_TRUE(connector);
    const auto state = cast_->state();
    const auto* monitor = state.monitor(*connector);
    ASSERT_NE(monitor, nullptr) << *connector << " went from GNOME's state";
    const auto* mode = monitor->currentMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->width, 640);
    EXPECT_EQ(mode->height, 480);

    paint({*connector + "=#2060a0"});
    bundle_->update();  // as the host does once it made a display
    start(display->displayId());
    const auto frame = waitForColour(display->displayId(), kBlue);
    ASSERT_TRUE(frame);
    keepForReview("gnome-capture-virtual", *frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);

    const std::uint32_t id = display->displayId();
    display.reset();
    EXPECT_TRUE(MutterTestSession::waitFor([&] { return !monitorOf(id); })) << "the monitor stayed";
}

// GNOME's pointer over a captured monitor is in the frames the host is handed, at its place, and
// nowhere else: against a frame of the monitor before the pointer came (the compositor's own desktop
// there, no window over it), the pixels about the pointer differ and the rest do not.
TEST_F(GnomeCaptureTest, ThePointerOverAMonitorIsInItsFrames) {
    const std::uint32_t right = platform::DrmDisplayRegistry::derivedDisplayNumber("Meta-1");
    start(right);
    std::optional<FrameCopy> before;
    ASSERT_TRUE(MutterTestSession::waitFor([&] { return (before = copyFrame(*bundle_, right)).has_value(); }));
    // The pointer appears with the user's pointing device, which GNOME's remote input brings.
    lumora::testing::MutterRemoteInput user(cast_->session().connection(), "Meta-1");
    ASSERT_TRUE(user.ready()) << user.error();
    constexpr std::int64_t kX = 700, kY = 400, kReach = 64;  // a pointer's picture lies within kReach of it
    std::optional<FrameCopy> frame;
    int near = 0, far = 0;
    const bool shown = MutterTestSession::waitFor([&] {
        user.moveTo(kX, kY);
        frame = copyFrame(*bundle_, right);
        if (!frame || frame->width != before->width || frame->height != before->height) return false;
        near = far = 0;
        for (std::int64_t y = 0; y < frame->height; ++y) {
            for (std::int64_t x = 0; x < frame->width; ++x) {
                if (frame->rgbAt(x, y) == before->rgbAt(x, y)) continue;
                const bool about = x >= kX - kReach && x < kX + kReach && y >= kY - kReach && y < kY + kReach;
                ++(about ? near : far);
            }
        }
        return near >= 20;
    });
    ASSERT_TRUE(frame);
    keepForReview("gnome-capture-pointer", *frame);
    EXPECT_TRUE(shown) << near << " pixels about the pointer differ from the frame before it came";
    EXPECT_EQ(far, 0) << "pixels away from the pointer differ from the frame before it came";
    std::printf("pointer at %lld,%lld of %lldx%lld: %d pixels about it differ from the frame before it, %d "
                "elsewhere\n",
                static_cast<long long>(kX), static_cast<long long>(kY), static_cast<long long>(frame->width),
                static_cast<long long>(frame->height), near, far);
}

// The host stand-in chooses GNOME's screen casts in the session and reads a frame of each monitor.
TEST_F(GnomeCaptureTest, TheHostCapturesBothMonitors) {
    const char* host = std::getenv("VEYRA_HOST");
    ASSERT_NE(host, nullptr);
    const pid_t pid = cast_->session().start({host, "capture", "--frames", "10"}, "capture.log",
                                             {{"LUMORA_SIM_SCREENS", ""}});
    int status = -1;
    ASSERT_TRUE(MutterTestSession::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    const std::string output = fileText(cast_->session().runtimeFolder() / "capture.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    for (const char* connector : {"Meta-0", "Meta-1"}) {
        const std::string line = "display #" +
                                 std::to_string(platform::DrmDisplayRegistry::derivedDisplayNumber(connector)) +
                                 ": 1 frames of 1920x1080, layout ok";
        EXPECT_NE(output.find(line), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace lumora::capture
