#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumora/platform/host_desktop.h"
#include "lumora/platform/kde/kwin_casts.h"

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
class MethodCall;
}  // namespace sdbus

namespace lumora::platform {

class KdeOutputDevices;

// What our KWin script calls for the glasses' host: a bus name the host's process takes at its first
// request (not the relay's, which the host may start late or never), and our object under it.
inline constexpr const char* kKWinHostService = "com.kavo.LumoraCenter.VeyraHostDesktop";
inline constexpr const char* kKWinHostPath = "/com/kavo/LumoraCenter/KWinHostWindow";
inline constexpr const char* kKWinHostInterface = "com.kavo.LumoraCenter.KWinHostWindow";

// Loads `script` into KWin under `name` (through KWin's /Scripting on `scripting`) and starts it; a script
// of that name already loaded is unloaded first, since its calls would reach the same objects. False,
// with `why`, when KWin refuses it; throws sdbus::Error when KWin does not answer.
bool loadKWinScript(sdbus::IProxy& scripting, const std::filesystem::path& script, const std::string& name,
                    std::string* why);
// KWin's unique name on `connection` where KWin answers there and `script` is installed; else nothing,
// with `why`.
std::optional<std::string> kwinForScript(sdbus::IConnection* connection, const std::filesystem::path& script,
                                         std::string* why);
// Unloads the script of that name; where KWin does not answer, `log` says so.
void unloadKWinScript(sdbus::IProxy& scripting, const std::string& name,
                      const std::function<void(const std::string&)>& log);

// What the script answers to a request of the host: KWin's screens (each one's frame and the part its
// panels leave to windows, in KWin's coordinates: its layout's top-left corner is 0,0),
// the pointer, and the host's front window where it has one.
struct KWinHostAnswer {
    struct Window {
        DisplayBounds frame;
        bool fullScreen = false;
    };
    std::vector<HostWorkArea> screens;
    std::optional<PointerLocation> cursor;
    std::optional<Window> window;
};
// The script's answer; nothing when it is not one (not JSON, fields missing or not finite numbers).
std::optional<KWinHostAnswer> parseKWinHostAnswer(const std::string& text);

// The glasses' host's main window (the front window of `process`, another process than the one that
// loaded it, or this one) under KWin, through our KWin script: KWin reads and moves it for us, since
// no Wayland client may. The script reaches us only under kKWinHostService, which this process's
// connection takes at its first request (not at its opening: Lumora Center opens every desktop service
// and reads none of the host's, and must not hold the name); the script is loaded then, and again when
// it stopped asking (Lumora Center, quitting, unloads it). Its
// calls are taken only from KWin's connection. Each request waits at most `timeout` for KWin's answer.
// Thread-safe; never call it on the connection's own reader.
class KWinHostWindows final : public HostWindowManager, public std::enable_shared_from_this<KWinHostWindows> {
public:
    using Log = std::function<void(const std::string&)>;
    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};

    // Exports our object on `connection`; null, with `why`, when there is no connection or KWin.
    static std::shared_ptr<KWinHostWindows> open(std::shared_ptr<sdbus::IConnection> connection,
                                                 const std::filesystem::path& script, pid_t process,
                                                 Log log = {}, std::string* why = nullptr,
                                                 std::chrono::milliseconds timeout = kAnswerTimeout);
    ~KWinHostWindows() override;
    KWinHostWindows(const KWinHostWindows&) = delete;
    KWinHostWindows& operator=(const KWinHostWindows&) = delete;

    // Stops answering the script (it stops asking) and unloads it where Lumora Center, which shares
    // it, does not run; later requests fail. Called by the destructor.
    void shutDown();

    // KWin's screens, the pointer and the host's window now; nothing when KWin did not answer.
    std::optional<KWinHostAnswer> now();

