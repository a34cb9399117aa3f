// "veyra-host capture": drives the desktop-capture bundle the way the host does and checks what it
// reads through getTexture.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_bundles.h"
#include "host_commands.h"
#include "kavoDesktopCapture.h"
#include "lumora/platform/sim/simulated_screen_capture.h"
#include "lumora/platform/frame_pixels.h"

namespace lumora::veyrahost {

namespace {

// Raised by printMessage and read once at the end of runCapture; atomic, so the count holds
// whichever thread the callback runs on.
std::atomic<int> streamCaptureMessages{0};

void printMessage(const char* message) {
    // One "stream capture" arrives per frame; they are counted, not printed.
    if (std::strcmp(message, "stream capture") == 0) {
        ++streamCaptureMessages;
        return;
    }
    std::printf("[capture] %s\n", message);
    // Flushed per line, so messages show up at once even when the output goes to a pipe.
    std::fflush(stdout);
}

// Every pixel of a BGRA frame has full alpha, as the bundle promises for a screen.
bool opaque(const std::uint8_t* pixels, std::int64_t width, std::int64_t height, std::int64_t stride) {
    // An empty frame fails here; the loops below would otherwise find no bad pixel in it and pass
    // it.
    if (width <= 0 || height <= 0 || stride < width * 4) return false;
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            if (pixels[y * stride + x * 4 + 3] != 0xFF) return false;
        }
    }
    return true;
}

// The bundle's entry points, typed from the header's own declarations. runCapture fills the fields
// by position, so their order here and there must stay the same.
struct Capture {
    decltype(&kavoDesktopCapture_init) init;
    decltype(&kavoDesktopCapture_displays) displays;
    decltype(&kavoDesktopCapture_startWithDisplayID) start;
    decltype(&kavoDesktopCapture_stop) stop;
    decltype(&kavoDesktopCapture_destroy) destroy;
    decltype(&kavoDesktopCapture_getTexture) getTexture;
    decltype(&kavoDesktopCapture_setDebugCallback) setDebugCallback;
};

// Reads `count` distinct frames of one display through its published buffer, each copied under the
// buffer's sequence counter and checked: against the simulation's pattern when simulated; a real
// screen's frame is checked for its layout and opaque pixels, and only its first frame is awaited, since
// a screen that does not change delivers no more.
bool readFrames(const Capture& capture, std::uint32_t displayId, int count, bool simulated) {
    if (!simulated) count = 1;
    std::vector<std::uint8_t> copy;
    std::uint64_t lastSequence = 0;
    std::uint32_t lastCounter = 0;
    FrameEntity frame{-1, -1, nullptr};
    int read = 0;
    // One deadline covers all the frames of this display, not each frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read < count && std::chrono::steady_clock::now() < deadline) {
        frame = capture.getTexture(displayId);
        const auto* buffer = static_cast<const KavoFrameBuffer*>(frame.texturePtr);
        // No buffer yet for this display: ask again shortly, until the deadline.
        if (buffer == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The counter is odd while a frame is being written and even when it is complete. After a
        // frame read at 4, a 4 is the same frame again, 5 is a write under way and 6 is the next
        // frame to copy. As lastSequence starts at 0, a buffer still at 0 is not taken for a
        // frame.
        const std::uint64_t before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
        if (before % 2 != 0 || before == lastSequence) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        copy.resize(static_cast<std::size_t>(buffer->stride * buffer->height));
        platform::readPublishedPixels(copy.data(), buffer->pixels, copy.size());
        // Keeps the copy's reads ahead of the second load of the counter. Without the fence that
        // load could be satisfied early, and a copy mixed from two frames would pass as whole.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) != before) {
            continue;  // torn: a new frame arrived while copying
        }
        std::uint32_t counter = 0;
        // The first simulated frame may carry any counter; later ones must carry a higher one,
        // though gaps are fine, since frames can go by while this loop copies or sleeps. For a
        // real screen the counter stays 0 and is not looked at.
        const bool content = simulated ? platform::SimulatedScreenCapture::checkPattern(
                                             copy.data(), buffer->width, buffer->height, buffer->stride,
                                             displayId, &counter) &&
                                             (read == 0 || counter > lastCounter)
                                       : opaque(copy.data(), buffer->width, buffer->height, buffer->stride);
        // The buffer's own size must also agree with the one getTexture returned beside it.
        if (buffer->magic != KAVO_FRAME_BUFFER_MAGIC || buffer->pixelFormat != KAVO_PIXEL_FORMAT_BGRA ||
            buffer->width != frame.width || buffer->height != frame.height || !content) {
            std::printf("display #%u: frame %d does not hold the expected pattern\n", displayId, read + 1);
            return false;
        }
        // Remembered only once the frame has passed, so a torn copy is tried again and not
        // mistaken for one already read.
        lastSequence = before;
        lastCounter = counter;
        ++read;
    }
    std::printf("display #%u: %d frames of %ldx%ld, %s\n", displayId, read, frame.width, frame.height,
                simulated ? "pattern ok" : "layout ok");
    // Running into the deadline leaves fewer frames read than asked for, and so fails.
    return read == count;
}

}  // namespace

