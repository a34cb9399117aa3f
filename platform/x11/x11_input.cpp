#include "lumora/platform/x11/x11_input.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <sys/socket.h>
#include <xcb/record.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "xcb_support.h"

namespace lumora::platform {
namespace {

constexpr std::chrono::milliseconds kDragPollInterval{16};

struct KeysymCode {
    std::uint32_t keysym;
    std::int64_t code;
};

// The key table's codes of the keys that have one; letters are looked up in lower case.
constexpr KeysymCode kKeysymCodes[] = {
    {XK_a, 0},       {XK_s, 1},          {XK_d, 2},
    {XK_f, 3},       {XK_h, 4},          {XK_g, 5},
    {XK_z, 6},       {XK_x, 7},          {XK_c, 8},
    {XK_v, 9},       {XK_b, 11},         {XK_q, 12},
    {XK_w, 13},      {XK_e, 14},         {XK_r, 15},
    {XK_y, 16},      {XK_t, 17},         {XK_1, 18},
    {XK_2, 19},      {XK_3, 20},         {XK_4, 21},
    {XK_6, 22},      {XK_5, 23},         {XK_equal, 24},
    {XK_9, 25},      {XK_7, 26},         {XK_minus, 27},
    {XK_8, 28},      {XK_0, 29},         {XK_bracketright, 30},
    {XK_o, 31},      {XK_u, 32},         {XK_bracketleft, 33},
    {XK_i, 34},      {XK_p, 35},         {XK_Return, 36},
    {XK_l, 37},      {XK_j, 38},         {XK_apostrophe, 39},
    {XK_k, 40},      {XK_semicolon, 41}, {XK_backslash, 42},
    {XK_comma, 43},  {XK_slash, 44},     {XK_n, 45},
    {XK_m, 46},      {XK_period, 47},    {XK_Tab, 48},
    {XK_space, 49},  {XK_grave, 50},     {XK_BackSpace, 51},
    {XK_Escape, 53}, {XK_Caps_Lock, 57}, {XK_F5, 96},
    {XK_F6, 97},     {XK_F7, 98},        {XK_F3, 99},
    {XK_F8, 100},    {XK_F9, 101},       {XK_F11, 103},
    {XK_F10, 109},   {XK_F12, 111},      {XK_F4, 118},
    {XK_F2, 120},    {XK_F1, 122},       {XK_Left, 123},
    {XK_Right, 124}, {XK_Down, 125},     {XK_Up, 126},
};

struct ModifierKeysym {
    std::uint32_t keysym;
    std::uint64_t flag;
    std::int64_t code;  // the key table's code of the modifier key
};
constexpr std::array<ModifierKeysym, 10> kModifiers{{
    {XK_Shift_L, key_flags::shift, 56},
    {XK_Shift_R, key_flags::shift, 56},
    {XK_Control_L, key_flags::control, 59},
    {XK_Control_R, key_flags::control, 59},
    {XK_Alt_L, key_flags::option, 58},
    {XK_Alt_R, key_flags::option, 58},
    {XK_Meta_L, key_flags::option, 58},
    {XK_Meta_R, key_flags::option, 58},
    {XK_Super_L, key_flags::command, 55},
    {XK_Super_R, key_flags::command, 55},
}};

constexpr std::int64_t kBeyondTable = 0x1000;

const ModifierKeysym* modifierOf(std::uint32_t keysym) {
    for (const auto& modifier : kModifiers) {
        if (modifier.keysym == keysym) return &modifier;
    }
    return nullptr;
}

// A generic event of the XInput extension, or null.
const xcb_ge_generic_event_t* xinputEvent(const xcb_generic_event_t& event, const X11Connection& connection) {
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) return nullptr;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (!connection.xinputOpcode() || generic.extension != *connection.xinputOpcode()) return nullptr;
    return &generic;
}

constexpr std::uint32_t kRawKeyMask =
    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
constexpr std::uint32_t kRawPointerMask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                          XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                                          XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;

}  // namespace

std::int64_t keyTableCodeOfKeysym(std::uint32_t keysym, std::uint8_t xKeyCode) {
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& entry : kKeysymCodes) {
        if (entry.keysym == keysym) return entry.code;
    }
    if (const auto* modifier = modifierOf(keysym)) return modifier->code;
    return kBeyondTable + xKeyCode;
}

