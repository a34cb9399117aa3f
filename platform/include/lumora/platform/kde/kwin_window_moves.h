#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/platform/desktop/reported_window_moves.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/window_control.h"

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
class MethodCall;
}  // namespace sdbus

namespace lumora::platform {

// KWin on the session bus, and what our script in it calls back.
inline constexpr const char* kKWinService = "org.kde.KWin";
inline constexpr const char* kKWinScriptName = "lumora-window-moves";
inline constexpr const char* kKWinMovesService = "com.kavo.LumoraCenter";
inline constexpr const char* kKWinMovesPath = "/com/kavo/LumoraCenter/KWinWindows";
inline constexpr const char* kKWinMovesInterface = "com.kavo.LumoraCenter.KWinWindows";
// The script's file name, as installed with the program.
inline constexpr const char* kKWinScriptFile = "lumora-window-moves.js";

// The script installed beside this library: Contents/Resources/KWin/ of the application folder, found
// from the library's own place.
std::filesystem::path installedKWinScript();

// Other programs' windows under KWin (KDE Plasma on Wayland), through a script of ours that KWin runs:
// it reports each start, step and end of a user's move of a window with the window's identity, its
// frame and the pointer, which reach the pointer monitors as a press, drags and a release; and it
// places the windows this side asks for. The script is loaded when the service opens and unloaded at
// shutDown(). The calls of the script are taken only from KWin's own connection. Windows of this
// process are neither reported nor moved.
//
// The reads answer from what the script last reported (the window moved last is the front one), so
// they never wait on the bus. Main queue; the script's calls are handled on the bus's reader and
// reach the monitors on `queue`.
class KWinWindowMoves final : public WindowControl,
                              public PointerEventSource,
                              public std::enable_shared_from_this<KWinWindowMoves> {
public:
    using Log = std::function<void(const std::string&)>;

    // Exports our object on `connection` (which must own kKWinMovesService for the script to reach it),
    // loads `script` into KWin and starts it. Null, with `why`, when KWin does not answer or refuses
    // the script. `ownProcess`: this program's process, whose windows are left alone.
    static std::shared_ptr<KWinWindowMoves> open(std::shared_ptr<sdbus::IConnection> connection,
                                                 std::shared_ptr<DispatchQueue> queue,
                                                 const std::filesystem::path& script, pid_t ownProcess,
                                                 Log log = {}, std::string* why = nullptr);
    ~KWinWindowMoves() override;
    KWinWindowMoves(const KWinWindowMoves&) = delete;
    KWinWindowMoves& operator=(const KWinWindowMoves&) = delete;

    // Unloads the script and stops answering it; the reads then give what was last reported, and
    // moves fail. Called by the destructor.
    void shutDown();

    // WindowControl. A window's handle is its number in this service, given at its first report.
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) override;
    std::optional<WindowPoint> position(WindowHandle window) override;
    std::optional<WindowSize> size(WindowHandle window) override;
    bool setPosition(WindowHandle window, WindowPoint position) override;
    bool setSize(WindowHandle window, WindowSize size) override;
    // One request to the script: KWin sets the whole frame at once. Only queued for the script, it
    // waits on nothing: requestFrame() answers with this on the caller's queue.
    bool setFrame(WindowHandle window, WindowPoint position, WindowSize size) override;

    // Asks the script to place our window of that title once KWin shows it, above the others, outside
    // the task bar and the switcher.
    bool placeOwnWindow(const std::string& title, WindowPoint position, WindowSize size) override;

    // PointerEventSource: a move's start, steps and end as a left press, drags and a release.
    std::optional<Token> addGlobalMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Token token) override;

    // KWin's own id of a window (its internalId, as getWindowInfo takes it).
    std::optional<std::string> kwinId(WindowHandle window) const;

    // Whether the script has asked for work since it was loaded (it runs in KWin); thread-safe.
    bool scriptAnswers() const;

private:
    struct Request {
        std::string id;     // another program's window, by KWin's id
        std::string title;  // or one of ours, by its title
        std::int64_t process = 0;  // ours, with the title
        double x = 0, y = 0, width = 0, height = 0;
    };

    KWinWindowMoves(std::shared_ptr<sdbus::IConnection> connection, std::shared_ptr<DispatchQueue> queue,
                    pid_t ownProcess, Log log);
    bool fromKWin(const std::string& sender);
    void nextRequest(sdbus::MethodCall call);  // reader
    bool send(Request request);
    static void answerIdle(const std::weak_ptr<KWinWindowMoves>& weak, std::uint64_t serial);
    static void answer(sdbus::MethodCall call, const Request& request);
    static void answer(sdbus::MethodCall call, const std::string& text);

    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    pid_t ownProcess_;
    std::shared_ptr<ReportedWindowMoves> moves_;
    Log log_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<sdbus::IProxy> scripting_;

    mutable std::mutex mutex_;
    bool loaded_ = false;
    bool polled_ = false;
    std::string kwinOwner_;                    // KWin's unique name when the script was loaded
    std::deque<Request> requests_;
    std::unique_ptr<sdbus::MethodCall> waiting_;  // the script's call for work, answered with the next request
    std::uint64_t waitingSerial_ = 0;
};

}  // namespace lumora::platform
