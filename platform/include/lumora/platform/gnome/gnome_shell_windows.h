#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/desktop/reported_window_moves.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/window_control.h"

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
}  // namespace sdbus

namespace lumora::platform {

// Our GNOME Shell extension, shipped in the system's extensions folder, and its object in the Shell.
inline constexpr const char* kShellExtensionUuid = "lumora-center@kavo.com";
inline constexpr const char* kGnomeShellService = "org.gnome.Shell";
inline constexpr const char* kGnomeShellPath = "/org/gnome/Shell";
// Where the Shell tells of its extensions (GetExtensionInfo, EnableExtension, ExtensionStateChanged).
inline constexpr const char* kShellExtensionsInterface = "org.gnome.Shell.Extensions";
// GNOME Shell's extension states, as its info and its ExtensionStateChanged say them.
inline constexpr double kShellExtensionEnabled = 1, kShellExtensionError = 3, kShellExtensionOutOfDate = 4;
inline constexpr const char* kShellWindowsPath = "/com/kavo/LumoraCenter/ShellWindows";
inline constexpr const char* kShellWindowsInterface = "com.kavo.LumoraCenter.ShellWindows";
// What the extension calls back: the program's own bus name, which must be ours.
inline constexpr const char* kShellWindowsService = "com.kavo.LumoraCenter";
// The GNOME Shell versions (their first number) the extension says it supports in its metadata.
inline constexpr const char* kShellExtensionVersions[] = {"43"};

// Where the extension stands in this session, as the Shell says it.
struct ShellExtensionStatus {
    ShellExtensionState state = ShellExtensionState::unknown;
    std::string shellVersion;  // "43.9"; empty when no Shell answers
    std::string why;           // the Shell's own words where it gave any (an extension's error)
};

// Asks the Shell on `connection` (org.gnome.Shell.Extensions) about our extension and, where it is
// enabled, whether the extension answers us.
ShellExtensionStatus shellExtensionStatus(sdbus::IConnection& connection);

// Asks the Shell to enable our extension (EnableExtension); false, with `why`, when it would not.
bool enableShellExtension(sdbus::IConnection& connection, std::string* why = nullptr);

// Where the glasses' host's window is, as the Shell says it: its frame, its monitor's and whether it
// fills it.
struct ShellHostWindow {
    double x = 0, y = 0, width = 0, height = 0;
    double monitorX = 0, monitorY = 0, monitorWidth = 0, monitorHeight = 0;
    bool fullscreen = false;
};

// The host-window half of the extension, for a process that moves another process's window (the glasses'
// host's, found by its process): any connection whose owner holds one of the two names the extension
// answers (the program's or the glasses' host relay's).
class ShellHostWindows {
public:
    explicit ShellHostWindows(std::shared_ptr<sdbus::IConnection> connection);
    ~ShellHostWindows();
    ShellHostWindows(const ShellHostWindows&) = delete;
    ShellHostWindows& operator=(const ShellHostWindows&) = delete;

    // The process's front window onto the monitor of that connector ("Meta-1", "DP-2").
    bool moveToMonitor(pid_t process, const std::string& connector);
    bool setFullscreen(pid_t process, bool fullscreen);
    // The process's front window at that frame (our coordinates: the primary monitor's corner is 0,0),
    // out of full screen first.
    bool placeWindowOf(pid_t process, double x, double y, double width, double height);
    std::optional<ShellHostWindow> windowOf(pid_t process);
    // Each monitor's frame and the work area the Shell's panels leave on it.
    std::vector<HostWorkArea> workAreas();

private:
    std::shared_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// The glasses' host's own main window (this process's front window) under GNOME Shell, through the
// extension's host-window half; the extension answers it only while this process holds one of the two
// names (the glasses' host relay's claims its own).
class ShellHostWindowManager final : public HostWindowManager {
public:
    ShellHostWindowManager(std::shared_ptr<sdbus::IConnection> connection, pid_t process);

