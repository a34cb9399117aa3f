/*
 * Keeps one XCB connection served by a reader thread that hands server events to listeners and
 * runs interval timers, while callers send their own requests over the same connection. open()
 * connects and makes two eventfds, the constructor settles XInput support and starts the thread,
 * and read() then alternates between draining events, running due timers and sleeping in poll().
 * The listener and timer tables share one mutex, held while callbacks run. close() stops the
 * thread before it releases anything the thread uses; after it, the queries that test for a null
 * connection return nothing.
 */
#include "lumora/platform/x11/x11_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "xcb_support.h"

namespace lumora::platform {

// The name goes out with its length, so it needs no terminating NUL. The 0 for only_if_exists
// makes the server create an unknown atom, so XCB_ATOM_NONE here means no connection or no reply,
// not an unused name.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    if (connection == nullptr) return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::shared_ptr<X11Connection> X11Connection::open(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // still has to be given to xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_screen_t* screen = xcb::screenOf(connection, screenNumber);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int timerWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Until the X11Connection is constructed nothing owns these resources, so a failure releases
    // whichever of them were obtained.
    if (!screen || wakeFd < 0 || timerWakeFd < 0) {
        if (wakeFd >= 0) ::close(wakeFd);
        if (timerWakeFd >= 0) ::close(timerWakeFd);
        xcb_disconnect(connection);
        return nullptr;
    }
    std::string displayName = display;
    if (displayName.empty()) {
        const char* fromEnvironment = std::getenv("DISPLAY");
        displayName = fromEnvironment ? fromEnvironment : "";
    }
    return std::shared_ptr<X11Connection>(
        new X11Connection(connection, std::move(displayName), screen->root, wakeFd, timerWakeFd));
}

X11Connection::X11Connection(xcb_connection_t* connection, std::string displayName, xcb_window_t root,
                             int wakeFd, int timerWakeFd)
    : connection_(connection),
      displayName_(std::move(displayName)),
      root_(root),
      wakeFd_(wakeFd),
      timerWakeFd_(timerWakeFd) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_input_id);
    if (extension && extension->present) {
        // Raw events on the root window reach every client that selects them from XInput 2.1 on; 2.2
        // is what servers of the last decade speak.
        auto cookie = xcb_input_xi_query_version(connection_, 2, 2);
        if (auto* version = xcb_input_xi_query_version_reply(connection_, cookie, nullptr)) {
            // A server that answers 2.1 leaves xinputOpcode_ unset, and selectRootXInputEvents
            // then returns false without sending a request.
            if (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2)) {
                xinputOpcode_ = extension->major_opcode;
            }
            std::free(version);
        }
    }
    // Started last, since read() uses the connection and both eventfds as soon as it runs.
    reader_ = std::thread([this] { read(); });
}

X11Connection::~X11Connection() { close(); }

// May be called repeatedly: after the first call the thread is no longer joinable and the rest is
// skipped, which is how the destructor can follow an explicit close. It joins the reader, so it
// must not be called from a listener or a tick.
void X11Connection::close() {
    std::lock_guard closing(closeMutex_);
    if (!reader_.joinable()) {
        return;
    }
    open_.store(false);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    // Joined before listenersMutex_ is taken: the reader may need that mutex to finish a dispatch,
    // and holding it here would leave both waiting.
    reader_.join();
    {
        std::lock_guard lock(listenersMutex_);
        listeners_.clear();
        timers_.clear();
    }
    ::close(wakeFd_);
    ::close(timerWakeFd_);
    // Requests come from the owner's thread, which is the one closing: none is in flight now.
    xcb_disconnect(connection_);
    connection_ = nullptr;
}

X11Connection::ListenerId X11Connection::addListener(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    // Listeners and timers draw from one counter, so an id is in at most one of the two maps and
    // removeListener can erase it from both.
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

X11Connection::ListenerId X11Connection::addTimer(std::chrono::milliseconds interval,
                                                  std::function<bool()> tick) {
    ListenerId id = 0;
    {
        std::lock_guard lock(listenersMutex_);
        id = nextListener_++;
        timers_.emplace(id, Timer{interval, std::chrono::steady_clock::now() + interval, std::move(tick)});
    }
    // The reader may be waiting without a time-out: it looks at the timers anew.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(timerWakeFd_, &one, sizeof one);
    return id;
}

// Called from another thread, it waits for a running round of callbacks to end; once it returns,
// that callback is neither running nor called again.
void X11Connection::removeListener(ListenerId id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
    timers_.erase(id);
}

// Returns the time-out for poll() in milliseconds: -1 with no timers, otherwise the shortest wait.
// Timers of 100 and 16 ms that were both just rescheduled give 16; one already overdue gives 0.
int X11Connection::runDueTimers() {
    std::lock_guard lock(listenersMutex_);
    const auto now = std::chrono::steady_clock::now();
    std::vector<ListenerId> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) due.push_back(id);
    }
    // The due ids were collected first because a tick may add or remove timers, which must not
    // happen under an iteration of the map.
    for (const ListenerId id : due) {
        const auto found = timers_.find(id);
        if (found == timers_.end()) continue;  // a tick removed it
        // A copy, so that a tick removing its own timer does not destroy the function while it
        // runs.
        const auto tick = found->second.tick;
        if (tick()) {
            // Looked up again, as the tick may have removed its timer. The next due time counts
            // from this round, so missed intervals are not made up: a 10 ms timer run 35 ms late
            // ticks once.
            if (auto again = timers_.find(id); again != timers_.end())
                again->second.due = now + again->second.interval;
        } else {
            timers_.erase(id);
        }
    }
    int timeout = -1;
    for (const auto& [id, timer] : timers_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count();
        const int wait = static_cast<int>(std::max<long long>(0, left));
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    return timeout;
}