std::uint64_t modifierFlagOfKeysym(std::uint32_t keysym) {
    const auto* modifier = modifierOf(keysym);
    return modifier ? modifier->flag : 0;
}

// --- keys ---

X11KeyEventSource::X11KeyEventSource(std::shared_ptr<X11Connection> connection,
                                     std::shared_ptr<DispatchQueue> queue)
    : connection_(std::move(connection)), handler_(std::move(queue)) {
    listener_ = connection_->addListener([this](const xcb_generic_event_t& event) { onEvent(event); });
}

X11KeyEventSource::~X11KeyEventSource() {
    stop();
    connection_->removeListener(listener_);
}

bool X11KeyEventSource::start(std::uint64_t eventMask, Handler handler) {
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            mask_ = eventMask;
            handler_.set(std::move(handler));
            return true;
        }
    }
    auto keysyms = connection_->keyboardMap();
    if (!connection_->selectRootXInputEvents(kRawKeyMask, true)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    keysyms_ = std::move(keysyms);
    running_ = true;
    mask_ = eventMask;
    handler_.set(std::move(handler));
    return true;
}

void X11KeyEventSource::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
        handler_.clear();
    }
    connection_->selectRootXInputEvents(kRawKeyMask, false);
}

bool X11KeyEventSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void X11KeyEventSource::onEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
        auto keysyms = connection_->keyboardMap();  // a layout switch or a tool that binds a spare key
        std::lock_guard lock(mutex_);
        keysyms_ = std::move(keysyms);
        return;
    }
    const auto* generic = xinputEvent(event, *connection_);
    if (!generic || (generic->event_type != XCB_INPUT_RAW_KEY_PRESS &&
                     generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)) {
        return;
    }
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    const bool pressed = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
    const auto xKeyCode = static_cast<std::uint8_t>(raw.detail);
    std::lock_guard lock(mutex_);
    if (!running_) return;
    const auto found = keysyms_.find(xKeyCode);
    const std::uint32_t keysym = found == keysyms_.end() ? 0 : found->second;
    KeyEvent key;
    key.keyCode = keyTableCodeOfKeysym(keysym, xKeyCode);
    if (const std::uint64_t flag = modifierFlagOfKeysym(keysym)) {
        if (pressed) {
            heldModifiers_[xKeyCode] = flag;
        } else {
            heldModifiers_.erase(xKeyCode);
        }
        key.type = KeyEventType::flagsChanged;
    } else {
        key.type = pressed ? KeyEventType::keyDown : KeyEventType::keyUp;
    }
    for (const auto& [code, flag] : heldModifiers_) key.flags |= flag;
    if ((mask_ & keyEventMaskBit(key.type)) != 0) {
        handler_.post(key);
    }
}

// --- brightness keys ---

class X11MediaKeyTapService::Port final : public EventTapPort {
public:
    Port(X11MediaKeyTapService* service, std::weak_ptr<bool> alive, std::uint64_t eventMask, Callback handler)
        : service_(service), alive_(std::move(alive)), mask(eventMask), callback(std::move(handler)) {}

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (!alive_.expired()) service_->updateGrab();
    }
    bool isEnabled() const override { return enabled_; }

    X11MediaKeyTapService* service_;
    std::weak_ptr<bool> alive_;
    std::uint64_t mask;
    Callback callback;
    bool enabled_ = true;
    bool removed = false;
};

X11MediaKeyTapService::X11MediaKeyTapService(std::shared_ptr<X11Connection> connection,
                                             std::shared_ptr<DispatchQueue> queue)
    : connection_(std::move(connection)), queue_(std::move(queue)), alive_(std::make_shared<bool>(true)) {
    listener_ = connection_->addListener([this](const xcb_generic_event_t& event) { onEvent(event); });
}

X11MediaKeyTapService::~X11MediaKeyTapService() {
    connection_->removeListener(listener_);
    grab(false);
}

std::shared_ptr<EventTapPort> X11MediaKeyTapService::createTap(std::uint64_t mask, Callback callback) {
    auto port = std::make_shared<Port>(this, alive_, mask, std::move(callback));
    taps_.push_back(port);
    updateGrab();
    return port;
}

void X11MediaKeyTapService::removeTap(const std::shared_ptr<EventTapPort>& tap) {
    std::erase_if(taps_, [&tap](const auto& port) {
        if (port != tap) return false;
        port->removed = true;
        return true;
    });
    updateGrab();
}

