#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumora::platform {

// Pointer event types with the system's raw values.
enum class PointerEventType : std::int64_t { leftMouseDown = 1, leftMouseUp = 2, leftMouseDragged = 6 };

constexpr std::uint64_t pointerEventMaskBit(PointerEventType type) {
    return std::uint64_t{1} << static_cast<std::int64_t>(type);
}

// One pointer event in global screen coordinates (origin top left of the primary screen, y down).
struct PointerEvent {
    PointerEventType type = PointerEventType::leftMouseDown;
    double x = 0;
    double y = 0;
    std::chrono::steady_clock::time_point timestamp{};
    // Bound for one of this application's own windows; global monitors never see those.
    bool toOwnWindow = false;
};

// Global, observe-only pointer monitors for events bound for other applications. Monitors are added
// and removed on the main queue; their handlers run on the main queue.
class PointerEventSource {
public:
    using Handler = std::function<void(const PointerEvent&)>;
    using Token = std::uint64_t;

    virtual ~PointerEventSource() = default;

    // Installs a monitor for the event types whose bits are in `eventMask`; nothing when the system
    // refuses.
    virtual std::optional<Token> addGlobalMonitor(std::uint64_t eventMask, Handler handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};

// The source of this machine: the one the program installed for its session (X11's at start), else a
// simulated source (nothing feeds it unless a simulated mode injects events).
std::shared_ptr<PointerEventSource> systemPointerEventSource();
// Installed at the program's edge before the first use of the source; null returns to the simulation.
void setSystemPointerEventSource(std::shared_ptr<PointerEventSource> source);

}  // namespace lumora::platform
