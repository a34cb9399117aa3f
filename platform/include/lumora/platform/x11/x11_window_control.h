#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/platform/serial_queue.h"
#include "lumora/platform/window_control.h"
#include "lumora/platform/x11/x11_connection.h"

namespace lumora::platform {

// The widths the window manager adds around a client window (_NET_FRAME_EXTENTS).
struct FrameExtents {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// A client window as the server places it: the top-left corner inside its border in root
// coordinates, its inner size and its border width.
struct ClientPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t border = 0;
    friend bool operator==(const ClientPlacement&, const ClientPlacement&) = default;
};

// The outer frame of a client: its decorations and border included, in root coordinates.
struct WindowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

WindowFrame frameOfClient(const ClientPlacement& client, const FrameExtents& extents);
// Where the client's outer corner goes (static gravity: the client's own position) so that its frame's
// corner is at `frameOrigin`.
WindowPoint clientOriginForFrame(WindowPoint frameOrigin, const FrameExtents& extents);
// The inner size that gives a frame of `frameSize`; never below 1 x 1 (X has no empty windows).
WindowSize clientSizeForFrame(WindowSize frameSize, const FrameExtents& extents, std::int32_t border);
// What a move asks of the window manager for the client: its outer corner and inner size.
struct ClientRequest {
    WindowPoint origin;
    WindowSize size;
    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};
// The one correction of a move once the window manager has answered it: `sent` asked for the frame
// `wanted`, the frame was `before` and the window manager put it at `placed`. Nothing where it is placed
// as asked, not moved at all, or missed by more than a frame's widths could (its own rule, or a frame it
// did not choose for this move); never a size larger than `wanted` nor below 1 x 1.
std::optional<ClientRequest> correctedMove(const ClientRequest& sent, const WindowFrame& wanted,
                                          const WindowFrame& before, const WindowFrame& placed, bool fixedSize);
// A dock's _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of each along its
// edge (left y, right y, top x, bottom x), in root coordinates.
using WindowStrut = std::array<std::uint32_t, 12>;
// A dock's strut (its _NET_WM_STRUT_PARTIAL, else its _NET_WM_STRUT spanning the edge) and the dock's
// own frame, which tells the monitor it belongs to (nothing when the dock cannot be read).
struct DockStrut {
    WindowStrut strut{};
    std::optional<WindowFrame> dock;
};
// The part of `screen` (a monitor's frame, x, y, width and height) that windows may use: the monitor
// less the struts of the docks that lie on it, the root being `rootWidth` x `rootHeight`; where no dock
// names a strut, the monitor within the desktop's _NET_WORKAREA (when given).
WindowFrame workAreaOfScreen(const WindowFrame& screen, const std::optional<WindowFrame>& workArea,
                             const std::vector<DockStrut>& struts, double rootWidth, double rootHeight);
// The class of WM_CLASS (instance, NUL, class, NUL), else the instance; empty when neither is there.
std::string identifierOfWMClass(std::string_view wmClass);

// Other programs' windows through the window manager (EWMH): the front application is the process
// (_NET_WM_PID) of the active window (_NET_ACTIVE_WINDOW), or of the window pressed while the left
// button is held (the press activates it), with WM_CLASS as its identifier; positions
// and sizes are those of the window's frame (_NET_FRAME_EXTENTS); moves and sizes are asked of the
// window manager (_NET_MOVERESIZE_WINDOW), a maximised window unmaximised first. Windows of this
// process carry `ownIdentifier` and are never moved; a window whose size is fixed (equal minimum and
// maximum in WM_NORMAL_HINTS) refuses any other size. Main queue: each call waits for the server's
// answers (one round trip or a few); only a move waits for the window manager's answer to it, which
// requestFrame() waits for off the caller's thread.
class X11WindowControl final : public WindowControl {
public:
    X11WindowControl(std::shared_ptr<X11Connection> connection, std::string ownIdentifier);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<WindowHandle> frontWindow(std::int64_t processIdentifier) override;
    std::optional<WindowPoint> position(WindowHandle window) override;
    std::optional<WindowSize> size(WindowHandle window) override;
    bool setPosition(WindowHandle window, WindowPoint position) override;
    bool setSize(WindowHandle window, WindowSize size) override;
    // One _NET_MOVERESIZE_WINDOW with x, y, width and height; once the window manager has answered it
    // (waited for two seconds at most), the frame is read back and the request corrected once where the
    // window manager put it a frame's widths elsewhere, never to more than the size asked for.
    bool setFrame(WindowHandle window, WindowPoint position, WindowSize size) override;
    // setFrame on a thread of this control's, one move after another in the order asked: its waits
    // for the window manager never hold up the caller.
    void requestFrame(WindowHandle window, WindowPoint position, WindowSize size,
                      std::shared_ptr<DispatchQueue> queue, FrameAnswer answer) override;

    // Each screen's work area from the struts of the docks on it, else the window manager's
    // _NET_WORKAREA (workAreaOfScreen()), read now; screens are left as given where the server cannot be
    // read.
    std::vector<ScreenGeometry> withWorkAreas(std::vector<ScreenGeometry> screens) override;
    // Whether the screen's compositing manager selection (_NET_WM_CM_S<screen>) has an owner.
    bool compositesWindows() override;

    // The frame of a client window, read now from the server; nothing when it is gone.
    std::optional<WindowFrame> frame(WindowHandle window);

private:
    class WindowManagerAnswer;

    xcb_connection_t* liveConnection() const;
    xcb_atom_t atom(const char* name);
    std::optional<std::int64_t> processOf(xcb_window_t window);
    // Who the window belongs to: its process, or for a managed client that names none (xmessage, a
    // remote client) the negative of its X window, which no process has.
    std::optional<std::int64_t> ownerOf(xcb_window_t window);
    // The client window under the pointer while the left button is held.
    std::optional<xcb_window_t> pressedClient();
    std::optional<ClientPlacement> placement(xcb_window_t window);
    FrameExtents extentsOf(xcb_window_t window);
    // The window's fixed inner size, if its hints fix one.
    std::optional<WindowSize> fixedSizeOf(xcb_window_t window);
    // False for windows this control may not move: ours, or gone.
    bool movable(xcb_window_t window);
    void unmaximize(xcb_window_t window);
    void moveResize(xcb_window_t window, std::uint32_t flags, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height);

    std::shared_ptr<X11Connection> connection_;
    std::string ownIdentifier_;
    std::int64_t ownProcess_;
    std::mutex atomsMutex_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::mutex pressedMutex_;
    xcb_window_t pressedFrame_ = XCB_WINDOW_NONE;  // the top-level last pressed, and the client in it
    xcb_window_t pressedClient_ = XCB_WINDOW_NONE;
    // Last: destroyed first, it finishes the moves already asked while the rest is still here.
    SerialQueue moves_{"X11WindowMoves"};
};

}  // namespace lumora::platform
