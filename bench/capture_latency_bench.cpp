// A host's latency from a paint to a frame on X11: an Xvfb of the program's own, a 1920x1080 display
// captured through the bundle's manager over the X11 capture, and another client that repaints a window;
// each iteration is the time from the server having drawn the new colour to the host's buffer holding
// it. The stream reads when the server's DAMAGE says so, at most once an interval: the time says how
// long a paint waits for the next read. idleWakeups counts the reads of a display on which nothing is
// drawn for a second (none is the goal). Run by hand: build/bench/capture_latency_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "kavoDesktopCapture.h"
#include "lumora/platform/frame_pixels.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/x_test_painter.h"
#include "lumora/x_test_server.h"
#include "screen_capture_manager.h"

namespace {

lumora::testing::XTestServer& latencyServer() {
    static lumora::testing::XTestServer instance("1920x1080x24");
    return instance;
}

// A pixel of the painted window in the host's buffer, 0xRRGGBB, read while no frame is being written;
// away from the screen's middle, where the server puts the pointer, which frames show.
std::optional<std::uint32_t> paintedPixelOf(const KavoFrameBuffer* buffer) {
    const std::uint64_t before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
    if (before % 2 != 0) return std::nullopt;
    const std::uint8_t* p = buffer->pixels + (buffer->height / 2 + 60) * buffer->stride + (buffer->width / 2 + 60) * 4;
    std::uint8_t pixel[4];
    lumora::platform::readPublishedPixels(pixel, p, sizeof pixel);
    const std::uint32_t rgb = std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0];
    std::atomic_thread_fence(std::memory_order_acquire);
    if (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) != before) return std::nullopt;
    return rgb;
}

struct Host {
    Host()
        : capture(std::make_shared<lumora::platform::X11ScreenCapture>(
              latencyServer().display(), [](const lumora::platform::X11Connection&) {
                  return std::vector<lumora::platform::DesktopDisplay>{{1, {0, 0, 1920, 1080}, "X screen"}};
              })),
          manager(capture) {
        manager.updateContent();
        manager.startCaptureWithDisplayId(1);
    }
    ~Host() { manager.destory(1); }
    const KavoFrameBuffer* buffer() {
        for (int tries = 0; tries < 5000; ++tries) {
            if (auto* b = static_cast<const KavoFrameBuffer*>(manager.getFrameEntity(1).texturePtr)) return b;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
    std::shared_ptr<lumora::platform::X11ScreenCapture> capture;
    lumora::capture::ScreenCaptureManager manager;
};

void paintToFrame(benchmark::State& state) {
    if (latencyServer().display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    lumora::testing::XTestPainter painter(latencyServer().display());
    const auto window = painter.paint(860, 440, 200, 200, 0x101010);
    Host host;
    const KavoFrameBuffer* buffer = host.buffer();
    if (!buffer) {
        state.SkipWithError("no frame");
        return;
    }
    std::uint32_t colour = 0x101010;
    double longest = 0;
    int paints = 0;
    for (auto _ : state) {
        colour = colour == 0x2060A0 ? 0xC04010 : 0x2060A0;
        painter.repaint(window, colour);  // returns once the server has drawn it
        const auto painted = std::chrono::steady_clock::now();
        while (paintedPixelOf(buffer) != colour) {
        }
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - painted).count();
        longest = std::max(longest, took);
        state.SetIterationTime(took / 1000.0);
        // The next paint comes at a random point of the stream's interval, as a user's does.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 2377 * (++paints % 7)));
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}

void idleWakeups(benchmark::State& state) {
    if (latencyServer().display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Host host;
    const KavoFrameBuffer* buffer = host.buffer();
    if (!buffer) {
        state.SkipWithError("no frame");
        return;
    }
    std::uint64_t reads = 0;
    for (auto _ : state) {
        const auto before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        reads += (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) - before) / 2;
    }
    state.counters["frames_per_idle_second"] = static_cast<double>(reads) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(paintToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(idleWakeups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