// The event is only lent: read() frees it after this returns, so a listener must copy what it
// wants to keep.
void X11Connection::dispatch(const xcb_generic_event_t& event) {
    std::lock_guard lock(listenersMutex_);
    // A copy: a listener may remove itself.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        listener(event);
    }
}

void X11Connection::read() {
    pollfd fds[3] = {
        {xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}, {timerWakeFd_, POLLIN, 0}};
    while (open_.load()) {
        // Events already read from the socket by a request's reply wait first.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            dispatch(*event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            return;  // the server went away: nothing more will arrive
        }
        const int timeout = runDueTimers();
        // Cleared because an interrupted poll() does not fill them in, and the tests below must
        // not see an earlier round's results.
        fds[0].revents = fds[1].revents = fds[2].revents = 0;
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        // An eventfd stays readable until read, so without this poll() would return at once every
        // time. One read resets the counter however many timers were added.
        if (fds[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto taken = ::read(timerWakeFd_, &count, sizeof count);
        }
    }
}

// Counts users per event type. If one user turns on types 1 and 2 and another type 2, the counts
// are 1 and 2; when the first turns its mask off, type 2 stays selected.
bool X11Connection::selectRootXInputEvents(std::uint32_t mask, bool on) {
    if (!xinputOpcode_ || !connection_) {
        return false;
    }
    std::lock_guard lock(selectionMutex_);
    std::uint32_t selected = 0;
    for (int type = 0; type < 32; ++type) {
        const std::uint32_t bit = std::uint32_t{1} << type;
        int& count = selectionCounts_[type];
        if (mask & bit) count = on ? count + 1 : std::max(0, count - 1);
        if (count > 0) selected |= bit;
    }
    // The selection replaces this client's earlier one for the root, so it always carries every
    // user's types.
    struct {
        // The request takes the mask words from directly behind the head, whose length of 1
        // announces the single word in bits.
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, selected};
    xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(connection_, root_, 1, &selection.head);
    // Waits for the server's verdict, so a refusal is reported here instead of reaching the
    // listeners as an error event.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

namespace {

// Every key code of the keyboard with its first two keysyms (unshifted, shifted), read from the server.
std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 2>>> keyboardRows(
    xcb_connection_t* connection) {
    std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 2>>> rows;
    if (!connection) return rows;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count));
    auto* reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
    if (!reply) return rows;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    // The reply is a flat table with perCode entries per key code: with a lowest code of 8 and 7
    // entries each, code 10 starts at index 14. A keyboard with one entry per code gets 0 as its
    // shifted keysym.
    for (int i = 0; i < count && perCode > 0; ++i) {
        rows.push_back({static_cast<std::uint8_t>(setup->min_keycode + i),
                        {keysyms[i * perCode], perCode > 1 ? keysyms[i * perCode + 1] : 0u}});
    }
    std::free(reply);
    return rows;
}

}  // namespace

std::map<std::uint8_t, std::uint32_t> X11Connection::keyboardMap() const {
    std::map<std::uint8_t, std::uint32_t> map;
    for (const auto& [code, keysyms] : keyboardRows(connection_)) {
        map[code] = keysyms[0];
    }
    return map;
}

std::vector<std::uint8_t> X11Connection::keyCodesOf(std::uint32_t keysym) const {
    std::vector<std::uint8_t> codes;
    for (const auto& [code, keysyms] : keyboardRows(connection_)) {
        // Keysym 0 marks an empty slot, so asking for it finds nothing instead of every key with a
        // free position.
        if (keysym != 0 && (keysyms[0] == keysym || keysyms[1] == keysym)) codes.push_back(code);
    }
    return codes;
}

std::optional<X11Connection::PointerState> X11Connection::queryPointer() const {
    if (!connection_) return std::nullopt;
    auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (!reply) return std::nullopt;
    PointerState state{reply->root_x, reply->root_y, (reply->mask & XCB_BUTTON_MASK_1) != 0};
    std::free(reply);
    return state;
}

namespace {

// The WINDOW that property `atom` of `window` holds; nothing when it holds none.
std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
    const auto reply = xcb::owned(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A missing property comes back with type None and one of another type without its value, so
    // both type and length are checked before the four bytes are read.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

// The root's property must name a window whose own property names that same window. If the root
// says 0x400001, window 0x400001 must hold 0x400001 too; a destroyed window gives no reply and the
// answer is false.
bool x11WindowManagerAnswers(const X11Connection& connection) {
    xcb_connection_t* c = connection.connection();
    if (!c) return false;
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const auto window = windowProperty(c, connection.root(), check);
    // A window manager that ended leaves the root's property naming a window that is gone.
    return window && windowProperty(c, *window, check) == window;
}

}  // namespace lumora::platform
