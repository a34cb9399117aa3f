#pragma once

// GNOME Shell of a test's own: `gnome-shell --headless --wayland --no-x11` with two 1920x1080 virtual
// monitors, on a session bus and a system bus of its own (dbus-daemons on sockets in a fresh folder,
// which is also its XDG_RUNTIME_DIR), its settings in a keyfile there (GSETTINGS_BACKEND=keyfile, never
// the user's dconf) and its extensions in a data folder there: ours from the build tree, installed and
// enabled as the test asks, and a small one of the tests' that opens the Shell's Eval, through which
// results are read back from the Shell itself. A watchdog ends the Shell and every process the test
// registers by their ids when the test overruns its time; the fixture ends them all when it goes, and a
// test process that ends without its clean-up (Qt's _exit when the Shell went) takes them along, as the
// parent whose end they are told of.
#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/testing/private_session.h"

namespace lumora::testing {

class GnomeShellTestSession {
public:
    static constexpr const char* kWaylandSocket = "lumora-test-0";
    static constexpr const char* kExtensionUuid = "lumora-center@kavo.com";
    static constexpr const char* kEvalUuid = "lumora-test-eval@kavo.com";

    enum class Extension { enabled, installed, missing };

    static bool available() { return std::system("command -v gnome-shell >/dev/null 2>&1") == 0; }

    // `extension`: ours from `extensionFolder` (the build tree's), enabled, only installed, or absent.
    GnomeShellTestSession(const std::filesystem::path& extensionFolder, Extension extension,
                          std::chrono::seconds limit = std::chrono::seconds(150))
        : session_("/tmp/lumora-shell-XXXXXX", SIGKILL) {
        if (!session_.made()) return;
        session_.children().watch("GnomeShellTestSession", limit);
        const auto& folder = session_.folder();
        std::error_code error;
        const auto extensions = folder / "data" / "gnome-shell" / "extensions";
        std::filesystem::create_directories(extensions / kEvalUuid, error);
        std::ofstream(extensions / kEvalUuid / "metadata.json")
            << R"({"uuid": ")" << kEvalUuid
            << R"(", "name": "Lumora tests' read-back", "description": "Opens the Shell's Eval to the tests",)"
               R"( "shell-version": ["43"]})";
        std::ofstream(extensions / kEvalUuid / "extension.js")
            << "function init() {\n  return { enable() { global.context.unsafe_mode = true; },\n"
               "           disable() { global.context.unsafe_mode = false; } };\n}\n";
        if (extension != Extension::missing) {
            std::filesystem::copy(extensionFolder, extensions / kExtensionUuid,
                                  std::filesystem::copy_options::recursive, error);
            if (error) return;
        }
        std::filesystem::create_directories(folder / "config" / "glib-2.0" / "settings", error);
        std::ofstream(folder / "config" / "glib-2.0" / "settings" / "keyfile")
            << "[org/gnome/shell]\nenabled-extensions=['" << kEvalUuid << "'"
            << (extension == Extension::enabled ? std::string(", '") + kExtensionUuid + "'" : std::string())
            << "]\nwelcome-dialog-last-shown-version='999'\n"
               "[org/gnome/desktop/interface]\nenable-animations=false\n"
               "[org/gnome/desktop/notifications]\nshow-banners=false\n";
        if (!session_.startBus(environment({}), std::chrono::seconds(20))) return;
        if (!startSystemBus()) return;
        spawn({"gnome-shell", "--headless", "--wayland", "--no-x11",
               std::string("--wayland-display=") + kWaylandSocket, "--virtual-monitor", "1920x1080",
               "--virtual-monitor", "1920x1080"},
              "shell.log");
        if (!session_.connect()) return;
        // The Shell starts in its overview; the windows are dragged on the desktop. Its own notices (a
        // session as root, the unsafe mode the read-back opens) would show as banners at the top of the
        // primary monitor, over a window's title bar there, and take the presses meant for it: they go.
        ready_ = waitFor([this] { return eval("Main.layoutManager._startingUp === false").value_or("") == "true"; },
                         std::chrono::seconds(90)) &&
                 eval("Main.messageTray.bannerBlocked = true;"
                      " Main.messageTray.getSources().forEach(s => s.destroy()); true")
                     .has_value() &&
                 eval("Main.overview.hide(); true").has_value() &&
                 waitFor([this] { return eval("Main.overview.visible").value_or("") == "false"; });
    }

    ~GnomeShellTestSession() { session_.end(); }
    GnomeShellTestSession(const GnomeShellTestSession&) = delete;
    GnomeShellTestSession& operator=(const GnomeShellTestSession&) = delete;

    // Whether the Shell has started and its Eval answers.
    bool ready() const { return ready_; }
    const std::string& busAddress() const { return session_.address(); }
    const std::filesystem::path& runtimeFolder() const { return session_.folder(); }
    std::shared_ptr<sdbus::IConnection> connection() const { return session_.connection(); }
    std::string shellLog() const { return session_.readLog("shell.log"); }

    // Runs `code` in the Shell; its result as JSON, nothing when it threw or the Shell did not answer.
    std::optional<std::string> eval(const std::string& code) const {
        const auto connection = session_.connection();
        if (!connection) return std::nullopt;
        try {
            auto shell = sdbus::createProxy(*connection, "org.gnome.Shell", "/org/gnome/Shell");
            bool success = false;
            std::string result;
            shell->callMethod("Eval")
                .onInterface("org.gnome.Shell")
                .withTimeout(std::chrono::seconds(5))
                .withArguments(code)
                .storeResultsTo(success, result);
            if (!success) return std::nullopt;
            return result;
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // The frame of the window of that title as the Shell has it, in the Shell's own coordinates, once the
    // Shell shows it.
    std::optional<Frame> windowFrame(const std::string& title) const {
        const auto text = eval(
            "(() => { const a = global.get_window_actors().find(a => a.get_meta_window() &&"
            " a.get_meta_window().get_title() === " + quoted(title) + "); if (!a || !a.visible) return null;"
            " const w = a.get_meta_window(); if (w.get_frame_rect().width === 0) return null;"
            " const f = w.get_frame_rect(); return [f.x, f.y, f.width, f.height]; })()");
        if (!text || text->empty() || *text == "null" || text->front() != '[') return std::nullopt;
        Frame frame;
        if (std::sscanf(text->c_str(), "[%lf,%lf,%lf,%lf]", &frame.x, &frame.y, &frame.width, &frame.height) != 4) {
            return std::nullopt;
        }
        return frame;
    }
    // Whether the Shell has the pointer at x, y (what remote input moved reaches the windows under the
    // pointer once it has); waits for it.
    bool pointerReaches(double x, double y) const {
        char expected[64];
        std::snprintf(expected, sizeof expected, "[%d,%d", static_cast<int>(x), static_cast<int>(y));
        return waitFor([&] { return eval("global.get_pointer()").value_or("").rfind(expected, 0) == 0; });
    }
    // The title of the window under the pointer as the Shell's stage has it: `picked` as it would pick it
    // now; else as it picked it at the pointer's last event, which is where a press goes (the Shell
    // hands the pointer to the surface it picked then). Empty over none (the top bar, a notice of the
    // Shell's, the desktop).
    std::string windowUnderPointer(bool picked = true) const {
        const std::string actor = picked ? "(() => { const [x, y] = global.get_pointer();"
                                           " return global.stage.get_actor_at_pos(imports.gi.Clutter.PickMode.REACTIVE, x, y); })()"
                                         : "global.stage.get_device_actor(imports.gi.Clutter.get_default_backend()"
                                           ".get_default_seat().get_pointer(), null)";
        const auto title = eval("(() => { let a = " + actor + ";"
                                " while (a && !(a instanceof imports.gi.Meta.WindowActor)) a = a.get_parent();"
                                " return a && a.get_meta_window() ? a.get_meta_window().get_title() : ''; })()");
        if (!title || title->size() < 2 || title->front() != '"') return {};
        return title->substr(1, title->size() - 2);
    }
    // Moves the pointer to x, y with `move` until the Shell has it there over the window of that title,
    // both as it shows now and as its last pick for the pointer: a motion taken before the window was
    // in place there picked what was there then, so the pointer goes a pixel aside and back until a
    // motion picks the window.
    bool pointerOnWindow(double x, double y, const std::string& title,
                         const std::function<void(double, double)>& move) const {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt > 0) move(x + 1, y);
            move(x, y);
            if (!pointerReaches(x, y)) continue;
            if (!waitFor([&] { return windowUnderPointer() == title; })) return false;
            if (waitFor([&] { return windowUnderPointer(false) == title; }, std::chrono::milliseconds(500)))
                return true;
        }
        return false;
    }
    // A JavaScript string of `text`.
    static std::string quoted(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
        return out + "\"";
    }

    // Starts a program in the session, watched like the Shell; its output in `log` in the folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        return spawn(argv, log, extra);
    }
    void end(pid_t pid) { session_.children().end(pid); }
    std::string readLog(const std::string& log) const { return session_.readLog(log); }

    // PipeWire and its session manager, for the Shell's screen casts and remote input.
    bool startPipeWire() {
        const auto socket = session_.folder() / "pipewire-0";
        if (std::filesystem::exists(socket)) return true;
        spawn({"pipewire"}, "pipewire.log");
        if (!waitFor([&socket] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) return false;
        spawn({"wireplumber"}, "wireplumber.log");
        return true;
    }

    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitUntil(condition, timeout, std::chrono::milliseconds(20));
    }

