#include "lumora/platform/x11/x11_window_control.h"

#include "xcb_support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace lumora::platform {
namespace {

using xcb::kFromTool;
using xcb::kGivesHeight;
using xcb::kGivesWidth;
using xcb::kGivesX;
using xcb::kGivesY;
using xcb::kStaticGravity;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::chrono::milliseconds kUnmaximizeBound{250};
// How long the window manager's answer to a move is waited for before the frame is left as it put it:
// only a window manager that hangs takes this long.
constexpr std::chrono::milliseconds kAnsweredBound{2000};
// The most by which a frame's widths, misreckoned, can put a move off in any one direction.
constexpr double kLargestExtentsMiss = 64;

// WM_SIZE_HINTS: flags, then x, y, width, height (obsolete), then the minimum and maximum sizes.
constexpr std::uint32_t kMinSizeGiven = 1u << 4;
constexpr std::uint32_t kMaxSizeGiven = 1u << 5;
constexpr std::size_t kHintsFlags = 0, kHintsMinWidth = 5, kHintsMinHeight = 6, kHintsMaxWidth = 7,
                      kHintsMaxHeight = 8;

template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

std::int32_t rounded(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

WindowFrame frameOfClient(const ClientPlacement& client, const FrameExtents& extents) {
    return {double(client.x - client.border - extents.left), double(client.y - client.border - extents.top),
            double(client.width + 2 * client.border + extents.left + extents.right),
            double(client.height + 2 * client.border + extents.top + extents.bottom)};
}

WindowPoint clientOriginForFrame(WindowPoint frameOrigin, const FrameExtents& extents) {
    return {frameOrigin.x + extents.left, frameOrigin.y + extents.top};
}

WindowSize clientSizeForFrame(WindowSize frameSize, const FrameExtents& extents, std::int32_t border) {
    return {std::max(1.0, frameSize.width - extents.left - extents.right - 2.0 * border),
            std::max(1.0, frameSize.height - extents.top - extents.bottom - 2.0 * border)};
}

std::string identifierOfWMClass(std::string_view wmClass) {
    const auto end = wmClass.find('\0');
    const std::string_view instance = wmClass.substr(0, end);
    std::string_view className;
    if (end != std::string_view::npos) {
        className = wmClass.substr(end + 1);
        className = className.substr(0, className.find('\0'));
    }
    return std::string(className.empty() ? instance : className);
}

X11WindowControl::X11WindowControl(std::shared_ptr<X11Connection> connection, std::string ownIdentifier)
    : connection_(std::move(connection)), ownIdentifier_(std::move(ownIdentifier)), ownProcess_(::getpid()) {}

xcb_connection_t* X11WindowControl::liveConnection() const {
    return connection_ && connection_->isOpen() ? connection_->connection() : nullptr;
}

xcb_atom_t X11WindowControl::atom(const char* name) {
    std::lock_guard lock(atomsMutex_);
    if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    const xcb_atom_t atom = internAtom(liveConnection(), name);
    if (atom != XCB_ATOM_NONE) atoms_.emplace(name, atom);
    return atom;
}

namespace {

// A property's 32-bit items, or its bytes; empty when it is missing or of another type.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, std::uint32_t count) {
    return xcb::cardinals(c, window, property, type, count);
}

std::string bytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    if (!c || property == XCB_ATOM_NONE) return {};
    Freed<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr)};
    if (!reply || reply->format != 8 || reply->type != type) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
}

// How deep under the root a panel of the window manager's own may lie (icewm: a frame, the task bar's
// own frame, the task bar).
constexpr int kPanelDepth = 3;

// The viewable windows under `top` down to `depth` levels, each level asked at once (one round trip for
// its trees, one for their attributes).
std::vector<xcb_window_t> viewableWindows(xcb_connection_t* c, xcb_window_t top, int depth) {
    std::vector<xcb_window_t> found;
    std::vector<xcb_window_t> level{top};
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(c, window));
        std::vector<xcb_window_t> children;
        for (const auto cookie : trees) {
            Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, cookie, nullptr)};
            if (!tree) continue;
            const xcb_window_t* list = xcb_query_tree_children(tree.reply);
            children.insert(children.end(), list, list + xcb_query_tree_children_length(tree.reply));
        }
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        attributes.reserve(children.size());
        for (const xcb_window_t window : children) attributes.push_back(xcb_get_window_attributes(c, window));
        level.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            Freed<xcb_get_window_attributes_reply_t> reply{
                xcb_get_window_attributes_reply(c, attributes[i], nullptr)};
            if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE) {
                found.push_back(children[i]);
                level.push_back(children[i]);
            }
        }
    }
    return found;
}

}  // namespace

