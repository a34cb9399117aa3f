/*
 * Reports the host's screens, pointer and main window on X11, and moves the pointer or changes
 * that window. The server works in root window coordinates while callers work relative to the
 * layout's origin, so methods that cross between the two add or subtract originX and originY. The
 * main window is not stored: each query searches for it again by process id, so it can change or
 * vanish between two calls. Requests that change something end with a round trip to the server.
 */
#include "lumora/platform/x11/x11_host_desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/x11/x11_display_areas.h"
#include "lumora/platform/x11/x11_window_control.h"
#include "xcb_support.h"

namespace lumora::platform {

namespace {

// X carries positions as signed 16-bit values, so the rounded number is clamped before the cast,
// which would otherwise wrap: 40000 becomes 32767 and not -25536.
std::int16_t coordinate(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), long{INT16_MIN}, long{INT16_MAX}));
}

// The lower bound is 1 because X refuses a window of zero width or height: 0.3 rounds to 0 and
// leaves as 1, while 70000 leaves as 65535.
std::uint16_t extent(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 1L, long{UINT16_MAX}));
}

// Both sides are tested before multiplying, because two negative ones would give a positive area
// for rectangles that are apart in both directions. Rectangles that only touch have a side of 0
// and count as no overlap.
double overlap(const DisplayBounds& a, const DisplayBounds& b) {
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

X11HostDesktop::X11HostDesktop(std::shared_ptr<X11Connection> connection, DisplaySource displays,
                               pid_t processId)
    : connection_(std::move(connection)), displays_(std::move(displays)), processId_(processId) {
    xcb_connection_t* c = connection_->connection();
    // Atoms keep their value while the connection lives, so they are looked up once. Later code
    // compares some of them with XCB_NONE before relying on them.
    wmPid_ = internAtom(c, "_NET_WM_PID");
    wmState_ = internAtom(c, "_NET_WM_STATE");
    wmStateFullScreen_ = internAtom(c, "_NET_WM_STATE_FULLSCREEN");
    clientStacking_ = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    frameExtents_ = internAtom(c, "_NET_FRAME_EXTENTS");
    moveResize_ = internAtom(c, "_NET_MOVERESIZE_WINDOW");
}

X11HostDesktop::~X11HostDesktop() = default;

// Computed anew on each call. A method that needs both the displays and the origin should take one
// layout and use it throughout, since a screen change between two calls would mix an old origin
// with new bounds.
HostLayout X11HostDesktop::layout() const {
    return hostLayoutOf(displays_ ? displays_(*connection_)
                                  : x11DisplayAreas(connection_, displayRegistry()->onlineDisplays()));
}

std::vector<DesktopDisplay> X11HostDesktop::displays() const { return layout().displays; }

std::vector<std::uint32_t> X11HostDesktop::activeDisplays() {
    std::vector<std::uint32_t> ids;
    for (const auto& display : displays()) ids.push_back(display.id);
    return ids;
}

std::optional<DisplayBounds> X11HostDesktop::displayBounds(std::uint32_t displayId) {
    for (const auto& display : displays()) {
        if (display.id == displayId) return display.bounds;
    }
    return std::nullopt;
}

std::optional<PointerLocation> X11HostDesktop::pointerLocation() {
    const auto state = connection_->queryPointer();
    if (!state) return std::nullopt;
    // With an origin of (1920, 0), the root position (2000, 50) is returned as (80, 50);
    // warpPointer adds the same origin back.
    const auto placed = layout();
    return PointerLocation{static_cast<double>(state->x) - placed.originX,
                           static_cast<double>(state->y) - placed.originY};
}

void X11HostDesktop::warpPointer(double x, double y) {
    xcb_connection_t* c = connection_->connection();
    if (!c) return;
    const auto placed = layout();
    // With no source window the warp does not depend on where the pointer is now, and with the
    // root as destination the coordinates are absolute.
    xcb_warp_pointer(c, XCB_NONE, connection_->root(), 0, 0, 0, 0, coordinate(x + placed.originX),
                     coordinate(y + placed.originY));
    sync();
}

void X11HostDesktop::associateMouseAndPointer(bool) {}

std::vector<DesktopScreen> X11HostDesktop::screens() {
    const auto placed = layout();
    auto screens = desktopScreensOf(placed.displays);
    // A screen's visible frame is its monitor's work area: what the window manager's panels leave.
    std::vector<ScreenGeometry> geometry;
    // Work areas are compared in root coordinates, so the origin is added here and taken off again
    // from the result.
    for (const auto& display : placed.displays) {
        geometry.push_back({display.name, display.bounds.x + placed.originX, display.bounds.y + placed.originY,
                            display.bounds.width, display.bounds.height});
    }
    geometry = X11WindowControl(connection_, {}).withWorkAreas(std::move(geometry));
    // The lists are paired by index, which relies on both keeping the order of placed.displays.
    for (std::size_t i = 0; i < screens.size() && i < geometry.size(); ++i) {
        const auto& g = geometry[i];
        // A screen without a usable work area keeps the visible frame that desktopScreensOf gave
        // it.
        if (g.workWidth <= 0 || g.workHeight <= 0) continue;
        screens[i].visibleFrame = flippedAboutMainDisplay(
            placed.displays, {g.workX - placed.originX, g.workY - placed.originY, g.workWidth, g.workHeight});
    }
    return screens;
}

std::optional<std::uint32_t> X11HostDesktop::windowPid(xcb_window_t window) const {
    xcb_connection_t* c = connection_->connection();
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::uint32_t> pid;
    // A window without the property still gets a reply, with format 0 and no data, so both are
    // checked before the value is read. The value lies inside the reply and must be copied out
    // before the free.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return pid;
}

// Goes through two lists from the top of the stack down and returns the first viewable window that
// carries our process id. If the managed clients are A, B, C from the bottom and only A and B are
// ours, B is the result.
std::optional<xcb_window_t> X11HostDesktop::mainWindow() const {
    xcb_connection_t* c = connection_->connection();
    // The lambdas below and windowPid use the connection without testing it, so this check has to
    // come first.
    if (!c || wmPid_ == XCB_NONE) return std::nullopt;
    const auto childrenOf = [c](xcb_window_t window) {
        std::vector<xcb_window_t> children;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
            const xcb_window_t* list = xcb_query_tree_children(tree);
            // The children lie inside the reply, so they are copied before it is freed. If the
            // query fails, for instance because the window is gone, the list stays empty.
            children.assign(list, list + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return children;
    };
    const auto viewable = [c](xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped, so a mapped client
        // inside an unmapped frame is passed over. A missing reply counts as not shown, and
        // freeing null does nothing.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    };
    const auto ours = [this](xcb_window_t window) {
        // An empty optional never equals a number, so a window that names no process does not
        // match.
        return windowPid(window) == static_cast<std::uint32_t>(processId_);
    };
    // A window manager lists the windows it manages, bottom first (EWMH); they sit inside its frames.
    const auto clients = managedClients();
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (ours(*it) && viewable(*it)) return *it;
    }
    // Else (no window manager, or a window it does not manage) the root's own children, bottom first.
    auto topLevel = childrenOf(connection_->root());
    // The root can have many unmapped children; testing for viewable first spares them the
    // property request.
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        if (viewable(*it) && ours(*it)) return *it;
    }
    return std::nullopt;
}

std::optional<DisplayBounds> X11HostDesktop::windowBounds(xcb_window_t window) const {
    xcb_connection_t* c = connection_->connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) return std::nullopt;
    const double width = geometry->width, height = geometry->height;
    std::free(geometry);
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame. Translating the window's corner (0, 0) gives its place on the root instead.
    auto* place = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr);
    if (!place) return std::nullopt;
    const DisplayBounds bounds{static_cast<double>(place->dst_x), static_cast<double>(place->dst_y), width,
                               height};
    std::free(place);
    return bounds;
}