    std::optional<HostWindowState> mainWindow() override;
    std::vector<HostWorkArea> workAreas() override;
    bool setMainWindowFullScreen(bool on) override;
    bool setMainWindowFrame(const DisplayBounds& frame) override;

private:
    pid_t process_;
    std::mutex mutex_;  // one call at a time on the proxy
    ShellHostWindows windows_;
};

// Other programs' windows under GNOME Shell on Wayland, through our extension in it: it reports each
// start, step and end of a user's move of a window with the window's identity, its frame and the
// pointer, which reach the pointer monitors as a press, drags and a release; and it places the windows
// this side asks for. Reports are taken only from the Shell's own connection; the extension itself
// answers only the owner of the program's bus name. Windows of this process are neither reported nor
// moved.
//
// The reads answer from what the extension last reported (the window moved last is the front one), so
// they never wait on the bus. Main queue; the reports are handled on the bus's reader and reach the
// monitors on `queue`.
class GnomeShellWindows final : public WindowControl,
                                public PointerEventSource,
                                public std::enable_shared_from_this<GnomeShellWindows> {
public:
    using Log = std::function<void(const std::string&)>;

    // Exports our object on `connection` (which must own kShellWindowsService) and asks the extension
    // whether it answers. Null, with `why`, when the Shell or the extension does not.
    static std::shared_ptr<GnomeShellWindows> open(std::shared_ptr<sdbus::IConnection> connection,
                                                   std::shared_ptr<DispatchQueue> queue, pid_t ownProcess,
                                                   Log log = {}, std::string* why = nullptr);
    ~GnomeShellWindows() override;
    GnomeShellWindows(const GnomeShellWindows&) = delete;
    GnomeShellWindows& operator=(const GnomeShellWindows&) = delete;

    // Stops taking reports; moves fail afterwards. Called by the destructor.
    void shutDown();

    // WindowControl. A window's handle is its number in this service, given at its first report.
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) override;
    std::optional<WindowPoint> position(WindowHandle window) override;
    std::optional<WindowSize> size(WindowHandle window) override;
    bool setPosition(WindowHandle window, WindowPoint position) override;
    bool setSize(WindowHandle window, WindowSize size) override;
    // One request: the Shell sets the whole frame at once, and answers once the window has it (false
    // when the window did not take it).
    bool setFrame(WindowHandle window, WindowPoint position, WindowSize size) override;
    // The same request, answered on `queue` when the Shell answers it.
    void requestFrame(WindowHandle window, WindowPoint position, WindowSize size,
                      std::shared_ptr<DispatchQueue> queue, FrameAnswer answer) override;
    // Our window of that title, placed once the Shell shows it, above the others, outside the overview
    // and the window switcher.
    bool placeOwnWindow(const std::string& title, WindowPoint position, WindowSize size) override;
    // Each screen's work area as the Shell leaves it (its top bar on the primary monitor), matched by
    // the screen's frame; a screen the Shell does not list keeps its own.
    std::vector<ScreenGeometry> withWorkAreas(std::vector<ScreenGeometry> screens) override;

    // PointerEventSource: a move's start, steps and end as a left press, drags and a release.
    std::optional<Token> addGlobalMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Token token) override;

    // The Shell's own id of a window (Meta.Window's id).
    std::optional<std::string> shellId(WindowHandle window) const;

private:
    GnomeShellWindows(std::shared_ptr<sdbus::IConnection> connection, std::shared_ptr<DispatchQueue> queue,
                      pid_t ownProcess, Log log);
    bool fromShell(const std::string& sender);
    // Asks the extension without waiting: `answered` gets its result on the bus's reader, or at once
    // where nothing could be asked. Never from the reader itself for call(), which waits on it.
    void ask(const char* method, const std::string& text, double x, double y, double width, double height,
             std::function<void(bool)> answered);
    bool call(const char* method, const std::string& text, double x, double y, double width, double height);

    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<ReportedWindowMoves> moves_;
    Log log_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<sdbus::IProxy> extension_;

    mutable std::mutex mutex_;
    bool open_ = false;
    std::string shellOwner_;  // the Shell's unique name when opened
};

}  // namespace lumora::platform