std::optional<std::int64_t> X11WindowControl::processOf(xcb_window_t window) {
    const auto pid = cardinals(liveConnection(), window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    return static_cast<std::int64_t>(pid[0]);
}

std::optional<std::int64_t> X11WindowControl::ownerOf(xcb_window_t window) {
    if (const auto process = processOf(window)) return process;
    // The window manager marks the clients it manages with WM_STATE; its own frames have none.
    const xcb_atom_t state = atom("WM_STATE");
    if (cardinals(liveConnection(), window, state, state, 2).empty()) return std::nullopt;
    return -static_cast<std::int64_t>(window);
}

std::optional<xcb_window_t> X11WindowControl::pressedClient() {
    xcb_connection_t* c = liveConnection();
    Freed<xcb_query_pointer_reply_t> pointer{
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr)};
    if (!pointer || (pointer->mask & XCB_BUTTON_MASK_1) == 0 || pointer->child == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    // The top-level window under the pointer is the window manager's frame: its client is the window
    // within that has an owner, a level or two down. A drag asks at every step, over the same frame.
    xcb_window_t cached = XCB_WINDOW_NONE;
    {
        std::lock_guard lock(pressedMutex_);
        if (pressedFrame_ == pointer->child) cached = pressedClient_;
    }
    if (cached != XCB_WINDOW_NONE && ownerOf(cached)) return cached;  // still there
    std::vector<xcb_window_t> level{pointer->child};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            if (ownerOf(window)) {
                std::lock_guard lock(pressedMutex_);
                pressedFrame_ = pointer->child;
                pressedClient_ = window;
                return window;
            }
            Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)};
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.reply));
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<RunningApplication> X11WindowControl::frontmostApplication() {
    xcb_connection_t* c = liveConnection();
    if (!c) return std::nullopt;
    // A press activates the window it lands on, but the window manager may not have said so yet when
    // the press is handled here: while the button is held, the pressed window is the front one.
    std::optional<xcb_window_t> front = pressedClient();
    if (!front) {
        const auto active = cardinals(c, connection_->root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        if (active.empty() || active[0] == XCB_WINDOW_NONE) return std::nullopt;
        front = active[0];
    }
    const xcb_window_t client = *front;
    // The active window is a client even where the window manager marks none; a window without a
    // process is found again by its own id.
    const auto owner = ownerOf(client);
    const std::int64_t process = owner ? *owner : -static_cast<std::int64_t>(client);
    if (process == ownProcess_) return RunningApplication{ownIdentifier_, process};
    return RunningApplication{identifierOfWMClass(bytes(c, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)),
                              process};
}

std::optional<WindowHandle> X11WindowControl::frontWindow(std::int64_t processIdentifier) {
    xcb_connection_t* c = liveConnection();
    if (!c) return std::nullopt;
    // A window without a process is its own application: while it is there, it is the front one.
    if (processIdentifier < 0) {
        const auto window = static_cast<xcb_window_t>(-processIdentifier);
        if (-static_cast<std::int64_t>(window) != processIdentifier || !placement(window))
            return std::nullopt;
        return WindowHandle{window};
    }
    // The pressed or the active window is its application's front one; otherwise the topmost of its
    // clients.
    if (const auto pressed = pressedClient(); pressed && processOf(*pressed) == processIdentifier) {
        return *pressed;
    }
    const auto active = cardinals(c, connection_->root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (!active.empty() && active[0] != XCB_WINDOW_NONE && processOf(active[0]) == processIdentifier) {
        return active[0];
    }
    const auto stacking =
        cardinals(c, connection_->root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096);
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
        if (processOf(*window) == processIdentifier) return *window;
    }
    return std::nullopt;
}

std::optional<ClientPlacement> X11WindowControl::placement(xcb_window_t window) {
    xcb_connection_t* c = liveConnection();
    if (!c) return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto rootCookie = xcb_translate_coordinates(c, window, connection_->root(), 0, 0);
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, geometryCookie, nullptr)};
    Freed<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(c, rootCookie, nullptr)};
    if (!geometry || !origin) return std::nullopt;
    return ClientPlacement{origin->dst_x, origin->dst_y, geometry->width, geometry->height,
                           geometry->border_width};
}