std::optional<ScreenPoint> X11MediaKeyTapService::mouseLocation() const {
    if (eventPlace_) return eventPlace_;
    const auto pointer = connection_->queryPointer();
    if (!pointer) return std::nullopt;
    return ScreenPoint{static_cast<double>(pointer->x), static_cast<double>(pointer->y)};
}

bool X11MediaKeyTapService::keysTakenElsewhere() {
    if (grabbed_) return false;
    if (grabWanted()) {
        // An enabled tap wants the keys: a grab that works now is kept.
        grab(true);
    } else if (grab(true)) {
        // Tried now, and let go at once: no tap wants the keys, so none may keep them.
        grab(false);
    }
    return takenElsewhere_;
}

bool X11MediaKeyTapService::grabWanted() const {
    return std::any_of(taps_.begin(), taps_.end(), [](const auto& port) {
        return port->isEnabled() && (port->mask & media_keys::kSystemDefinedMask) != 0;
    });
}

void X11MediaKeyTapService::updateGrab() {
    const bool wanted = grabWanted();
    if (wanted != grabbed_) grab(wanted);
    if (wanted && !grabbed_ && takenElsewhere_) retryGrabLater();
}

void X11MediaKeyTapService::retryGrabLater() {
    // The server says nothing when another client lets a key go: asked again until the keys are ours.
    if (retryPending_) return;
    retryPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    queueOrMain(queue_)->postAfter(kGrabRetry, [this, alive] {
        if (alive.expired()) return;
        retryPending_ = false;
        if (grabWanted() && !grabbed_) {
            grab(true);
            if (!grabbed_ && takenElsewhere_) retryGrabLater();
        }
    });
}

bool X11MediaKeyTapService::grab(bool on) {
    xcb_connection_t* connection = connection_->connection();
    if (!connection) return false;
    std::lock_guard lock(codesMutex_);
    // Let go once the server has it: a flush alone leaves the ungrab in our queue, and another program
    // that grabs the key next, on its own connection, may be served first and refused.
    const auto letGo = [&] {
        for (const auto& [code, mediaKey] : keyCodes_) {
            xcb_ungrab_key(connection, code, connection_->root(), XCB_MOD_MASK_ANY);
        }
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        keyCodes_.clear();
    };
    if (!on) {
        letGo();
        grabbed_ = false;
        return true;
    }
    std::map<std::uint8_t, int> codes;
    for (const auto code : connection_->keyCodesOf(XF86XK_MonBrightnessUp))
        codes[code] = media_keys::kBrightnessUp;
    for (const auto code : connection_->keyCodesOf(XF86XK_MonBrightnessDown)) {
        codes[code] = media_keys::kBrightnessDown;
    }
    bool refused = false;
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& [code, mediaKey] : codes) {
        cookies.push_back(xcb_grab_key_checked(connection, 1, connection_->root(), XCB_MOD_MASK_ANY, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;  // BadAccess: another client holds the key
            std::free(error);
        }
    }
    keyCodes_ = std::move(codes);
    takenElsewhere_ = refused;
    if (refused || keyCodes_.empty()) {
        letGo();
        grabbed_ = false;
        return false;
    }
    grabbed_ = true;
    return true;
}

void X11MediaKeyTapService::onEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    std::weak_ptr<bool> alive = alive_;
    if (type == XCB_MAPPING_NOTIFY) {
        // The keys may sit on other codes now: taken anew where they are.
        queueOrMain(queue_)->post([this, alive] {
            if (alive.expired() || !grabbed_) return;
            grab(false);
            updateGrab();
        });
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    int mediaKey = 0;
    {
        std::lock_guard lock(codesMutex_);
        const auto found = keyCodes_.find(key.detail);
        if (found == keyCodes_.end()) return;
        mediaKey = found->second;
    }
    TapEvent tapEvent;
    tapEvent.data1 = media_keys::dataWord(mediaKey, type == XCB_KEY_RELEASE);
    // The monitor a key steps is the one under the pointer when it was pressed, not wherever the
    // pointer has gone by the time the main queue gets to the key.
    const ScreenPoint place{static_cast<double>(key.root_x), static_cast<double>(key.root_y)};
    queueOrMain(queue_)->post([this, alive, tapEvent, place] {
        if (alive.expired()) return;
        eventPlace_ = place;
        // A copy: a callback may remove its tap.
        const auto taps = taps_;
        for (const auto& port : taps) {
            if (port->removed || !port->isEnabled() || (port->mask & media_keys::kSystemDefinedMask) == 0) {
                continue;
            }
            // The grab took the key already: a tap that passes it on has nobody to pass it to.
            if (!port->callback(tapEvent)) break;
        }
        if (!alive.expired()) eventPlace_.reset();
    });
}

