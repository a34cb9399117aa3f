// The bundle as the host loads it: dlopen, the eight C functions, and nothing else exported.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture_test_support.h"
#include "kavoDesktopCapture.h"
#include "lumora/platform/sim/simulated_screen_capture.h"

namespace lumora::capture {
namespace {

using testing::isNoFrame;
using testing::Messages;
using testing::takeReturnedText;

// The types come from the header's declarations, so calls are checked against the real signatures
// although dlsym gives untyped addresses. decltype does not evaluate its operand, so the test
// needs no link to the bundle.
struct Exports {
    decltype(&kavoDesktopCapture_init) init = nullptr;
    decltype(&kavoDesktopCapture_update) update = nullptr;
    decltype(&kavoDesktopCapture_displays) displays = nullptr;
    decltype(&kavoDesktopCapture_startWithDisplayID) start = nullptr;
    decltype(&kavoDesktopCapture_stop) stop = nullptr;
    decltype(&kavoDesktopCapture_destroy) destroy = nullptr;
    decltype(&kavoDesktopCapture_getTexture) getTexture = nullptr;
    decltype(&kavoDesktopCapture_setDebugCallback) setDebugCallback = nullptr;
};

// The result goes through a parameter because gtest's ASSERT macros need a function returning
// void; it also lets the pointer type be deduced.
template <typename Function>
void resolve(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(out, nullptr) << name;
}

TEST(CaptureCInterfaceTest, TheHostsCallingOrder) {
    // The process's backend is the simulation of LUMORA_SIM_SCREENS (displays 1 and 5); the platform
    // library is shared with the bundle, so the test drives the same simulation.
    void* library = dlopen(KAVO_DESKTOP_CAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    Exports c;
    resolve(library, "kavoDesktopCapture_init", c.init);
    resolve(library, "kavoDesktopCapture_update", c.update);
    resolve(library, "kavoDesktopCapture_displays", c.displays);
    resolve(library, "kavoDesktopCapture_startWithDisplayID", c.start);
    resolve(library, "kavoDesktopCapture_stop", c.stop);
    resolve(library, "kavoDesktopCapture_destroy", c.destroy);
    resolve(library, "kavoDesktopCapture_getTexture", c.getTexture);
    resolve(library, "kavoDesktopCapture_setDebugCallback", c.setDebugCallback);
    // The mangled name of lumora::capture::processCaptureBundle(). It must follow that function's
    // name, since any unknown symbol gives null too.
    EXPECT_EQ(dlsym(library, "_ZN6lumora7capture20processCaptureBundleEv"), nullptr) << "only the C entries";

    // The entries already answer before init: no frame and an empty list.
    EXPECT_TRUE(isNoFrame(c.getTexture(1)));
    EXPECT_EQ(takeReturnedText(c.displays()), R"({"count":0,"displays":[]})");
    EXPECT_EQ(takeReturnedText(c.init()), "completed");
    EXPECT_EQ(takeReturnedText(c.displays()), R"({"count":2,"displays":[1,5]})");
    c.setDebugCallback(&Messages::record);
    // Empties the record, so that front() below is the first message of this start.
    Messages::take();

    auto sim = platform::processSimulatedScreenCapture();
    ASSERT_NE(sim, nullptr);
    c.start(5);
    sim->emitFrames(5);
    const auto frame = c.getTexture(5);
    ASSERT_NE(frame.texturePtr, nullptr);
    EXPECT_EQ(frame.width, 48);
    EXPECT_EQ(frame.height, 24);
    // texturePtr leads to a record describing the buffer, not to the pixels themselves. It has to
    // be read before stop, which releases the buffers.
    const auto* buffer = static_cast<const KavoFrameBuffer*>(frame.texturePtr);
    EXPECT_EQ(buffer->magic, KAVO_FRAME_BUFFER_MAGIC);
    EXPECT_TRUE(platform::SimulatedScreenCapture::checkPattern(buffer->pixels, buffer->width, buffer->height,
                                                               buffer->stride, 5));
    c.stop(5);
    EXPECT_TRUE(isNoFrame(c.getTexture(5)));
    // stop left the capture in the map without a stream, so destroy still finds it and reports its
    // removal.
    c.destroy(5);
    // Display 77 was never started: destroying it adds no message, which is why the last one below
    // is still about display 5.
    c.destroy(77);
    const auto messages = Messages::take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "display addStreamOutput Success");
    EXPECT_EQ(messages.back(), "display #5 removed");
    c.update();
}

}  // namespace
}  // namespace lumora::capture