bool X11HostDesktop::hasMainWindow() { return mainWindow().has_value(); }

std::optional<std::size_t> X11HostDesktop::mainWindowScreen() {
    const auto window = mainWindow();
    const auto bounds = window ? windowBounds(*window) : std::nullopt;
    if (!bounds) return std::nullopt;
    // The screen that holds the largest part of the window, as a window's screen is.
    const auto placed = layout();
    const auto& all = placed.displays;
    const DisplayBounds placedWindow{bounds->x - placed.originX, bounds->y - placed.originY, bounds->width,
                               bounds->height};
    std::optional<std::size_t> best;
    // Starting at 0 with a strict comparison means that a window outside every display gives no
    // screen, and that the earlier display wins a tie. A window 1000 wide at x 1600, across two
    // equally tall screens each 1920 wide, has 320 columns on the first and 680 on the second, so
    // the index is 1.
    double bestArea = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double area = overlap(placedWindow, all[i].bounds);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

bool X11HostDesktop::mainWindowIsFullScreen() {
    const auto window = mainWindow();
    if (!window || wmState_ == XCB_NONE) return false;
    xcb_connection_t* c = connection_->connection();
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, *window, wmState_, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!reply) return false;
    bool full = false;
    if (reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and each atom takes four, so 12 bytes are 3 atoms.
        const int count = xcb_get_property_value_length(reply) / 4;
        full = std::find(atoms, atoms + count, wmStateFullScreen_) != atoms + count;
    }
    std::free(reply);
    return full;
}