// --- pointer ---

// The core pointer events of every client, as the server saw them, from a RECORD context on a
// connection of its own. RECORD answers an enabled context with a stream of replies to one request, so
// the connection is given over to it and a thread waits on it.
class X11PointerEventSource::Recording {
public:
    using Sink = std::function<void(std::uint8_t type, std::uint8_t button, std::int16_t x, std::int16_t y)>;

    // Null when the server has no RECORD or refuses the context; the stream runs once this returns.
    static std::unique_ptr<Recording> start(const std::string& display, Sink sink) {
        xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection) xcb_disconnect(connection);
            return nullptr;
        }
        std::unique_ptr<Recording> recording(new Recording(connection, std::move(sink)));
        const auto cookie = xcb::recordDeviceEvents(connection, XCB_BUTTON_PRESS, XCB_MOTION_NOTIFY);
        if (!cookie) return nullptr;
        recording->cookie_ = *cookie;
        recording->reader_ = std::thread([raw = recording.get()] { raw->read(); });
        return recording;
    }

    ~Recording() {
        if (reader_.joinable()) {
            // Wakes the reader out of its wait; the server drops the context with the connection.
            ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
            reader_.join();
        }
        xcb_disconnect(connection_);
    }

    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    Recording(xcb_connection_t* connection, Sink sink) : connection_(connection), sink_(std::move(sink)) {}

    void read() {
        // Ends when the connection does: shut down by the destructor, or the server gone.
        while (auto* reply = xcb_record_enable_context_reply(connection_, cookie_, nullptr)) {
            const bool ended = reply->category == static_cast<std::uint8_t>(xcb::RecordCategory::endOfData);
            if (reply->category == static_cast<std::uint8_t>(xcb::RecordCategory::fromServer) &&
                reply->element_header == 0) {
                const std::uint8_t* data = xcb_record_enable_context_data(reply);
                const int length = xcb_record_enable_context_data_length(reply);
                // Device events are whole 32-byte events, one after another.
                for (int offset = 0; offset + 32 <= length; offset += 32) {
                    xcb_button_press_event_t event;
                    std::memcpy(&event, data + offset, sizeof event);
                    sink_(event.response_type & 0x7F, event.detail, event.root_x, event.root_y);
                }
            }
            std::free(reply);
            if (ended) break;
        }
    }

    xcb_connection_t* connection_;
    Sink sink_;
    xcb_record_enable_context_cookie_t cookie_{};
    std::thread reader_;
};

X11PointerEventSource::X11PointerEventSource(std::shared_ptr<X11Connection> connection,
                                             std::shared_ptr<DispatchQueue> queue, OwnWindowTest ownWindowAt)
    : connection_(std::move(connection)),
      queue_(std::move(queue)),
      ownWindowAt_(std::move(ownWindowAt)),
      alive_(std::make_shared<bool>(true)) {
    listener_ = connection_->addListener([this](const xcb_generic_event_t& event) { onEvent(event); });
}

X11PointerEventSource::~X11PointerEventSource() {
    // Each waits for a call in progress on its thread, so none runs on a destroyed source.
    recording_.reset();
    connection_->removeListener(listener_);
    connection_->removeListener(dragTimer_.load());
    if (!monitors_.empty() && !recorded_.load()) connection_->selectRootXInputEvents(kRawPointerMask, false);
}

bool X11PointerEventSource::startListening() {
    recording_ = Recording::start(connection_->displayName(),
                                  [this](std::uint8_t type, std::uint8_t button, std::int16_t x,
                                         std::int16_t y) { onRecordedEvent(type, button, x, y); });
    recorded_.store(recording_ != nullptr);
    return recording_ || connection_->selectRootXInputEvents(kRawPointerMask, true);
}

void X11PointerEventSource::stopListening() {
    if (recording_) {
        recording_.reset();
        recorded_.store(false);
    } else {
        connection_->selectRootXInputEvents(kRawPointerMask, false);
    }
    std::lock_guard lock(readerMutex_);
    buttonHeld_ = false;  // a press seen before belongs to no drag the next monitor hears
}

