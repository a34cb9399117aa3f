#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/x11/x11_connection.h"
#include "lumora/platform/media_key_tap.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/posted_handler.h"

namespace lumora::platform {

// The key table's code of an X keysym (letters, digits, punctuation, arrows, F1 to F12, the named
// keys and the four modifiers: Alt and Meta are Option, Super is Command); codes above the table
// (0x1000 + the X key code) for the keys it lacks, so they never take part in a shortcut.
std::int64_t keyTableCodeOfKeysym(std::uint32_t keysym, std::uint8_t xKeyCode);
// The modifier flag (key_flags) a keysym holds, or 0.
std::uint64_t modifierFlagOfKeysym(std::uint32_t keysym);

// Every key of the session through XInput 2 raw key events on the root window: listen-only, so no
// program loses a key, whichever window has the focus. Modifiers are followed from the raw events
// themselves. Started and stopped on the main queue; the events reach the handler there.
class X11KeyEventSource final : public KeyEventSource {
public:
    X11KeyEventSource(std::shared_ptr<X11Connection> connection, std::shared_ptr<DispatchQueue> queue);
    ~X11KeyEventSource() override;

    // False when the server has no XInput 2.2.
    bool start(std::uint64_t eventMask, Handler handler) override;
    void stop() override;
    bool isRunning() const override;

private:
    void onEvent(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> connection_;
    X11Connection::ListenerId listener_ = 0;
    PostedHandler<KeyEvent> handler_;
    mutable std::mutex mutex_;  // the reader thread reads what start() writes
    bool running_ = false;
    std::uint64_t mask_ = 0;
    std::map<std::uint8_t, std::uint32_t> keysyms_;
    std::map<std::uint8_t, std::uint64_t> heldModifiers_;  // X key code -> flag
};

// The brightness keys of this machine (XF86MonBrightnessUp/Down) taken with a key grab on the root
// window while a tap is enabled, and let go while it is not. The pointer's place, asked inside a tap's
// callback, is where it was when the key went down (the key event carries it), elsewhere where the
// server has it now.
// A grab takes the key from every other program, so a tap that passes an event on cannot give it
// back: it is taken only while the switch that wants it is on. Keys another client holds are asked
// for again every kGrabRetry while the switch is on, and kept once they come. Main queue only; the
// taps' callbacks run there.
class X11MediaKeyTapService final : public MediaKeyTapService {
public:
    X11MediaKeyTapService(std::shared_ptr<X11Connection> connection, std::shared_ptr<DispatchQueue> queue);
    ~X11MediaKeyTapService() override;

    std::shared_ptr<EventTapPort> createTap(std::uint64_t mask, Callback callback) override;
    void removeTap(const std::shared_ptr<EventTapPort>& tap) override;
    bool isProcessTrusted() const override { return true; }
    std::optional<ScreenPoint> mouseLocation() const override;
    bool keysTakenElsewhere() override;

    // How often keys held by another client are asked for again while an enabled tap wants them.
    static constexpr std::chrono::milliseconds kGrabRetry{1000};

private:
    class Port;
    bool grabWanted() const;
    void updateGrab();
    void retryGrabLater();
    bool grab(bool on);
    void onEvent(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    X11Connection::ListenerId listener_ = 0;
    std::vector<std::shared_ptr<Port>> taps_;
    std::mutex codesMutex_;
    std::map<std::uint8_t, int> keyCodes_;  // grabbed X key code -> media key code
    bool grabbed_ = false;
    bool takenElsewhere_ = false;
    std::optional<ScreenPoint> eventPlace_;  // the key event's place while its callbacks run
    bool retryPending_ = false;
    std::shared_ptr<bool> alive_;
};

// Left-button presses, drags and releases anywhere on the screen, each with the place where it
// happened: the server's RECORD extension hands over the core pointer events of every client, with
// their root coordinates, in the order the server saw them, on a connection of the source's own. A
// server without RECORD gives XInput 2 raw button and motion events on the root window instead (and a
// 16 ms look while the button is held), whose place is asked of the server when the event is read.
// Events bound for this application's own windows are not reported, as global monitors never see
// them: `ownWindowAt` tells, on the main queue, whether the press was on one (a drag and its release
// belong to their press). Monitors are added and removed on the main queue; handlers run there.
class X11PointerEventSource final : public PointerEventSource {
public:
    using OwnWindowTest = std::function<bool(double x, double y)>;

    X11PointerEventSource(std::shared_ptr<X11Connection> connection, std::shared_ptr<DispatchQueue> queue,
                          OwnWindowTest ownWindowAt);
    ~X11PointerEventSource() override;

    std::optional<Token> addGlobalMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Token token) override;

private:
    class Recording;

    void onEvent(const xcb_generic_event_t& event);
    // A core pointer event the recording saw, on the recording's thread.
    void onRecordedEvent(std::uint8_t type, std::uint8_t button, std::int16_t x, std::int16_t y);
    bool startListening();
    void stopListening();
    // False when the button was already in that state.
    bool onButton(bool pressed, std::optional<X11Connection::PointerState> place);
    // Reader thread, under readerMutex_.
    void postDragIfMoved();
    void post(PointerEventType type, std::optional<X11Connection::PointerState> place = std::nullopt);
    void deliver(PointerEvent event);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    OwnWindowTest ownWindowAt_;
    X11Connection::ListenerId listener_ = 0;
    std::atomic<X11Connection::ListenerId> dragTimer_{0};  // the 16 ms look of the latest press
    struct Monitor {
        std::uint64_t mask;
        Handler handler;
    };
    std::map<Token, Monitor> monitors_;  // main queue
    Token nextToken_ = 1;
    bool dragIsOwn_ = false;            // main queue
    std::recursive_mutex readerMutex_;  // the reader's events and its drag timer
    bool buttonHeld_ = false;
    std::uint64_t presses_ = 0;
    std::int16_t lastX_ = 0;
    std::int16_t lastY_ = 0;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Recording> recording_;  // main queue; none while raw events stand in for it
    std::atomic<bool> recorded_{false};     // whether the recording runs, for the raw events' reader
};

}  // namespace lumora::platform