FrameExtents X11WindowControl::extentsOf(xcb_window_t window) {
    // A window manager that draws no frame, or none yet, sets no extents: the frame is the window.
    const auto extents =
        cardinals(liveConnection(), window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    if (extents.size() < 4) return {};
    return {static_cast<std::int32_t>(extents[0]), static_cast<std::int32_t>(extents[1]),
            static_cast<std::int32_t>(extents[2]), static_cast<std::int32_t>(extents[3])};
}

std::optional<WindowSize> X11WindowControl::fixedSizeOf(xcb_window_t window) {
    const auto hints =
        cardinals(liveConnection(), window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 18);
    if (hints.size() <= kHintsMaxHeight) return std::nullopt;
    const std::uint32_t flags = hints[kHintsFlags];
    if ((flags & kMinSizeGiven) == 0 || (flags & kMaxSizeGiven) == 0 ||
        hints[kHintsMinWidth] != hints[kHintsMaxWidth] || hints[kHintsMinHeight] != hints[kHintsMaxHeight]) {
        return std::nullopt;
    }
    return WindowSize{double(hints[kHintsMinWidth]), double(hints[kHintsMinHeight])};
}

std::optional<WindowFrame> X11WindowControl::frame(WindowHandle window) {
    const auto client = placement(static_cast<xcb_window_t>(window));
    if (!client) return std::nullopt;
    return frameOfClient(*client, extentsOf(static_cast<xcb_window_t>(window)));
}

std::optional<WindowPoint> X11WindowControl::position(WindowHandle window) {
    const auto outer = frame(window);
    if (!outer) return std::nullopt;
    return WindowPoint{outer->x, outer->y};
}

std::optional<WindowSize> X11WindowControl::size(WindowHandle window) {
    const auto outer = frame(window);
    if (!outer) return std::nullopt;
    return WindowSize{outer->width, outer->height};
}

bool X11WindowControl::movable(xcb_window_t window) {
    const auto process = processOf(window);
    return placement(window).has_value() && process != ownProcess_;
}

void X11WindowControl::unmaximize(xcb_window_t window) {
    xcb_connection_t* c = liveConnection();
    const xcb_atom_t vertical = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    const auto maximized = [&] {
        const auto state = cardinals(c, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32);
        return std::any_of(state.begin(), state.end(),
                           [&](std::uint32_t entry) { return entry == vertical || entry == horizontal; });
    };
    if (!maximized()) return;
    const FrameExtents maximizedExtents = extentsOf(window);
    // A maximised window keeps the screen's size whatever is asked.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = kStateRemove;
    message.data.data32[1] = vertical;
    message.data.data32[2] = horizontal;
    message.data.data32[3] = 2;  // asked by a tool acting for the user
    xcb_send_event(c, 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // Its frame changes with the state (a maximised window has no side borders), and the move is
    // reckoned from the unmaximised frame: the window manager gets a moment, never more, to change the
    // state and then the widths (openbox names the new state before it sets the new widths).
    const auto deadline = std::chrono::steady_clock::now() + kUnmaximizeBound;
    while ((maximized() || extentsOf(window) == maximizedExtents) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void X11WindowControl::moveResize(xcb_window_t window, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                  std::int32_t width, std::int32_t height) {
    xcb_connection_t* c = liveConnection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_MOVERESIZE_WINDOW");
    // Static gravity: x and y are the client's own corner, which the extents tell apart from the frame's
    // whatever gravity the client asked for.
    message.data.data32[0] = kStaticGravity | flags | kFromTool;
    message.data.data32[1] = static_cast<std::uint32_t>(x);
    message.data.data32[2] = static_cast<std::uint32_t>(y);
    message.data.data32[3] = static_cast<std::uint32_t>(width);
    message.data.data32[4] = static_cast<std::uint32_t>(height);
    xcb_send_event(c, 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

bool X11WindowControl::setPosition(WindowHandle window, WindowPoint position) {
    const auto client = static_cast<xcb_window_t>(window);
    if (!movable(client)) return false;
    unmaximize(client);
    const WindowPoint origin = clientOriginForFrame(position, extentsOf(client));
    moveResize(client, kGivesX | kGivesY, rounded(origin.x), rounded(origin.y), 0, 0);
    return true;
}

bool X11WindowControl::setSize(WindowHandle window, WindowSize size) {
    const auto client = static_cast<xcb_window_t>(window);
    const auto current = placement(client);
    if (!current || !movable(client)) return false;
    const auto fixed = fixedSizeOf(client);
    if (!fixed) unmaximize(client);  // before the frame's widths are read: they change with it
    const WindowSize inner = clientSizeForFrame(size, extentsOf(client), current->border);
    const std::int32_t width = rounded(inner.width);
    const std::int32_t height = rounded(inner.height);
    if (fixed && (width != rounded(fixed->width) || height != rounded(fixed->height))) {
        return false;  // a dialog of one size: the window manager would keep it anyway
    }
    moveResize(client, kGivesWidth | kGivesHeight, 0, 0, width, height);
    return true;
}

std::optional<ClientRequest> correctedMove(const ClientRequest& sent, const WindowFrame& wanted,
                                          const WindowFrame& before, const WindowFrame& placed, bool fixedSize) {
    if (placed == wanted || placed == before) return std::nullopt;  // placed as asked, or not moved at all
    const double missX = wanted.x - placed.x, missY = wanted.y - placed.y;
    const double missWidth = wanted.width - placed.width, missHeight = wanted.height - placed.height;
    // Only a frame's widths misreckoned: a larger miss is the window manager's own rule (a minimum
    // size, a constraint) or a frame it did not choose for this move, which a correction would only
    // push past the frame asked for.
    const auto small = [](double miss) { return std::fabs(miss) <= kLargestExtentsMiss; };
    if (!small(missX) || !small(missY) || !small(missWidth) || !small(missHeight)) return std::nullopt;
    ClientRequest corrected = sent;
    corrected.origin.x += missX;
    corrected.origin.y += missY;
    if (!fixedSize) {
        // Never larger than the frame asked for, never empty.
        corrected.size.width = std::clamp(sent.size.width + missWidth, 1.0, std::max(1.0, wanted.width));
        corrected.size.height = std::clamp(sent.size.height + missHeight, 1.0, std::max(1.0, wanted.height));
    }
    return corrected;
}

// Something the window manager answers once it has handled every request sent before it: where it
// says it answers _NET_REQUEST_FRAME_EXTENTS, that (it sets the window's extents again); elsewhere a
// configure request of the window that asks nothing, which a window manager answers with a synthetic
// ConfigureNotify. Both go to it in the order they were sent, after the move.
class X11WindowControl::WindowManagerAnswer {
public:
    WindowManagerAnswer(X11WindowControl& control, xcb_window_t window) : control_(control), window_(window) {
        xcb_connection_t* c = control_.liveConnection();
        if (!c) return;
        const xcb_atom_t request = control_.atom("_NET_REQUEST_FRAME_EXTENTS");
        const auto supported = cardinals(c, control_.connection_->root(), control_.atom("_NET_SUPPORTED"),
                                         XCB_ATOM_ATOM, 1024);
        byExtents_ = request != XCB_ATOM_NONE &&
                     std::find(supported.begin(), supported.end(), request) != supported.end();
        extents_ = control_.atom("_NET_FRAME_EXTENTS");
        // Heard before the move is sent, so that no answer can come before it is listened for.
        const std::uint32_t events =
            byExtents_ ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &events);
        listener_ = control_.connection_->addListener([this](const xcb_generic_event_t& event) {
            const std::uint8_t type = event.response_type & 0x7F;
            bool answer = false;
            if (byExtents_ && type == XCB_PROPERTY_NOTIFY) {
                const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                answer = property.window == window_ && property.atom == extents_;
            } else if (!byExtents_ && type == XCB_CONFIGURE_NOTIFY && (event.response_type & 0x80) != 0) {
                answer = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window_;
            }
            if (!answer) return;
            std::lock_guard lock(mutex_);
            if (asked_) answered_ = true;
            answeredCondition_.notify_all();
        });
        xcb_flush(c);
    }
    ~WindowManagerAnswer() {
        if (listener_) control_.connection_->removeListener(*listener_);
        if (xcb_connection_t* c = control_.liveConnection()) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &none);
            xcb_flush(c);
        }
    }
    WindowManagerAnswer(const WindowManagerAnswer&) = delete;
    WindowManagerAnswer& operator=(const WindowManagerAnswer&) = delete;

    // Asks, and waits for the answer; false when none came within `bound`.
    bool arrived(std::chrono::milliseconds bound) {
        xcb_connection_t* c = control_.liveConnection();
        if (!c || !listener_) return false;
        {
            std::lock_guard lock(mutex_);
            asked_ = true;  // what came before this belongs to earlier work
        }
        if (byExtents_) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window_;
            message.type = control_.atom("_NET_REQUEST_FRAME_EXTENTS");
            xcb_send_event(c, 0, control_.connection_->root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        } else {
            xcb_configure_window(c, window_, 0, nullptr);
        }
        xcb_flush(c);
        std::unique_lock lock(mutex_);
        return answeredCondition_.wait_for(lock, bound, [this] { return answered_; });
    }

private:
    X11WindowControl& control_;
    xcb_window_t window_;
    bool byExtents_ = false;
    xcb_atom_t extents_ = XCB_ATOM_NONE;
    std::optional<X11Connection::ListenerId> listener_;
    std::mutex mutex_;
    std::condition_variable answeredCondition_;
    bool asked_ = false;
    bool answered_ = false;
};

bool X11WindowControl::setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
    const auto client = static_cast<xcb_window_t>(window);
    const auto current = placement(client);
    if (!current || !movable(client)) return false;
    const auto fixed = fixedSizeOf(client);
    if (!fixed) unmaximize(client);  // before the frame's widths are read: they change with it
    const FrameExtents extents = extentsOf(client);
    const auto before = frame(window);
    if (!before) return false;
    const WindowPoint origin = clientOriginForFrame(position, extents);
    const WindowSize inner = fixed ? *fixed : clientSizeForFrame(size, extents, current->border);
    const WindowFrame wanted{position.x, position.y, fixed ? before->width : size.width,
                             fixed ? before->height : size.height};
    const std::uint32_t what = kGivesX | kGivesY | (fixed ? 0 : kGivesWidth | kGivesHeight);
    // Read back: some window managers place a move by other extents than they report. Only the window
    // manager's answer to this very request is read back: under load it may still be working through
    // the drag that came before, and a frame read then is none it chose.
    WindowManagerAnswer answer(*this, client);
    moveResize(client, what, rounded(origin.x), rounded(origin.y), rounded(inner.width),
               rounded(inner.height));
    if (!answer.arrived(kAnsweredBound)) return true;  // it has not answered: nothing is corrected
    const auto placed = frame(window);
    if (!placed) return true;
    const auto corrected = correctedMove({origin, inner}, wanted, *before, *placed, fixed.has_value());
    if (corrected) {
        moveResize(client, what, rounded(corrected->origin.x), rounded(corrected->origin.y),
                   rounded(corrected->size.width), rounded(corrected->size.height));
    }
    return true;
}

void X11WindowControl::requestFrame(WindowHandle window, WindowPoint position, WindowSize size,
                                    std::shared_ptr<DispatchQueue> queue, FrameAnswer answer) {
    moves_.post([this, window, position, size, queue = queueOrMain(std::move(queue)),
                 answer = std::move(answer)]() mutable {
        const bool placed = setFrame(window, position, size);
        queue->post([answer = std::move(answer), placed] { answer(placed); });
    });
}

WindowFrame workAreaOfScreen(const WindowFrame& screen, const std::optional<WindowFrame>& workArea,
                             const std::vector<DockStrut>& struts, double rootWidth, double rootHeight) {
    double left = screen.x, top = screen.y, right = screen.x + screen.width,
           bottom = screen.y + screen.height;
    // The window manager's one rectangle spans every monitor and is cut by every dock on any of them:
    // it stands only where no dock names its struts.
    if (workArea && struts.empty()) {
        left = std::max(left, workArea->x);
        top = std::max(top, workArea->y);
        right = std::min(right, workArea->x + workArea->width);
        bottom = std::min(bottom, workArea->y + workArea->height);
    }
    const auto overlaps = [&](double x0, double x1, double y0, double y1) {
        return x0 < screen.x + screen.width && x1 > screen.x && y0 < screen.y + screen.height &&
               y1 > screen.y;
    };
    for (const auto& dock : struts) {
        // A strut belongs to the monitor its dock lies on.
        if (dock.dock && !overlaps(dock.dock->x, dock.dock->x + dock.dock->width, dock.dock->y,
                                   dock.dock->y + dock.dock->height)) {
            continue;
        }
        // Whether the strut's band overlaps this screen: across the band and along its edge.
        const WindowStrut& s = dock.strut;
        const double l = s[0], r = s[1], t = s[2], b = s[3];
        if (l > 0 && overlaps(0, l, s[4], s[5] + 1.0)) left = std::max(left, l);
        if (r > 0 && overlaps(rootWidth - r, rootWidth, s[6], s[7] + 1.0))
            right = std::min(right, rootWidth - r);
        if (t > 0 && overlaps(s[8], s[9] + 1.0, 0, t)) top = std::max(top, t);
        if (b > 0 && overlaps(s[10], s[11] + 1.0, rootHeight - b, rootHeight)) {
            bottom = std::min(bottom, rootHeight - b);
        }
    }
    if (right <= left || bottom <= top) return screen;  // nothing sensible left: the whole screen
    return {left, top, right - left, bottom - top};
}

std::vector<ScreenGeometry> X11WindowControl::withWorkAreas(std::vector<ScreenGeometry> screens) {
    xcb_connection_t* c = liveConnection();
    if (!c) return screens;
    const xcb_window_t root = connection_->root();
    std::optional<WindowFrame> workArea;
    const auto desktop = cardinals(c, root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    const std::uint32_t index = desktop.empty() ? 0 : desktop.front();
    const auto areas = cardinals(c, root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4 * (index + 1));
    if (areas.size() >= 4 * (index + 1)) {
        const std::uint32_t* a = &areas[4 * index];
        workArea = WindowFrame{double(a[0]), double(a[1]), double(a[2]), double(a[3])};
    }
    // The docks the window manager lists, and the mapped windows that it does not: a window manager's
    // own panel (icewm's task bar, inside frames of its own) reserves its band without being a client.
    std::vector<xcb_window_t> candidates;
    for (const std::uint32_t client : cardinals(c, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024)) {
        candidates.push_back(client);
    }
    for (const xcb_window_t window : viewableWindows(c, root, kPanelDepth)) {
        if (std::find(candidates.begin(), candidates.end(), window) == candidates.end()) {
            candidates.push_back(window);
        }
    }
    // Each property asked of every candidate at once: one round trip for all of them.
    const xcb_atom_t partialAtom = atom("_NET_WM_STRUT_PARTIAL"), plainAtom = atom("_NET_WM_STRUT");
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(candidates.size());
    for (const xcb_window_t window : candidates) {
        cookies.push_back({xcb_get_property(c, 0, window, partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                           xcb_get_property(c, 0, window, plainAtom, XCB_ATOM_CARDINAL, 0, 4)});
    }
    const auto items = [c](xcb_get_property_cookie_t cookie) {
        std::vector<std::uint32_t> values;
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
            values.assign(data, data + xcb_get_property_value_length(reply.reply) / 4);
        }
        return values;
    };
    std::vector<DockStrut> struts;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto partial = items(cookies[i].first);
        const auto plain = items(cookies[i].second);
        DockStrut dock{};
        if (partial.size() == 12) {
            std::copy(partial.begin(), partial.end(), dock.strut.begin());
        } else if (plain.size() == 4) {
            // The older form spans its whole edge; like the partial one, it counts only on the monitors
            // its window lies on (workAreaOfScreen), as the window managers take it.
            dock.strut = {plain[0], plain[1], plain[2], plain[3], 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
        } else {
            continue;
        }
        dock.dock = frame(candidates[i]);
        struts.push_back(dock);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (auto& s : screens) {
        const WindowFrame area = workAreaOfScreen({s.x, s.y, s.width, s.height}, workArea, struts,
                                                  screen->width_in_pixels, screen->height_in_pixels);
        s.workX = area.x;
        s.workY = area.y;
        s.workWidth = area.width;
        s.workHeight = area.height;
    }
    return screens;
}

bool X11WindowControl::compositesWindows() {
    xcb_connection_t* c = liveConnection();
    if (!c) return true;  // nothing can be told: as by default
    // The selection is named after the screen's number, the place of our root among the server's.
    int number = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem > 0; xcb_screen_next(&roots)) {
        if (roots.data->root == connection_->root()) break;
        ++number;
    }
    const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S" + std::to_string(number));
    if (selection == XCB_ATOM_NONE) return false;
    Freed<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)};
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace lumora::platform