std::optional<PointerEventSource::Token> X11PointerEventSource::addGlobalMonitor(std::uint64_t eventMask,
                                                                                 Handler handler) {
    if (monitors_.empty() && !startListening()) return std::nullopt;
    const Token token = nextToken_++;
    monitors_.emplace(token, Monitor{eventMask, std::move(handler)});
    return token;
}

void X11PointerEventSource::removeMonitor(Token token) {
    if (monitors_.erase(token) > 0 && monitors_.empty()) stopListening();
}

void X11PointerEventSource::onRecordedEvent(std::uint8_t type, std::uint8_t button, std::int16_t x,
                                            std::int16_t y) {
    const X11Connection::PointerState place{x, y, false};
    switch (type) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            if (button == 1) onButton(type == XCB_BUTTON_PRESS, place);
            return;
        case XCB_MOTION_NOTIFY: {
            std::lock_guard lock(readerMutex_);
            if (buttonHeld_ && (x != lastX_ || y != lastY_)) post(PointerEventType::leftMouseDragged, place);
            return;
        }
        default:
            return;
    }
}

bool X11PointerEventSource::onButton(bool pressed, std::optional<X11Connection::PointerState> place) {
    std::lock_guard lock(readerMutex_);
    if (pressed == buttonHeld_) return false;
    buttonHeld_ = pressed;
    post(pressed ? PointerEventType::leftMouseDown : PointerEventType::leftMouseUp, place);
    return true;
}

void X11PointerEventSource::onEvent(const xcb_generic_event_t& event) {
    if (recorded_.load()) return;  // the recording has these, with their places
    const auto* generic = xinputEvent(event, *connection_);
    if (!generic) return;
    switch (generic->event_type) {
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
            if (raw.detail != 1) return;  // the left button only
            const bool pressed = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            if (onButton(pressed, std::nullopt) && pressed) {
                // Moves made through XTest or a tablet come without raw motion: while the button is
                // held, the pointer's place is asked every 16 ms as well.
                // One look at a time: a look left from an earlier press ends at its next tick.
                std::lock_guard lock(readerMutex_);
                const std::uint64_t press = ++presses_;
                dragTimer_ = connection_->addTimer(kDragPollInterval, [this, press] {
                    std::lock_guard tickLock(readerMutex_);
                    if (!buttonHeld_ || press != presses_) return false;
                    postDragIfMoved();
                    return true;
                });
            }
            return;
        }
        case XCB_INPUT_RAW_MOTION: {
            std::lock_guard lock(readerMutex_);
            if (buttonHeld_) postDragIfMoved();  // a move without the button held is no drag
            return;
        }
        default:
            return;
    }
}

void X11PointerEventSource::postDragIfMoved() {
    const auto place = connection_->queryPointer();
    if (!place || (place->x == lastX_ && place->y == lastY_)) return;
    post(PointerEventType::leftMouseDragged, place);
}

void X11PointerEventSource::post(PointerEventType type, std::optional<X11Connection::PointerState> place) {
    // Raw events carry no place on the screen: the server tells where the pointer is now.
    if (!place) place = connection_->queryPointer();
    if (!place) return;
    lastX_ = place->x;
    lastY_ = place->y;
    PointerEvent pointer;
    pointer.type = type;
    pointer.x = place->x;
    pointer.y = place->y;
    pointer.timestamp = std::chrono::steady_clock::now();
    std::weak_ptr<bool> alive = alive_;
    queueOrMain(queue_)->post([this, alive, pointer] {
        if (!alive.expired()) deliver(pointer);
    });
}

void X11PointerEventSource::deliver(PointerEvent event) {
    if (event.type == PointerEventType::leftMouseDown) {
        dragIsOwn_ = ownWindowAt_ && ownWindowAt_(event.x, event.y);
    }
    event.toOwnWindow = dragIsOwn_;
    if (event.toOwnWindow) {
        return;  // global monitors, like the system's, see only what goes to other programs
    }
    std::vector<Handler> handlers;
    for (const auto& [token, monitor] : monitors_) {
        if ((monitor.mask & pointerEventMaskBit(event.type)) != 0) handlers.push_back(monitor.handler);
    }
    for (const auto& handler : handlers) handler(event);
}

}  // namespace lumora::platform