private:
    using Environment = PrivateSession::Environment;

    std::string systemBusAddress() const { return "unix:path=" + (session_.folder() / "system_bus").string(); }

    // logind and the other system services are not there; the Shell only needs a bus to ask.
    bool startSystemBus() {
        const auto& folder = session_.folder();
        std::ofstream(folder / "system_bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>"
            << systemBusAddress()
            << "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        session_.spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder / "system_bus.conf").string()},
                       "system_bus.log", environment({}));
        return waitFor([&folder] { return std::filesystem::exists(folder / "system_bus"); });
    }

    Environment environment(const std::vector<std::pair<std::string, std::string>>& extra) const {
        const auto& folder = session_.folder();
        Environment environment{{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
                                {"DBUS_SYSTEM_BUS_ADDRESS", systemBusAddress()},
                                {"XDG_RUNTIME_DIR", folder.string()},
                                {"WAYLAND_DISPLAY", kWaylandSocket},
                                {"XDG_SESSION_TYPE", "wayland"},
                                {"XDG_CURRENT_DESKTOP", "GNOME"},
                                {"GSETTINGS_BACKEND", "keyfile"},
                                {"XDG_CONFIG_HOME", (folder / "config").string()},
                                {"XDG_DATA_HOME", (folder / "data").string()},
                                {"XDG_CACHE_HOME", (folder / "cache").string()},
                                {"DISPLAY", std::nullopt},
                                {"LD_PRELOAD", std::nullopt}};
        for (const auto& [name, value] : extra) environment.emplace_back(name, value);
        return environment;
    }
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        return session_.spawn(argv, log, environment(extra));
    }

    PrivateSession session_;
    bool ready_ = false;
};

}  // namespace lumora::testing
