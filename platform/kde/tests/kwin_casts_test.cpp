// What our KWin helper does for the glasses' services, against a KWin of the test's own (kwin_wayland
// --virtual, two 1280x800 outputs side by side) with a PipeWire daemon in its runtime folder, the
// helper named in a desktop entry as the package installs it: KWin's pointer moved and read back from
// KWin's scripting, a virtual output made among KWin's outputs, captured with what a client painted on
// it, and gone when removed. Without the entry, KWin refuses, and the answer says so.
#include "lumora/platform/kde/kwin_casts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>

#include "lumora/kwin_test_session.h"
#include "lumora/pipewire_test_daemon.h"
#include "lumora/platform/kde/kde_output_devices.h"

namespace lumora::platform {
namespace {

using testing::KWinTestSession;
using testing::PipeWireTestDaemon;
using Frame = KWinTestSession::Frame;

class KWinHelper : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available())
            GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        ASSERT_NE(std::getenv("LUMORA_KWIN_HELPER"), nullptr);
        helper = std::getenv("LUMORA_KWIN_HELPER");
        session = std::make_unique<KWinTestSession>(std::chrono::seconds(100));
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
        // The helper, a child of this process, reaches the session's KWin.
        ::setenv("XDG_RUNTIME_DIR", session->runtimeFolder().c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", KWinTestSession::kWaylandSocket, 1);
    }
    void TearDown() override {
        pipewire.reset();
        session.reset();
    }
    void allowHelper() {
        ASSERT_TRUE(session->allowInterfaces(helper, "org_kde_kwin_fake_input,zkde_screencast_unstable_v1"));
    }

    std::filesystem::path helper;
    std::unique_ptr<KWinTestSession> session;
    std::unique_ptr<PipeWireTestDaemon> pipewire;
};

TEST_F(KWinHelper, ThePointerIsMovedWhereAskedOnEitherOutput) {
    allowHelper();
    for (const auto& [x, y] : {std::pair{300.0, 200.0}, std::pair{2000.0, 500.0}}) {
        EXPECT_EQ(moveKWinPointer(helper, x, y), "");
        EXPECT_EQ(session->cursor(), (std::pair{x, y}));
    }
    const auto place = session->cursor();
    ASSERT_TRUE(place);
    std::printf("KWin's pointer after the moves: %g,%g\n", place->first, place->second);
}

TEST_F(KWinHelper, WithoutItsDesktopEntryKWinRefusesAndTheAnswerSaysSo) {
    const auto before = session->cursor();
    EXPECT_EQ(moveKWinPointer(helper, 700, 300),
              "KWin does not let this program move the pointer (fake input is not offered to it)");
    EXPECT_EQ(session->cursor(), before);
    std::string why;
    EXPECT_FALSE(KWinCast::start(helper, {"stream-output", "Virtual-0"}, std::chrono::seconds(5), &why));
    EXPECT_EQ(why, "KWin does not let this program cast the screen (its screen cast is not offered to it)");
}

TEST_F(KWinHelper, AVirtualOutputIsMadeAmongKWinsOutputsCapturedAndGoesWhenRemoved) {
    if (!PipeWireTestDaemon::available()) GTEST_SKIP() << "pipewire and wireplumber are not installed";
    allowHelper();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session->busAddress().c_str(), 1);
    pipewire = std::make_unique<PipeWireTestDaemon>(session->runtimeFolder());
    ASSERT_TRUE(pipewire->ready());

    std::string why;
    const auto outputs = KWinVirtualOutputs::open(helper, &why);
    ASSERT_TRUE(outputs) << why;
    VirtualDisplayDescriptor descriptor;
    descriptor.name = "KAVO VirtualDisplay 1";
    auto display = outputs->create(descriptor, false, {{1280, 720, 60}});
    if (!display && outputs->lastFailure().find("KWin did not cast") == 0) {
        GTEST_SKIP() << "KWin's virtual backend casts no virtual output here: " << outputs->lastFailure();
    }
    ASSERT_TRUE(display) << outputs->lastFailure() << "\nsee " << session->kwinLog();
    const auto screens = session->screenFrames();
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 3u);
    const Frame made = screens->back();
    EXPECT_EQ(made.width, 1280);
    EXPECT_EQ(made.height, 720);
    std::printf("KWin's virtual output: %gx%g+%g+%g\n", made.width, made.height, made.x, made.y);

    // Listed for capture under the id it was made with.
    const auto capture = outputs->virtualOutputs();
    const auto content = capture->fetchContent();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0].displayId, display->displayId());

    // A client's window over the whole output, painted 0x306090 below its 30-pixel title.
    const pid_t client =
        session->start({std::getenv("LUMORA_KWIN_TEST_CLIENT"), "on-virtual", "400", "300"}, "client.log");
    ASSERT_GT(client, 0);
    ASSERT_TRUE(KWinTestSession::waitFor([&] { return session->windowIdOf("on-virtual").has_value(); }));
    char place[256];
    std::snprintf(place, sizeof place, "{x: %g, y: %g, width: %g, height: %g}", made.x, made.y, made.width,
                  made.height);
    ASSERT_TRUE(session->runScript(
        "place-on-virtual",
        std::string("var all = workspace.clientList();\n"
                    "for (var i = 0; i < all.length; ++i) if (all[i].caption === \"on-virtual\")\n"
                    "    all[i].frameGeometry = ") +
            place + ";\n"));
    std::atomic<int> painted{0};
    std::atomic<std::int64_t> width{0}, height{0};
    CaptureHandlers handlers;
    handlers.frame = [&](const CaptureFrame& frame) {
        if (!frame.pixels) return;
        width = frame.width;
        height = frame.height;
        const auto* pixel = frame.pixels + (frame.height / 2) * frame.stride + (frame.width / 2) * 4;
        if (pixel[0] == 0x90 && pixel[1] == 0x60 && pixel[2] == 0x30) ++painted;
    };
    std::string error;
    auto stream = capture->makeStream(content.displays[0], {}, handlers, &error);
    ASSERT_TRUE(stream) << error;
    ASSERT_EQ(stream->start(), std::nullopt);
    EXPECT_TRUE(KWinTestSession::waitFor([&] { return painted.load() > 0; }))
        << "frames of " << width << "x" << height << ", none painted; see " << session->kwinLog();
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    stream->stop();
    session->end(client);

    // Removed: KWin's output goes, and capture lists it no more.
    display.reset();
    EXPECT_TRUE(KWinTestSession::waitFor([&] {
        const auto now = session->screenFrames();
        return now && now->size() == 2;
    }));
    EXPECT_TRUE(capture->fetchContent().displays.empty());
}

}  // namespace
}  // namespace lumora::platform