int runCapture(const std::vector<std::string>& arguments) {
    int frames = 10;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--simulate") {
            useSimulatedScreens();
        } else if (arguments[i] == "--frames" && i + 1 < arguments.size()) {
            // atoi gives 0 for text without a number, which the check after the loop refuses. A
            // "--frames" at the very end has no value and is reported as an unknown argument. Bad
            // arguments exit with 2, a failed run with 1.
            frames = std::atoi(arguments[++i].c_str());
        } else {
            std::fprintf(stderr, "veyra-host capture: unknown argument %s\n", arguments[i].c_str());
            return 2;
        }
    }
    if (frames <= 0) {
        std::fprintf(stderr, "veyra-host capture: --frames needs a positive number\n");
        return 2;
    }
    HostBundle bundle("libkavoDesktopCapture.so");
    if (!bundle.loaded()) {
        return 1;
    }
    Capture capture{
        bundle.function<decltype(&kavoDesktopCapture_init)>("kavoDesktopCapture_init"),
        bundle.function<decltype(&kavoDesktopCapture_displays)>("kavoDesktopCapture_displays"),
        bundle.function<decltype(&kavoDesktopCapture_startWithDisplayID)>(
            "kavoDesktopCapture_startWithDisplayID"),
        bundle.function<decltype(&kavoDesktopCapture_stop)>("kavoDesktopCapture_stop"),
        bundle.function<decltype(&kavoDesktopCapture_destroy)>("kavoDesktopCapture_destroy"),
        bundle.function<decltype(&kavoDesktopCapture_getTexture)>("kavoDesktopCapture_getTexture"),
        bundle.function<decltype(&kavoDesktopCapture_setDebugCallback)>(
            "kavoDesktopCapture_setDebugCallback"),
    };
    // Each entry point is checked before the first call, so a bundle that lacks one is turned down
    // before init has started anything.
    if (!capture.init || !capture.displays || !capture.start || !capture.stop || !capture.destroy ||
        !capture.getTexture || !capture.setDebugCallback) {
        return 1;
    }

    const std::string status = takeBundleText(capture.init());
    std::printf("init: %s\n", status.c_str());
    if (status != "completed") {
        return 1;
    }
    // Set before the first start, so that the messages of the first frames are counted as well.
    capture.setDebugCallback(&printMessage);
    const std::string listing = takeBundleText(capture.displays());
    std::printf("displays: %s\n", listing.c_str());
    std::vector<std::uint32_t> ids;
    // A listing that is not valid JSON does not throw here; it leaves ids empty, and a run without
    // displays ends as failed.
    const auto parsed = nlohmann::json::parse(listing, nullptr, false);
    if (parsed.is_object() && parsed.contains("displays") && parsed["displays"].is_array()) {
        for (const auto& id : parsed["displays"]) {
            ids.push_back(id.get<std::uint32_t>());
        }
    }
    // All displays are started before the first is read, so they capture side by side while their
    // frames are checked one display after another.
    for (auto id : ids) {
        capture.start(id);
    }
    // The simulation serves the process's backend whenever a screen set is named (as --simulate does).
    const bool simulated = platform::processSimulatedScreenCapture() != nullptr;
    bool allRead = !ids.empty();
    for (auto id : ids) {
        // readFrames stands left of the &&, so each display is still read and reported after an
        // earlier one has failed.
        allRead = readFrames(capture, id, frames, simulated) && allRead;
    }
    // Reached after failed reads too; every display is stopped before the first is destroyed.
    for (auto id : ids) {
        capture.stop(id);
    }
    for (auto id : ids) {
        capture.destroy(id);
    }
    // The total over all displays, which can be higher than the number of frames checked, since
    // readFrames skips those it is too slow for.
    std::printf("frames delivered: %d\n", streamCaptureMessages.load());
    return allRead ? 0 : 1;
}

}  // namespace lumora::veyrahost
