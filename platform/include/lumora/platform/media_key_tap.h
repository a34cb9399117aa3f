#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumora::platform {

// The raw values of the system's media-key events as a session tap sees them.
namespace media_keys {
inline constexpr std::int64_t kSystemDefinedEvent = 14;  // event type of the media keys
inline constexpr std::int64_t kMediaKeySubtype = 8;
inline constexpr std::uint64_t kSystemDefinedMask = std::uint64_t{1} << kSystemDefinedEvent;
inline constexpr std::int64_t kTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::int64_t kTapDisabledByUserInput = 0xFFFFFFFF;
inline constexpr std::int64_t kKeyReleaseBit = 0x100;  // in the first data word: set on release
inline constexpr int kBrightnessUp = 2;                // key code, bits 16-31 of the first data word
inline constexpr int kBrightnessDown = 3;

// The first data word of a media-key event.
constexpr std::int64_t dataWord(int keyCode, bool released) {
    return (static_cast<std::int64_t>(keyCode) << 16) | (released ? kKeyReleaseBit : 0);
}
}  // namespace media_keys

// One event a tap receives: its type, and for system-defined events the subtype and first data word.
struct TapEvent {
    std::int64_t type = media_keys::kSystemDefinedEvent;
    std::int64_t subtype = media_keys::kMediaKeySubtype;
    std::int64_t data1 = 0;
};

// A point in global screen coordinates (origin top left of the primary screen, y down).
struct ScreenPoint {
    double x = 0;
    double y = 0;
};

// The port of one active tap; the tap is enabled from creation.
class EventTapPort {
public:
    virtual ~EventTapPort() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// A session-wide tap that sees key events before other applications and may swallow them, with the
// permission check it needs and the pointer position the caller decides by. Main queue only.
class MediaKeyTapService {
public:
    // True passes the event on to the system; false swallows it.
    using Callback = std::function<bool(const TapEvent&)>;

    virtual ~MediaKeyTapService() = default;

    // An active tap for the event types whose bits are in `mask`; nothing when the system refuses.
    virtual std::shared_ptr<EventTapPort> createTap(std::uint64_t mask, Callback callback) = 0;
    // Takes the tap out of the run loop: it sees nothing afterwards.
    virtual void removeTap(const std::shared_ptr<EventTapPort>& tap) = 0;
    // Whether the process may watch and swallow input (accessibility trust).
    virtual bool isProcessTrusted() const = 0;
    // Where the pointer is; nothing when the system cannot say.
    virtual std::optional<ScreenPoint> mouseLocation() const = 0;
    // Whether another program holds the keys a tap needs, so that no tap of this process would see
    // them (a desktop's own daemon that took the brightness keys).
    virtual bool keysTakenElsewhere() { return false; }
};

// The service of this machine: the one the program installed for its session (X11's at start), else
// the simulated service, which nothing feeds unless a test or a simulated mode injects events.
std::shared_ptr<MediaKeyTapService> systemMediaKeyTapService();
// Installed at the program's edge before the first use of the service; null returns to the simulation.
void setSystemMediaKeyTapService(std::shared_ptr<MediaKeyTapService> service);

}  // namespace lumora::platform