    // HostWindowManager, in KWin's coordinates.
    std::optional<HostWindowState> mainWindow() override;
    // The host's window and its monitor in that answer.
    static std::optional<HostWindowState> mainWindowOf(const KWinHostAnswer& answer);
    std::vector<HostWorkArea> workAreas() override;
    bool setMainWindowFullScreen(bool on) override;
    bool setMainWindowFrame(const DisplayBounds& frame) override;

private:
    KWinHostWindows(std::shared_ptr<sdbus::IConnection> connection, std::filesystem::path script,
                    pid_t process, Log log, std::chrono::milliseconds timeout);
    // Sends one request (JSON without its serial) and waits for its answer.
    std::optional<KWinHostAnswer> ask(const std::string& request);
    bool ensureScript(std::unique_lock<std::mutex>& lock);
    // Takes kKWinHostService where no other process has it; whether it is ours.
    bool claimName();
    bool fromKWin(const std::string& sender);
    void nextRequest(sdbus::MethodCall call);                              // reader
    void answered(const std::string& serial, const std::string& text);    // reader
    void answerIdleCalls();                                                // idle thread
    static void reply(sdbus::MethodCall call, const std::string& text);

    std::shared_ptr<sdbus::IConnection> connection_;
    std::filesystem::path script_;
    pid_t process_;
    Log log_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<sdbus::IProxy> scripting_;
    std::string kwinOwner_;

    std::mutex askMutex_;  // one request at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool loaded_ = false;  // by this object
    std::uint64_t polls_ = 0;  // the script's calls for work so far
    std::uint64_t serial_ = 0;
    // The request being asked, and the script's call for work it went with: a later call without its
    // answer means it went to a script that was unloaded meanwhile, and it is sent again.
    std::optional<std::string> pending_;
    std::optional<std::uint64_t> pendingPoll_;
    std::unique_ptr<sdbus::MethodCall> waiting_;
    std::chrono::steady_clock::time_point waitingSince_;
    std::map<std::uint64_t, std::string> answers_;
    std::thread idle_;
};

// The glasses' host's desktop under KWin: its displays and screens are KWin's screens in KWin's order,
// each numbered as displayplacer numbers KWin's output at its place (kde_output_devices.h; from 1 in
// KWin's order where the output protocols do not answer) and named by the display registry's display at
// the same place where it has one; they, the pointer and the host's window are in the host's
// coordinates (hostLayoutOf: KWin's primary output at 0,0), converted to and from KWin's. The pointer
// is moved through our helper (kwin_casts.h), which KWin lets move it. It also gives the host's window
// and its monitor (hostWindow and so on) in the same coordinates. Thread-safe.
class KWinHostDesktop final : public HostDesktop {
public:
    using Log = std::function<void(const std::string&)>;
    // `helper` moves the pointer; `log` hears why KWin did not take a move.
    explicit KWinHostDesktop(std::shared_ptr<KWinHostWindows> windows,
                             std::filesystem::path helper = installedKWinHelper(), Log log = {});
    ~KWinHostDesktop() override;

    std::vector<std::uint32_t> activeDisplays() override;
    std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) override;
    std::optional<PointerLocation> pointerLocation() override;
    void warpPointer(double x, double y) override;
    void associateMouseAndPointer(bool associated) override;
    std::vector<DesktopScreen> screens() override;
    // The main window is the window manager's (withHostWindowManager); alone this desktop shows none.
    bool hasMainWindow() override { return false; }
    std::optional<std::size_t> mainWindowScreen() override { return std::nullopt; }
    bool mainWindowIsFullScreen() override { return false; }
    void toggleMainWindowFullScreen() override {}
    void setMainWindowFrame(const DisplayBounds&) override {}

    // The window manager's answers (`windows`) in the host's coordinates: the host's window and its
    // monitor, each monitor's work area; the window's frame set.
    std::optional<HostWindowState> hostWindow();
    std::vector<HostWorkArea> hostWorkAreas();
    bool placeHostWindow(const DisplayBounds& frame);

private:
    // KWin's screens of that answer in the host's coordinates, and where the main display is in KWin's.
    HostLayout layoutOf(const KWinHostAnswer& answer);
    HostLayout layout();
    std::vector<DesktopDisplay> displays();

    std::shared_ptr<KWinHostWindows> windows_;
    std::filesystem::path helper_;
    Log log_;
    std::mutex outputsMutex_;
    std::unique_ptr<KdeOutputDevices> outputs_;  // connected at first use
    bool outputsTried_ = false;
};

// KWin's host desktop over `windows`, with `windows` as its window manager, all in the host's
// coordinates (withHostWindowManager).
std::shared_ptr<HostDesktop> kwinHostDesktop(std::shared_ptr<KWinHostWindows> windows,
                                             std::filesystem::path helper, KWinHostDesktop::Log log);

}  // namespace lumora::platform