void X11HostDesktop::toggleMainWindowFullScreen() {
    const auto window = mainWindow();
    if (!window || wmState_ == XCB_NONE) return;
    // The window manager owns the state (EWMH): a request to the root with the toggle action (2),
    // from an application (source 1).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = wmState_;
    message.data.data32[0] = 2;
    // One message can change two states; data32[2], the second, stays 0 from the initialisation,
    // so only full screen is toggled.
    message.data.data32[1] = wmStateFullScreen_;
    message.data.data32[3] = 1;
    // The window manager is the client that holds the redirect selection on the root, so these
    // masks bring the event to it.
    xcb_send_event(connection_->connection(), 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync();
}

std::vector<xcb_window_t> X11HostDesktop::managedClients() const {
    // An empty list matters to both users: mainWindow then falls back to the root's children, and
    // setMainWindowFrame configures the window directly.
    return xcb::cardinals(connection_->connection(), connection_->root(), clientStacking_, XCB_ATOM_WINDOW, 4096);
}

FrameExtents X11HostDesktop::extentsOf(xcb_window_t window) const {
    const auto v = xcb::cardinals(connection_->connection(), window, frameExtents_, XCB_ATOM_CARDINAL, 4);
    if (v.size() < 4) return {};  // no decoration (yet): the frame is the window
    // EWMH stores left, right, top, bottom in this order, and the values are assigned by position,
    // so reordering the fields of FrameExtents would silently swap sides.
    return {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), static_cast<std::int32_t>(v[2]),
            static_cast<std::int32_t>(v[3])};
}

void X11HostDesktop::setMainWindowFrame(const DisplayBounds& frame) {
    const auto window = mainWindow();
    if (!window) return;
    xcb_connection_t* c = connection_->connection();
    const auto placed = layout();
    // Frames arrive flipped as screens() hands them out; the same flip brings them back, and only
    // then does adding the origin give root coordinates.
    DisplayBounds root = flippedAboutMainDisplay(placed.displays, frame);
    root.x += placed.originX;
    root.y += placed.originY;
    // The frame is the window's outer one: the window manager's decoration and the border go inside it.
    const FrameExtents extents = extentsOf(*window);
    std::int32_t border = 0;
    if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, *window), nullptr)) {
        border = geometry->border_width;
        std::free(geometry);
    }
    const WindowPoint origin = clientOriginForFrame({root.x, root.y}, extents);
    const WindowSize inner = clientSizeForFrame({root.width, root.height}, extents, border);
    const auto clients = managedClients();
    // The atom alone does not show that this window is managed. For a window outside the client
    // list nobody would act on the message, so it is configured directly below.
    if (moveResize_ != XCB_NONE && std::find(clients.begin(), clients.end(), *window) != clients.end()) {
        // Asked of the window manager with static gravity: x and y are the client's own corner, whatever
        // gravity the window asked for.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = *window;
        message.type = moveResize_;
        message.data.data32[0] = xcb::kStaticGravity | xcb::kGivesAll | xcb::kFromApplication;
        // A negative position survives the widening: -5 travels as 0xFFFFFFFB, which reads as -5
        // again when taken as a signed 32-bit value.
        message.data.data32[1] = static_cast<std::uint32_t>(coordinate(origin.x));
        message.data.data32[2] = static_cast<std::uint32_t>(coordinate(origin.y));
        message.data.data32[3] = extent(inner.width);
        message.data.data32[4] = extent(inner.height);
        xcb_send_event(c, 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // The server takes the values in the order of the mask bits, x, y, width, height, so the
        // array must keep this order however the flags are written.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(coordinate(origin.x)),
                                        static_cast<std::uint32_t>(coordinate(origin.y)), extent(inner.width),
                                        extent(inner.height)};
        xcb_configure_window(
            c, *window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
    }
    sync();
}

void X11HostDesktop::sync() const {
    xcb_connection_t* c = connection_->connection();
    if (!c) return;
    // The focus itself is not wanted, only the reply: the server handles a client's requests in
    // order, so once it arrives the earlier ones have been processed. For a message to the window
    // manager this means that the event was passed on, not that the window has changed yet.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace lumora::platform
