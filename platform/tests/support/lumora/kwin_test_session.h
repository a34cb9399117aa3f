#pragma once

// A KDE Plasma compositor of a test's own: a session bus of its own (dbus-daemon on a socket in a fresh
// folder, which is also the compositor's XDG_RUNTIME_DIR and its settings folder) and
// `kwin_wayland --virtual` with two 1280x800 outputs side by side on it, which also serves KDE's
// global shortcuts (org.kde.kglobalaccel). The compositor runs from a copy of its binary in that
// folder: the installed one carries a file capability that a container may not grant, and a copy has
// none. Window decorations are off (the session has no decoration theme), so a window's frame is its
// own surface; the barrier between the outputs is off. A watchdog thread ends every process of the session by its id when the test overruns
// its time; the fixture ends them all when it goes.
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/testing/private_session.h"

namespace lumora::testing {

// ThreadSanitizer (scripts/tsan) checks every memory access of the tests' own programs, the clients they
// start too, which then run several times slower: their limits grow with it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMORA_KWIN_TEST_SLOWDOWN 4
#endif
#endif
#if !defined(LUMORA_KWIN_TEST_SLOWDOWN) && defined(__SANITIZE_THREAD__)
#define LUMORA_KWIN_TEST_SLOWDOWN 4
#endif
#ifndef LUMORA_KWIN_TEST_SLOWDOWN
#define LUMORA_KWIN_TEST_SLOWDOWN 1
#endif

class KWinTestSession {
public:
    static constexpr int kSlowdown = LUMORA_KWIN_TEST_SLOWDOWN;
    static constexpr const char* kWaylandSocket = "lumora-kde-0";
    static constexpr int kOutputWidth = 1280;
    static constexpr int kOutputHeight = 800;

    static std::string binary() {
        for (const char* candidate : {"/usr/bin/kwin_wayland", "/usr/local/bin/kwin_wayland"}) {
            if (::access(candidate, X_OK) == 0) return candidate;
        }
        return {};
    }
    static bool available() { return !binary().empty(); }

    // `limit` is the session's for this build (see kSlowdown) at most.
    explicit KWinTestSession(std::chrono::seconds limit = std::chrono::seconds(60))
        : session_("/tmp/lumora-kwin-XXXXXX") {
        if (!session_.made()) return;
        const auto& folder = session_.folder();
        std::filesystem::create_directories(folder / "config");
        // No barrier between the outputs either: it holds a pointer that jumps from one to the other at
        // their common edge, as a played pointer does.
        std::ofstream(folder / "config" / "kwinrc")
            << "[org.kde.kdecoration2]\nNoPlugin=true\n[EdgeBarrier]\nEdgeBarrier=0\nCornerBarrier=false\n";
        std::error_code error;
        const auto kwin = folder / "kwin_wayland";
        std::filesystem::copy_file(binary(), kwin, error);
        if (error) return;
        session_.children().watch("KWinTestSession", limit * kSlowdown);
        if (!session_.startBus(environment(), std::chrono::seconds(20) * kSlowdown)) return;
        spawn({kwin.string(), "--virtual", "--output-count", "2", "--width", std::to_string(kOutputWidth),
               "--height", std::to_string(kOutputHeight), "--socket", kWaylandSocket, "--no-lockscreen"},
              "kwin.log");
        if (!session_.connect()) return;
        // KWin takes its name before its scripting is up.
        ready_ = waitFor([this] {
            return hasOwner("org.kde.KWin") && hasOwner("org.kde.kglobalaccel") && scriptingAnswers();
        });
    }

    ~KWinTestSession() { session_.end(); }
    KWinTestSession(const KWinTestSession&) = delete;
    KWinTestSession& operator=(const KWinTestSession&) = delete;

    // Whether KWin and its global shortcuts answer on the bus.
    bool ready() const { return ready_; }
    const std::string& busAddress() const { return session_.address(); }
    const std::filesystem::path& runtimeFolder() const { return session_.folder(); }
    std::filesystem::path kwinLog() const { return session_.folder() / "kwin.log"; }
    // A connection of the test's own to the session's bus, its reader on a thread of its own.
    std::shared_ptr<sdbus::IConnection> connection() const { return session_.connection(); }

