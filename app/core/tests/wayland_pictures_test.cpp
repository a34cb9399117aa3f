// Pictures of the program in a GNOME Wayland session for a person to look at: lumora-center as a
// Wayland client of headless Mutter (two virtual monitors), in real mode on the emulated desk whose
// monitors sit on the connectors GNOME names its virtual monitors by, so the pages show what this
// session's services can do: the Preset page's Rotation, the Multi Frame tab and the KVM page; and the
// glasses' welcome sheet of the simulated glasses. What the compositor shows of its first monitor is
// read through Mutter's ScreenCast (a PipeWire stream) once the page is ready; the KVM tab is chosen by
// a click played through Mutter's RemoteDesktop, and on it a combination is chosen and added to GNOME's
// keyboard settings, which the program reads through GSettings' keyfile back-end in its own home (never
// the user's settings); what the keyfile then holds is read back and printed. Each look in turn; the
// pictures go to LUMORA_TEST_ARTIFACTS/<look>/. Run by hand, never by CTest.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/gnome_shell_test_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/mutter_test_session.h"
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/pipewire/pipewire_stream.h"

using lumora::testing::GnomeShellTestSession;
using lumora::testing::MutterRemoteInput;
using lumora::testing::MutterTestSession;

namespace {

struct Picture {
    std::string name;
    std::vector<std::string> arguments;  // after the program: what it shows
    bool emulatedDesk = true;            // real mode on the emulated desk, else simulated
    // Before the picture: clicks on the window's content (from its top left corner) or keys (an X
    // keysym), each once the screen has settled after the one before.
    struct Step {
        double x = 0, y = 0;
        std::uint32_t keysym = 0;
    };
    std::vector<Step> steps = {};
    // After the steps: the GNOME custom shortcut of this id the page writes, waited for in the
    // program's keyfile before the picture.
    std::string shortcutId = {};
};

// GSettings' keyfile back-end keeps its file under the program's XDG_CONFIG_HOME.
std::filesystem::path settingsKeyfile(const std::filesystem::path& configHome) {
    return configHome / "glib-2.0" / "settings" / "keyfile";
}

// The entry of `id` the keyfile holds, read through GSettings with the installed schemas; none while
// the file lists none.
std::optional<lumora::platform::StoredDesktopShortcut> storedShortcut(const std::filesystem::path& keyfile,
                                                                      const std::string& id) {
    if (!std::filesystem::exists(keyfile)) return std::nullopt;
    auto shortcuts = lumora::platform::GnomeCustomShortcuts::openKeyfile(keyfile.string());
    return shortcuts ? shortcuts->find(id).stored : std::nullopt;
}

std::filesystem::path artifacts() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    return folder && *folder ? folder : "wayland-pictures";
}

// The next frame of the screen cast's node with pixels, as an image; null after `timeout`.
QImage nextFrame(std::uint32_t node, std::chrono::seconds timeout = std::chrono::seconds(5)) {
    std::mutex mutex;
    std::condition_variable arrived;
    QImage image;
    lumora::platform::CaptureHandlers handlers;
    handlers.frame = [&](const lumora::platform::CaptureFrame& frame) {
        if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return;
        std::lock_guard lock(mutex);
        if (!image.isNull()) return;
        // Blue first, one 32-bit pixel each: Qt's RGB32 on this machine.
        image = QImage(frame.pixels, int(frame.width), int(frame.height), int(frame.stride), QImage::Format_RGB32).copy();
        arrived.notify_all();
    };
    std::string error;
    lumora::platform::PipeWireSource source;
    source.nodeId = node;
    source.maxFramesPerSecond = 10;
    source.name = "Lumora pictures";
    auto stream = lumora::platform::makePipeWireStream(std::move(source), handlers, &error);
    if (!stream || stream->start()) return {};
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, timeout, [&] { return !image.isNull(); });
    }
    stream->stop();
    return image;
}

// The screen once the page has settled: two frames a second apart alike (a busy page's spinner turns);
// the last one after `timeout`.
QImage settledFrame(std::uint32_t node, std::chrono::seconds timeout = std::chrono::seconds(40)) {
    QImage last = nextFrame(node);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        QImage now = nextFrame(node);
        if (now.isNull() || now == last) return now.isNull() ? last : now;
        last = std::move(now);
    }
    return last;
}

// Where the window's content (1280 by 788) lies on the picture: inside the box of what is grey (Qt's
// own frame and title bar, the page), apart from the compositor's blue background, under the title bar.
QRect windowContentOn(const QImage& frame) {
    QRect box;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            if (std::max({r, g, b}) - std::min({r, g, b}) < 24) box |= QRect(x, y, 1, 1);
        }
    }
    const int border = (box.width() - 1280) / 2;
    return QRect(box.x() + border, box.bottom() + 1 - border - 788, 1280, 788);
}

class WaylandPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(WaylandPictures, ThePagesInAGnomeSession) {
    if (!MutterTestSession::available()) GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
    const std::string look = GetParam();
    const auto folder = artifacts() / look;
    std::filesystem::create_directories(folder);
    // Places on the window as the walk's pictures show them: the monitor dropdown at 120, 88 with its
    // rows from 123 down, 32 apart (the second monitor, NK27QG), MultiScreen in the sidebar at 104, 205,
    // its KVM tab at 551, 160, the Preset page's Rotation at 572, 631; on the KVM page with Nimble KVM
    // off (the hotkey's part is shown only then), the keys Alt and Shift at 738 and 1022 on 641 (each
    // brings Left along; a click on Left would clear the choice), "Add to Keyboard Settings" at 394, 582.
    const std::vector<Picture::Step> kvmPage = {{120, 88}, {120, 155}, {104, 205}, {551, 160}};
    std::vector<Picture::Step> kvmShortcut = kvmPage;
    kvmShortcut.insert(kvmShortcut.end(), {{738, 641}, {1022, 641}, {394, 582}});
    const std::vector<Picture> pictures = {
        {"preset-rotation", {"--feature", "Preset"}},
        {"preset-rotation-open", {"--feature", "Preset"}, true, {{572, 631}}},
        {"multi-frame", {"--feature", "MultiScreen"}},
        {"kvm", {"--feature", "MultiScreen"}, true, kvmPage},
        {"kvm-shortcut-added", {"--feature", "MultiScreen"}, true, kvmShortcut, "lumora-center-kvm-switch"},
        {"glasses-welcome", {"--simulate", LUMORA_K7_DEFINITION}, false},
        // Last, as it turns the monitor: the open Rotation's row "90" (rows 32 apart under the head).
        {"preset-rotation-90", {"--feature", "Preset"}, true, {{572, 631}, {440, 729}}},
    };
    MutterTestSession session(std::chrono::seconds(240));
    ASSERT_TRUE(session.ready()) << "see " << session.mutterLog();
    ASSERT_TRUE(session.startPipeWire());
    ::setenv("XDG_RUNTIME_DIR", session.runtimeFolder().c_str(), 1);  // the stream reader's daemon
    ::unsetenv("PIPEWIRE_REMOTE");
    auto input = std::make_unique<MutterRemoteInput>(session.connection(), "Meta-0");
    ASSERT_TRUE(input->ready()) << input->error();
    auto reader = lumora::platform::makeDbusMutterCalls(session.connection());
    ASSERT_TRUE(reader);
    const auto transform = [&reader] {
        const auto state = reader->read();
        const auto* logical = state ? state->logicalMonitorOf("Meta-0") : nullptr;
        return logical ? static_cast<int>(logical->transform) : -1;
    };
    const int before = transform();
    for (const auto& picture : pictures) {
        const auto home = session.runtimeFolder() / ("home-" + picture.name);
        std::filesystem::create_directories(home / "config");
        std::filesystem::create_directories(home / "data");
        std::vector<std::string> argv;
        if (picture.emulatedDesk) {
            argv = {LUMORA_EMULATED_MACHINE, "run", (home / "machine").string(), LUMORA_GNOME_DESK};
        }
        argv.push_back(LUMORA_CENTER_PROGRAM);
        argv.insert(argv.end(), picture.arguments.begin(), picture.arguments.end());
        argv.insert(argv.end(), {"--look", look});
        const std::string log = picture.name + ".log";
        const pid_t app = session.start(argv, log,
                                        {{"QT_QPA_PLATFORM", "wayland"},
                                         {"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", (home / "config").string()},
                                         {"GSETTINGS_BACKEND", "keyfile"},
                                         {"LUMORA_DATA_DIR", (home / "data").string()},
                                         {"BROWSER", "true"}});
        ASSERT_GT(app, 0);
        EXPECT_TRUE(MutterTestSession::waitFor([&] { return session.readLog(log).find("Ready:") != std::string::npos; },
                                               std::chrono::seconds(30)))
            << picture.name << ":\n" << session.readLog(log);
        // The page's own reads of the monitors come after the window is shown.
        QImage frame = settledFrame(input->node());
        if (!picture.steps.empty()) {
            const QRect content = windowContentOn(frame);
            for (const auto& step : picture.steps) {
                if (step.keysym != 0) {
                    input->key(step.keysym);
                } else {
                    input->moveTo(content.x() + step.x, content.y() + step.y);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    input->button(true);
                    input->button(false);
                }
                // A page a click opens reads its monitor first.
                frame = settledFrame(input->node());
            }
            if (!picture.shortcutId.empty()) {
                const auto keyfile = settingsKeyfile(home / "config");
                std::optional<lumora::platform::StoredDesktopShortcut> stored;
                EXPECT_TRUE(MutterTestSession::waitFor(
                    [&] { return (stored = storedShortcut(keyfile, picture.shortcutId)).has_value(); },
                    std::chrono::seconds(10)))
                    << picture.name << ": the page wrote no shortcut " << picture.shortcutId << " to " << keyfile;
                if (stored) {
                    EXPECT_FALSE(stored->binding.empty()) << picture.name;
                    std::printf("%s (%s): name '%s', command '%s', binding '%s'\n", keyfile.c_str(), look.c_str(),
                                stored->shortcut.name.c_str(), stored->commandLine.c_str(), stored->binding.c_str());
                    std::filesystem::copy_file(keyfile, folder / (picture.name + ".keyfile"),
                                               std::filesystem::copy_options::overwrite_existing);
                }
                // The page shows what it read back.
                frame = settledFrame(input->node());
            }
            if (transform() != before) {
                // A turned monitor is cast anew, in its new size.
                input = std::make_unique<MutterRemoteInput>(session.connection(), "Meta-0");
                ASSERT_TRUE(input->ready()) << input->error();
                frame = settledFrame(input->node());
            }
        }
        EXPECT_FALSE(frame.isNull()) << picture.name << ": no frame of the screen cast";
        const auto file = folder / (picture.name + ".png");
        EXPECT_TRUE(frame.save(QString::fromStdString(file.string()))) << file;
        session.end(app);
        if (picture.name == "preset-rotation-90") {
            const int after = transform();
            EXPECT_EQ(after, 1) << "the page's 90 did not turn Meta-0";
            std::printf("GetCurrentState transform of Meta-0 (KR32U): before %d, after picking 90 on the Preset page: %d\n",
                        before, after);
        }
        std::filesystem::copy_file(session.runtimeFolder() / log, folder / log,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// The Multi Frame tab under GNOME Shell (gnome-shell headless of its own) with our extension from the
// build tree enabled, only installed, and missing: what the tab says and offers in each, in the
// standard look, to LUMORA_TEST_ARTIFACTS/gnome-shell/.
TEST(GnomeShellPictures, TheMultiFrameTabByWhereTheExtensionStands) {
    if (!GnomeShellTestSession::available()) GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
    const auto folder = artifacts() / "gnome-shell";
    std::filesystem::create_directories(folder);
    const std::pair<const char*, GnomeShellTestSession::Extension> states[] = {
        {"enabled", GnomeShellTestSession::Extension::enabled},
        {"not-enabled", GnomeShellTestSession::Extension::installed},
        {"missing", GnomeShellTestSession::Extension::missing},
    };
    for (const auto& [name, state] : states) {
        SCOPED_TRACE(name);
        GnomeShellTestSession session(LUMORA_SHELL_EXTENSION, state, std::chrono::seconds(150));
        ASSERT_TRUE(session.ready()) << session.shellLog();
        ASSERT_TRUE(session.startPipeWire());
        ::setenv("XDG_RUNTIME_DIR", session.runtimeFolder().c_str(), 1);  // the stream reader's daemon
        ::unsetenv("PIPEWIRE_REMOTE");
        MutterRemoteInput input(session.connection(), "Meta-0");
        ASSERT_TRUE(input.ready()) << input.error();
        const auto home = session.runtimeFolder() / "home";
        std::filesystem::create_directories(home / "data");
        const std::string log = std::string("multi-frame-extension-") + name + ".log";
        const pid_t app = session.start({LUMORA_EMULATED_MACHINE, "run", (home / "machine").string(), LUMORA_GNOME_DESK,
                                         LUMORA_CENTER_PROGRAM, "--feature", "MultiScreen", "--look", "standard"},
                                        log,
                                        {{"QT_QPA_PLATFORM", "wayland"},
                                         {"HOME", home.string()},
                                         {"LUMORA_DATA_DIR", (home / "data").string()},
                                         {"BROWSER", "true"}});
        ASSERT_GT(app, 0);
        EXPECT_TRUE(GnomeShellTestSession::waitFor([&] { return session.readLog(log).find("Ready:") != std::string::npos; },
                                                   std::chrono::seconds(30)))
            << session.readLog(log);
        const QImage frame = settledFrame(input.node());
        EXPECT_FALSE(frame.isNull()) << "no frame of the screen cast";
        const auto file = folder / (std::string("multi-frame-extension-") + name + ".png");
        EXPECT_TRUE(frame.save(QString::fromStdString(file.string()))) << file;
        session.end(app);
        std::filesystem::copy_file(session.runtimeFolder() / log, folder / log,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, WaylandPictures, ::testing::Values("velmor", "qor", "standard"));

}  // namespace
