#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lumora/platform/desktop_session.h"

namespace lumora::platform {

// One XCB connection to the session's X server with one reader thread that hands every event to the
// listeners registered for it. The desktop services of an X11 session (keys, pointer, windows,
// screens) share it rather than each opening their own. Requests may be sent from any thread (XCB is
// thread-safe); listeners run on the reader thread and must only post from there.
// The atom of `name` on the server of `connection`; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

class X11Connection {
public:
    // Called on the reader thread with each event; the event is freed after the call.
    using Listener = std::function<void(const xcb_generic_event_t& event)>;
    using ListenerId = std::uint64_t;

    // Connects to `display` (DISPLAY when empty) and starts the reader; null when no server answers.
    static std::shared_ptr<X11Connection> open(const std::string& display = {});
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // The display this connection was opened on (DISPLAY's value when none was named), for a service
    // that needs a connection of its own to the same server.
    const std::string& displayName() const { return displayName_; }
    // The XInput extension's major opcode when the server speaks XInput 2.2 or later; its events arrive
    // as generic events (XCB_GE_GENERIC) carrying this opcode.
    std::optional<std::uint8_t> xinputOpcode() const { return xinputOpcode_; }

    ListenerId addListener(Listener listener);
    // Calls `tick` on the reader thread every `interval` until it returns false.
    ListenerId addTimer(std::chrono::milliseconds interval, std::function<bool()> tick);
    // After it returns, the listener (or timer) is not running and is not called again.
    void removeListener(ListenerId id);

    // Ends the reader thread (joined) and the connection; listeners are called no more. Requests after
    // it fail quietly. Every owner of a reader calls it before the program ends.
    void close();
    bool isOpen() const { return open_.load(); }

    // Turns XInput 2 event types (XCB_INPUT_XI_EVENT_MASK_* bits) on the root window on or off for one
    // user of the connection; a type stays selected while any user wants it. False without XInput 2.
    bool selectRootXInputEvents(std::uint32_t mask, bool on);

    // The keysym of column 0 for every key code of the keyboard, read now from the server.
    std::map<std::uint8_t, std::uint32_t> keyboardMap() const;
    // The key codes that produce `keysym` (column 0 or 1).
    std::vector<std::uint8_t> keyCodesOf(std::uint32_t keysym) const;
    // Where the pointer is on the root window, and whether button 1 is held; nothing when the server
    // does not answer.
    struct PointerState {
        std::int16_t x = 0;
        std::int16_t y = 0;
        bool button1 = false;
    };
    std::optional<PointerState> queryPointer() const;

private:
    X11Connection(xcb_connection_t* connection, std::string displayName, xcb_window_t root, int wakeFd,
                  int timerWakeFd);
    void read();
    // Runs the timers that are due; the wait until the next one, or -1 without any.
    int runDueTimers();
    void dispatch(const xcb_generic_event_t& event);

    xcb_connection_t* connection_;
    std::string displayName_;
    xcb_window_t root_;
    std::optional<std::uint8_t> xinputOpcode_;
    int wakeFd_;       // an eventfd that ends the reader
    int timerWakeFd_;  // an eventfd that makes the reader look at its timers anew
    std::atomic<bool> open_{true};
    std::recursive_mutex listenersMutex_;  // held while a listener runs, so removal waits for it
    std::map<ListenerId, Listener> listeners_;
    struct Timer {
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
        std::function<bool()> tick;
    };
    std::map<ListenerId, Timer> timers_;
    ListenerId nextListener_ = 1;
    std::mutex selectionMutex_;
    std::map<int, int> selectionCounts_;  // XInput event type -> users that want it
    std::mutex closeMutex_;
    std::thread reader_;
};

// Whether a window manager runs on the connection's screen: EWMH's _NET_SUPPORTING_WM_CHECK on the root
// names a window that names itself. Asked once, when the desktop's services are chosen.
bool x11WindowManagerAnswers(const X11Connection& connection);

}  // namespace lumora::platform