    // Starts a program in the session (its bus, runtime folder and Wayland socket), watched like the
    // compositor; its output goes to `log` in the runtime folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& log) { return spawn(argv, log); }

    // Ends a program started with start() and reaps it.
    void end(pid_t pid) { session_.children().end(pid); }

    bool hasOwner(const std::string& name) { return session_.hasOwner(name); }

    // Lets the program at `executable` use KWin's fake input (org_kde_kwin_fake_input), as KDE lets a
    // program whose desktop entry names that protocol in X-KDE-Wayland-Interfaces: the entry goes into
    // the session's data folder, where KWin looks for it when the program connects.
    bool allowFakeInput(const std::filesystem::path& executable) {
        return allowInterfaces(executable, "org_kde_kwin_fake_input");
    }
    // The same for a list of protocols, comma-separated, as the entry names them.
    bool allowInterfaces(const std::filesystem::path& executable, const std::string& interfaces) {
        const auto folder = session_.folder() / "data" / "applications";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::ofstream entry(folder / ("lumora-test-" + executable.filename().string() + ".desktop"));
        entry << "[Desktop Entry]\nType=Application\nName=" << executable.filename().string()
              << "\nExec=" << executable.string() << "\nNoDisplay=true\n"
              << "X-KDE-Wayland-Interfaces=" << interfaces << "\n";
        return bool(entry.flush());
    }

