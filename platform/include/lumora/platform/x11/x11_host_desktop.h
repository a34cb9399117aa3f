#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lumora/platform/host_desktop.h"
#include "lumora/platform/x11/x11_connection.h"

namespace lumora::platform {

struct FrameExtents;

// The desktop of an X11 session for the host application: the displays and their bounds as
// x11DisplayAreas gives them, placed about the primary output (hostLayoutOf: the main display at 0,0,
// as displayplacer lists them; the pointer and window frames are turned between that and the root
// window's coordinates), each screen's visible frame its monitor's work area, and the host's main window, the
// topmost viewable top-level window whose _NET_WM_PID is this process (looked for afresh at each call:
// among the window manager's clients, _NET_CLIENT_LIST_STACKING, else among the root's children). Full screen
// goes through the window manager (EWMH _NET_WM_STATE), and so do a managed window's moves, its frame
// (_NET_FRAME_EXTENTS) put where it is asked to be; the mouse and the pointer are never apart on X11.
// Thread-safe.
class X11HostDesktop final : public HostDesktop {
public:
    using DisplaySource = std::function<std::vector<DesktopDisplay>(const X11Connection& connection)>;

    explicit X11HostDesktop(std::shared_ptr<X11Connection> connection, DisplaySource displays = {},
                            pid_t processId = ::getpid());
    ~X11HostDesktop() override;

    std::vector<std::uint32_t> activeDisplays() override;
    std::optional<DisplayBounds> displayBounds(std::uint32_t displayId) override;
    std::optional<PointerLocation> pointerLocation() override;
    // Returns once the server has moved the pointer.
    void warpPointer(double x, double y) override;
    void associateMouseAndPointer(bool associated) override;
    std::vector<DesktopScreen> screens() override;
    bool hasMainWindow() override;
    std::optional<std::size_t> mainWindowScreen() override;
    bool mainWindowIsFullScreen() override;
    void toggleMainWindowFullScreen() override;
    void setMainWindowFrame(const DisplayBounds& frame) override;

private:
    HostLayout layout() const;
    std::vector<DesktopDisplay> displays() const;
    // The window manager's clients, bottom first (EWMH _NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> managedClients() const;
    FrameExtents extentsOf(xcb_window_t window) const;
    std::optional<xcb_window_t> mainWindow() const;
    std::optional<std::uint32_t> windowPid(xcb_window_t window) const;
    // The window's rectangle in root-window coordinates.
    std::optional<DisplayBounds> windowBounds(xcb_window_t window) const;
    void sync() const;

    std::shared_ptr<X11Connection> connection_;
    DisplaySource displays_;
    pid_t processId_;
    xcb_atom_t wmPid_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t wmStateFullScreen_ = XCB_NONE;
    xcb_atom_t clientStacking_ = XCB_NONE;
    xcb_atom_t frameExtents_ = XCB_NONE;
    xcb_atom_t moveResize_ = XCB_NONE;
};

}  // namespace lumora::platform
