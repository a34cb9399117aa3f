#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::platform {

// Event types with the system's raw values: key down and up, a change of the modifier flags alone,
// and the two notices that the system disabled the tap.
enum class KeyEventType : std::int64_t {
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    tapDisabledByTimeout = -2,
    tapDisabledByUserInput = -1,
};

// Modifier flag bits of a key event, with the system's raw values.
namespace key_flags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace key_flags

// One key event: the virtual key code and the modifier flags held while it happened.
struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
};

// The mask bit of an event type (bit = raw type value), as start() takes it.
constexpr std::uint64_t keyEventMaskBit(KeyEventType type) {
    return std::uint64_t{1} << static_cast<std::int64_t>(type);
}

// One combination the hotkeys wait for: a key by its virtual key code and the modifier flags held with it.
struct KeyCombination {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// A combination the desktop would not bind for us, and why, in words the page can show ("another
// KDE shortcut holds Alt+Meta+Left").
struct KeyRefusal {
    KeyCombination combination;
    std::string why;
    friend bool operator==(const KeyRefusal&, const KeyRefusal&) = default;
};

// A global, listen-only source of key events (it never swallows a key). Started and stopped on the
// main queue; the events reach the handler on the main queue.
class KeyEventSource {
public:
    using Handler = std::function<void(const KeyEvent&)>;
    using RefusalHandler = std::function<void(const std::vector<KeyRefusal>&)>;

    virtual ~KeyEventSource() = default;

    // Delivers the key events whose type bit is in `eventMask`, and always the tap notices. False when
    // the system refuses (input monitoring not allowed); a later start() may succeed.
    virtual bool start(std::uint64_t eventMask, Handler handler) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The combinations the listener waits for, given after each start(). A source that hears only
    // what it bound (a desktop's shortcut service, not a key tap) binds these, and reports a press of
    // one as its key going down and up with its flags. A tap hears every key: by default nothing.
    virtual void listenFor(const std::vector<KeyCombination>& combinations) { (void)combinations; }
    // A source that binds hands `handler` its answer to each listenFor(), on the main queue: the
    // combinations it could not bind, none when it bound them all. Null stops the answers. A tap
    // binds nothing and so refuses nothing: by default never called.
    virtual void setRefusalHandler(RefusalHandler handler) { (void)handler; }
};

// The source of this machine: the one the program installed for its session (X11's at start), else a
// simulated source that nothing feeds unless a simulated mode injects events.
std::shared_ptr<KeyEventSource> systemKeyEventSource();
// Installed at the program's edge before the first use of the source; null returns to the simulation.
void setSystemKeyEventSource(std::shared_ptr<KeyEventSource> source);

}  // namespace lumora::platform
