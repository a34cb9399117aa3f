// Copying captured BGRA frames into the buffer the host reads, beside a plain memcpy of the same size
// into memory that is already mapped. The first frame after a start (or a size change) pays for a
// fresh buffer and its page faults; every later frame lands in the same buffer, so the two are timed
// apart. The steady copy runs as each kind of frame asks: BGRA as it is (the simulation), BGRX made
// opaque (an X server with DAMAGE), and made opaque with its change hash (an X server without it), and
// beside it the hash and alpha in a pass of their own before a memcpy, which the one copy spares.
// hostWaitDuringStart is what the host sees: the longest getFrameEntity call while a 4K
// display starts and its first frames are copied. x11Read reads a 1920×1080 rectangle of the X server
// that DISPLAY names (an `Xvfb :9 -noreset -screen 0 1920x1080x24` of one's own will do) the way a stream
// does, with MIT-SHM and with plain GetImage; without DISPLAY it is skipped. The whole capture against
// ffmpeg is bench/capture_cpu_bench.cpp. Run by hand: build/bench/capture_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "frame_buffer.h"
#include "lumora/platform/sim/simulated_screen_capture.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "screen_capture_manager.h"

namespace {

std::vector<std::uint8_t> benchSourceFrame(std::int64_t width, std::int64_t height) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 0x5A);
}

lumora::platform::CaptureFrame benchFrame(const std::vector<std::uint8_t>& pixels, std::int64_t width,
                                          std::int64_t height, std::int64_t kind = 0) {
    lumora::platform::CaptureFrame frame{width, height, width * 4, pixels.data()};
    frame.alphaIsPadding = kind >= 1;
    frame.mayRepeat = kind >= 2;
    return frame;
}

void firstFrameCopy(benchmark::State& state) {
    const auto width = state.range(0);
    const auto height = state.range(1);
    const auto source = benchSourceFrame(width, height);
    for (auto _ : state) {
        auto buffer = lumora::capture::FrameBuffer::make(width, height);
        buffer->copy(benchFrame(source, width, height));
        benchmark::ClobberMemory();
        state.PauseTiming();
        buffer.reset();  // freeing is not part of a frame
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

// kind 0: BGRA; 1: BGRX made opaque; 2: made opaque and compared with the last frame by its hash.
void steadyStateCopy(benchmark::State& state) {
    const auto width = state.range(0);
    const auto height = state.range(1);
    const auto source = benchSourceFrame(width, height);
    const auto frame = benchFrame(source, width, height, state.range(2));
    auto buffer = lumora::capture::FrameBuffer::make(width, height);
    buffer->copy(frame);  // the first frame maps the pages
    for (auto _ : state) {
        buffer->copy(frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

// Alpha and the change hash in a pass of their own over the server's pixels, then the copy.
void hashPassThenCopy(benchmark::State& state) {
    const auto width = state.range(0);
    const auto height = state.range(1);
    auto source = benchSourceFrame(width, height);
    const std::size_t bytes = source.size();
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, source.data() + i, 8);
            word |= 0xFF000000FF000000ull;
            std::memcpy(source.data() + i, &word, 8);
            hash = (hash ^ word) * 0x100000001B3ull;
            hash ^= hash >> 29;
        }
        benchmark::DoNotOptimize(hash);
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void plainMemcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4);
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> target(bytes);  // value-initialised: every page is mapped
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Involuntary context switches of the calling thread.
long captureBenchPreemptions() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// One iteration: start a 4K display, deliver its first frames while a host thread reads the current
// frame in a loop, stop. The counter is the longest single read of all iterations that the scheduler
// did not interrupt.
void hostWaitDuringStart(benchmark::State& state) {
    constexpr std::uint32_t kDisplay = 4;
    auto sim = std::make_shared<lumora::platform::SimulatedScreenCapture>(
        std::vector<lumora::platform::CaptureDisplay>{{kDisplay, 3840, 2160}});
    lumora::capture::ScreenCaptureManager manager(sim);
    manager.updateContent();
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        manager.startCaptureWithDisplayId(kDisplay);
        std::atomic<bool> reading{true};
        std::chrono::nanoseconds longestRead{0};
        std::thread host([&] {
            while (reading.load(std::memory_order_relaxed)) {
                const auto preemptedBefore = captureBenchPreemptions();
                const auto before = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(manager.getFrameEntity(kDisplay));
                const auto took = std::chrono::steady_clock::now() - before;
                // On a busy machine the scheduler may take the reader away mid-read; only the waits the
                // read itself asked for (a lock) count.
                if (captureBenchPreemptions() == preemptedBefore) {
                    longestRead = std::max(longestRead, took);
                }
            }
        });
        sim->emitFrames(kDisplay, 3);
        reading = false;
        host.join();
        manager.stop(kDisplay);
        longest = std::max(longest, longestRead);
    }
    state.counters["longest_read_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}

}  // namespace

void x11Read(benchmark::State& state) {
    using lumora::platform::X11FrameRead;
    const bool sharedMemory = state.range(0) != 0;
    std::string error;
    auto reader = lumora::platform::X11FrameReader::open({}, {0, 0, 1920, 1080}, sharedMemory, error);
    if (!reader) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        std::string failure;
        std::uint8_t* pixels = reader->read(failure);
        if (!pixels) {
            state.SkipWithError(failure.c_str());
            return;
        }
        benchmark::DoNotOptimize(pixels);
    }
    if (reader->lastRead() != (sharedMemory ? X11FrameRead::sharedMemory : X11FrameRead::getImage)) {
        state.SkipWithError("the server refused shared memory");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 4);
}

BENCHMARK(firstFrameCopy)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(steadyStateCopy)
    ->ArgNames({"width", "height", "kind"})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Args({3840, 2160, 1});
BENCHMARK(hashPassThenCopy)->Args({1920, 1080});
BENCHMARK(plainMemcpy)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(hostWaitDuringStart)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(x11Read)->ArgName("sharedMemory")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
