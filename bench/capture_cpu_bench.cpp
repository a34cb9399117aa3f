// CPU of capturing a 1920×1080 display of an X server, side by side in one run with its peers: the
// bundle's capture (X11 stream, MIT-SHM, DAMAGE, the one copy into the host's buffer), `ffmpeg -f
// x11grab` on the same server (writing its raw frames out, and dropping them), and a memcpy of the frame.
// The program starts its own Xvfb (and one without DAMAGE, where the copy compares every frame by its
// hash); a painter process of its own redraws the whole screen every 4 ms while "drawing" runs, so that
// every frame is a new one. CPU is what the capturing process used (user
// and system), per frame it handled; the X server's share of each read is the same for both and counted
// for neither. ffmpeg comes from the Debian package of that name; without it its rows are skipped.
// Beside them, the same frames through PipeWire: a daemon and session manager of the program's own, a
// source process of its own sending a new 1920x1080 BGRx frame every 16 ms, read by the bundle's
// capture through the PipeWire stream reader (the source's share counted for neither, as the X
// server's). Run by hand, on a session bus of its own: dbus-run-session build/bench/capture_cpu_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumora/pipewire_test_daemon.h"
#include "lumora/pipewire_test_source.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/x_test_server.h"
#include "screen_capture_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kScreenWidth = 1920, kScreenHeight = 1080;
constexpr auto kMeasured = std::chrono::seconds(4);
constexpr auto kFrameInterval = std::chrono::milliseconds(16);  // the stream's own, 60 frames a second

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// The painter: a window over the whole screen, its colour changed every 4 ms until the process ends.
int paint(const char* display) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0x204060, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kScreenWidth, kScreenHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    for (std::uint32_t colour = 0;; colour += 0x010203) {
        const std::uint32_t pixel = colour & 0xFFFFFF;
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // drawn before the next
        if (xcb_connection_has_error(c)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// A child process of ours, its id, ended by the holder.
class Child {
public:
    explicit Child(std::vector<std::string> argv, const std::string& display) {
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits for the child's end; its CPU, or nothing when it failed.
    std::optional<double> wait() {
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        if (ended <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return cpuSeconds(usage);
    }

private:
    pid_t pid_ = -1;
};

lumora::testing::XTestServer& server() {
    static lumora::testing::XTestServer instance("1920x1080x24");
    return instance;
}

// The same screen on a server without DAMAGE, where every frame is read and compared by its hash.
lumora::testing::XTestServer& serverWithoutDamage() {
    static lumora::testing::XTestServer instance("1920x1080x24", {"-extension", "DAMAGE"});
    return instance;
}

std::string selfPath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? std::size_t(length) : 0);
}

std::unique_ptr<Child> startPainter(bool drawing, const lumora::testing::XTestServer& on) {
    if (!drawing) return nullptr;
    auto painter = std::make_unique<Child>(std::vector<std::string>{selfPath(), "--paint"}, on.display());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // mapped and drawing
    return painter;
}

// What the summary compares, in milliseconds of CPU per frame.
struct Figures {
    double capture = 0, ffmpegRaw = 0, ffmpegNull = 0, memcpy = 0;
    double pipeWire = 0, pipeWireFramesPerSecond = 0, x11FramesPerSecond = 0;
} figures;

std::atomic<long> framesHandled{0};
void countFrames(const char* message) {
    if (std::strcmp(message, "stream capture") == 0) ++framesHandled;
}

void x11CaptureCpu(benchmark::State& state) {
    const bool drawing = state.range(0) != 0;
    const bool damage = state.range(1) != 0;
    const auto& on = damage ? server() : serverWithoutDamage();
    if (on.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const auto painter = startPainter(drawing, on);
    auto capture = std::make_shared<lumora::platform::X11ScreenCapture>(
        on.display(),
        [](const lumora::platform::X11Connection&) {
            return std::vector<lumora::platform::DesktopDisplay>{
                {1, {0, 0, kScreenWidth, kScreenHeight}, "screen"}};
        },
        kFrameInterval);
    lumora::capture::ScreenCaptureManager manager(capture);
    manager.updateContent();
    manager.SetDebugCallback(&countFrames);
    for (auto _ : state) {
        framesHandled = 0;
        manager.startCaptureWithDisplayId(1);
        while (framesHandled.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const long framesBefore = framesHandled.load();
        const double cpuBefore = processCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(kMeasured);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long frames = framesHandled.load() - framesBefore;
        manager.stop(1);
        const double ticks = seconds / std::chrono::duration<double>(kFrameInterval).count();
        state.counters["frames"] = double(frames);
        state.counters["cpu_ms_per_interval"] = cpu * 1e3 / ticks;
        if (frames > 0) state.counters["cpu_ms_per_frame"] = cpu * 1e3 / double(frames);
        if (drawing && damage && frames > 0) {
            figures.capture = cpu * 1e3 / double(frames);
            figures.x11FramesPerSecond = double(frames) / seconds;
        }
        state.SetIterationTime(seconds);
    }
    if (capture->lastFrameRead() != lumora::platform::X11FrameRead::sharedMemory) {
        state.SkipWithError("the server refused shared memory");
    }
}

// ffmpeg's CPU for `frames` frames of the screen at 60 a second.
std::optional<double> ffmpegCpu(int frames, bool writeFrames) {
    std::vector<std::string> argv = {
        "ffmpeg",    "-nostdin", "-hide_banner",     "-loglevel", "fatal",
        "-f",        "x11grab",  "-framerate",       "60",        "-video_size",
        "1920x1080", "-i",       server().display(), "-frames:v", std::to_string(frames)};
    if (writeFrames) {
        argv.insert(argv.end(), {"-f", "rawvideo", "-y", "/dev/null"});
    } else {
        argv.insert(argv.end(), {"-f", "null", "-"});
    }
    Child ffmpeg(argv, server().display());
    return ffmpeg.wait();
}

void ffmpegX11grabCpu(benchmark::State& state) {
    const bool writeFrames = state.range(0) != 0;
    if (server().display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const auto painter = startPainter(true, server());
    constexpr int kFew = 60, kMany = 300;
    for (auto _ : state) {
        // Two runs: their difference leaves ffmpeg's start and end out.
        const auto start = Clock::now();
        const auto few = ffmpegCpu(kFew, writeFrames);
        const auto many = ffmpegCpu(kMany, writeFrames);
        if (!few || !many) {
            state.SkipWithError("ffmpeg failed or is not installed (Debian package ffmpeg)");
            return;
        }
        const double perFrame = (*many - *few) * 1e3 / (kMany - kFew);
        state.counters["cpu_ms_per_frame"] = perFrame;
        (writeFrames ? figures.ffmpegRaw : figures.ffmpegNull) = perFrame;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The source process: a 1920x1080 BGRx node whose colour changes every 16 ms; its id on the first line.
int pipeWireSource() {
    pw_init(nullptr, nullptr);
    lumora::testing::TestVideoSource source(SPA_VIDEO_FORMAT_BGRx, kScreenWidth, kScreenHeight, kScreenWidth * 4);
    std::printf("%u\n", source.nodeId());
    std::fflush(stdout);
    for (std::uint8_t shade = 0;; ++shade) {
        source.push({shade, std::uint8_t(shade * 3), std::uint8_t(shade * 7), 0xFF});
        std::this_thread::sleep_for(kFrameInterval);
    }
}

// One display, the source's node, read through the PipeWire stream reader.
class PipeWireNodeCapture final : public lumora::platform::ScreenCaptureService {
public:
    explicit PipeWireNodeCapture(std::uint32_t node) : node_(node) {}
    Content fetchContent() override { return {{{1, kScreenWidth, kScreenHeight}}, std::nullopt}; }
    std::unique_ptr<lumora::platform::CaptureStream> makeStream(const lumora::platform::CaptureDisplay&,
                                                                const lumora::platform::CaptureConfiguration&,
                                                                lumora::platform::CaptureHandlers handlers,
                                                                std::string* error) override {
        lumora::platform::PipeWireSource source;
        source.nodeId = node_;
        return lumora::platform::makePipeWireStream(source, std::move(handlers), error);
    }

private:
    std::uint32_t node_;
};

void pipeWireCaptureCpu(benchmark::State& state) {
    lumora::testing::PipeWireTestDaemon daemon;
    if (!daemon.ready()) {
        state.SkipWithError("pipewire and wireplumber did not start (run under dbus-run-session)");
        return;
    }
    int output[2];
    if (::pipe(output) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], 1);
        ::execl(selfPath().c_str(), selfPath().c_str(), "--pipewire-source", nullptr);
        _exit(127);
    }
    ::close(output[1]);
    char line[32] = {};
    const ssize_t got = ::read(output[0], line, sizeof line - 1);
    ::close(output[0]);
    const auto node = static_cast<std::uint32_t>(std::strtoul(got > 0 ? line : "0", nullptr, 10));
    {
        auto capture = std::make_shared<PipeWireNodeCapture>(node);
        lumora::capture::ScreenCaptureManager manager(capture);
        manager.updateContent();
        manager.SetDebugCallback(&countFrames);
        for (auto _ : state) {
            framesHandled = 0;
            manager.startCaptureWithDisplayId(1);
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (framesHandled.load() == 0 && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const long framesBefore = framesHandled.load();
            const double cpuBefore = processCpuSeconds();
            const auto start = Clock::now();
            std::this_thread::sleep_for(kMeasured);
            const double cpu = processCpuSeconds() - cpuBefore;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const long frames = framesHandled.load() - framesBefore;
            manager.stop(1);
            state.counters["frames"] = double(frames);
            state.counters["frames_per_second"] = double(frames) / seconds;
            if (frames > 0) {
                state.counters["cpu_ms_per_frame"] = cpu * 1e3 / double(frames);
                figures.pipeWire = cpu * 1e3 / double(frames);
                figures.pipeWireFramesPerSecond = double(frames) / seconds;
            } else {
                state.SkipWithError("no frame arrived through PipeWire");
            }
            state.SetIterationTime(seconds);
        }
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

void frameMemcpy(benchmark::State& state) {
    const std::size_t bytes = std::size_t{kScreenWidth} * kScreenHeight * 4;
    std::vector<std::uint8_t> source(bytes, 0x5A), target(bytes, 0);
    std::int64_t copies = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
        ++copies;
    }
    figures.memcpy = (processCpuSeconds() - cpuBefore) * 1e3 / double(copies);
    state.counters["cpu_ms_per_frame"] = figures.memcpy;
}

}  // namespace

BENCHMARK(x11CaptureCpu)
    ->ArgNames({"drawing", "damage"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(ffmpegX11grabCpu)
    ->ArgName("writesFrames")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(pipeWireCaptureCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(frameMemcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--paint") == 0) return paint(nullptr);
    if (argc == 2 && std::strcmp(argv[1], "--pipewire-source") == 0) return pipeWireSource();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.capture > 0 && figures.ffmpegRaw > 0 && figures.ffmpegNull > 0 && figures.memcpy > 0) {
        std::printf(
            "\nCPU per 1920x1080 frame while the screen changes: capture %.3f ms, %.2fx ffmpeg x11grab "
            "writing raw frames (%.3f ms), %.2fx ffmpeg dropping them (%.3f ms), %.1fx a memcpy of "
            "the frame (%.3f ms)\n",
            figures.capture, figures.capture / figures.ffmpegRaw, figures.ffmpegRaw,
            figures.capture / figures.ffmpegNull, figures.ffmpegNull, figures.capture / figures.memcpy,
            figures.memcpy);
    }
    if (figures.pipeWire > 0 && figures.capture > 0) {
        std::printf(
            "\nThrough PipeWire: %.1f frames/s at %.3f ms of CPU per 1920x1080 frame; the X11 reader: "
            "%.1f frames/s at %.3f ms\n",
            figures.pipeWireFramesPerSecond, figures.pipeWire, figures.x11FramesPerSecond, figures.capture);
    }
    return 0;
}