    // A window's frame as KWin itself gives it (getWindowInfo), by KWin's id of the window.
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> windowFrame(const std::string& id) {
        try {
            auto proxy = sdbus::createProxy(*session_.connection(), "org.kde.KWin", "/KWin");
            std::map<std::string, sdbus::Variant> info;
            proxy->callMethod("getWindowInfo").onInterface("org.kde.KWin").withArguments(id).storeResultsTo(info);
            const auto value = [&info](const char* key) {
                const auto it = info.find(key);
                if (it == info.end()) return 0.0;
                if (it->second.containsValueOfType<double>()) return it->second.get<double>();
                if (it->second.containsValueOfType<std::int32_t>()) return double(it->second.get<std::int32_t>());
                return 0.0;
            };
            if (info.empty()) return std::nullopt;
            return Frame{value("x"), value("y"), value("width"), value("height")};
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    // Whether KWin has that window in full screen (getWindowInfo's "fullscreen"), by KWin's id.
    std::optional<bool> windowFullScreen(const std::string& id) { return windowFlag(id, "fullscreen"); }

    // A yes-or-no entry of getWindowInfo ("fullscreen", "keepAbove"), by KWin's id.
    std::optional<bool> windowFlag(const std::string& id, const std::string& key) {
        try {
            auto proxy = sdbus::createProxy(*session_.connection(), "org.kde.KWin", "/KWin");
            std::map<std::string, sdbus::Variant> info;
            proxy->callMethod("getWindowInfo").onInterface("org.kde.KWin").withArguments(id).storeResultsTo(info);
            const auto it = info.find(key);
            if (it == info.end() || !it->second.containsValueOfType<bool>()) return std::nullopt;
            return it->second.get<bool>();
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    // KWin's id of the window of that title, asked of KWin by a script of the test's; nothing while
    // KWin shows no such window.
    std::optional<std::string> windowIdOf(const std::string& caption) {
        return askKWin(
            "var all = workspace.clientList();\n"
            "for (var i = 0; i < all.length; ++i) if (all[i].caption === " +
            scriptString(caption) +
            ")\n"
            "    answer(String(all[i].internalId));\n");
    }

    // KWin's screens as its scripting has them (each one's whole area, in KWin's order); nothing when
    // KWin did not answer.
    std::optional<std::vector<Frame>> screenFrames() {
        const auto text = askKWin(
            "var all = [];\n"
            "for (var i = 0; i < workspace.numScreens; ++i) {\n"
            "    var r = workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop);\n"
            "    all.push(r.x + ' ' + r.y + ' ' + r.width + ' ' + r.height);\n"
            "}\n"
            "answer(all.join(';'));\n");
        if (!text) return std::nullopt;
        std::vector<Frame> frames;
        std::istringstream screens(*text);
        for (std::string one; std::getline(screens, one, ';');) {
            Frame frame;
            std::istringstream(one) >> frame.x >> frame.y >> frame.width >> frame.height;
            frames.push_back(frame);
        }
        return frames;
    }

    // KWin's pointer as its scripting has it; nothing when KWin did not answer.
    std::optional<std::pair<double, double>> cursor() {
        const auto text = askKWin("answer(workspace.cursorPos.x + ' ' + workspace.cursorPos.y);\n");
        if (!text) return std::nullopt;
        std::pair<double, double> place;
        std::istringstream(*text) >> place.first >> place.second;
        return place;
    }

    // What a script of the test's finds in KWin: `body` calls answer(text), which calls back the test's
    // connection; nothing when it did not within two seconds.
    std::optional<std::string> askKWin(const std::string& body) {
        const std::string path = "/com/kavo/LumoraCenter/Test/Answers" + std::to_string(++lookups_);
        auto found = std::make_shared<std::optional<std::string>>();
        auto mutex = std::make_shared<std::mutex>();
        try {
            auto object = sdbus::createObject(*session_.connection(), path);
            object->registerMethod("com.kavo.LumoraCenter.Test", "Found", "s", "",
                                   [found, mutex](sdbus::MethodCall call) {
                                       std::string text;
                                       call >> text;
                                       std::lock_guard lock(*mutex);
                                       *found = text;
                                       call.createReply().send();
                                   });
            object->finishRegistration();
            if (!runScript("ask" + std::to_string(lookups_),
                           "function answer(text) {\n"
                           "    callDBus(\"" +
                               session_.connection()->getUniqueName() + "\", \"" + path +
                               "\", \"com.kavo.LumoraCenter.Test\", \"Found\", text);\n"
                               "}\n" +
                               body)) {
                return std::nullopt;
            }
            waitFor([&] {
                std::lock_guard lock(*mutex);
                return found->has_value();
            }, std::chrono::seconds(2) * kSlowdown);
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
        std::lock_guard lock(*mutex);
        return *found;
    }

    // Loads a script of the test's into KWin and runs it; false when KWin refused it.
    bool runScript(const std::string& name, const std::string& text) {
        const auto file = session_.folder() / (name + ".js");
        std::ofstream(file) << text;
        try {
            auto proxy = sdbus::createProxy(*session_.connection(), "org.kde.KWin", "/Scripting");
            std::int32_t id = -1;
            proxy->callMethod("loadScript").onInterface("org.kde.kwin.Scripting").withArguments(file.string(), name).storeResultsTo(id);
            if (id < 0) return false;
            proxy->callMethod("start").onInterface("org.kde.kwin.Scripting");
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }
    bool scriptingAnswers() {
        try {
            auto proxy = sdbus::createProxy(*session_.connection(), "org.kde.KWin", "/Scripting");
            bool loaded = false;
            proxy->callMethod("isScriptLoaded").onInterface("org.kde.kwin.Scripting").withArguments(std::string("-")).storeResultsTo(loaded);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }
    bool scriptLoaded(const std::string& name) {
        try {
            auto proxy = sdbus::createProxy(*session_.connection(), "org.kde.KWin", "/Scripting");
            bool loaded = false;
            proxy->callMethod("isScriptLoaded").onInterface("org.kde.kwin.Scripting").withArguments(name).storeResultsTo(loaded);
            return loaded;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    // Waits for `condition` for at most `timeout` (in this build, see kSlowdown), asking every 20 ms (a
    // compositor starting, a window mapping); true once it holds.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitUntil(condition, timeout * kSlowdown, std::chrono::milliseconds(20));
    }

private:
    PrivateSession::Environment environment() const {
        const auto& folder = session_.folder();
        return {{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
                {"XDG_RUNTIME_DIR", folder.string()},
                {"WAYLAND_DISPLAY", kWaylandSocket},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "KDE"},
                {"QT_QPA_PLATFORM", "wayland"},
                {"XDG_CONFIG_HOME", (folder / "config").string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"DISPLAY", std::nullopt},
                {"LD_PRELOAD", std::nullopt}};
    }
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
        return session_.spawn(argv, log, environment());
    }

    // A JavaScript string of `text`: quotes and backslashes escaped.
    static std::string scriptString(const std::string& text) {
        std::string quoted = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }

    PrivateSession session_;
    bool ready_ = false;
    int lookups_ = 0;
};

}  // namespace lumora::testing
