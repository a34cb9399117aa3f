#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "lumora/platform/clock.h"

namespace lumora::glassesdevice {

// Gestures of the touch bar; each raw value is one bit, and the host's touch callback gets it.
enum class TouchBarEventType : std::uint16_t {
    two_finger = 0x1,
    one_click = 0x2,
    double_click = 0x4,
    long_click = 0x8,
    slide_forward = 0x10,
    slide_backward = 0x20,
    slide_forward_long_press = 0x40,
    slide_backward_long_press = 0x80,
    long_press_release = 0x100,
    two_finger_long_press = 0x200,
};

enum class TempleType : std::uint8_t { left = 0, right = 1 };

struct TouchBarEvent {
    TempleType templeType = TempleType::left;
    TouchBarEventType touchBarEventType = TouchBarEventType::one_click;
    friend bool operator==(const TouchBarEvent&, const TouchBarEvent&) = default;
};

// Turns the touch code and slide position of each sensor report into at most one gesture, and
// suppresses a repeat of the same gesture within minInterval. One per connection; the HID thread
// runs it.
class TouchBarGestures {
public:
    explicit TouchBarGestures(const platform::Clock& clock) : clock_(clock) {}

    // The gesture to post for this report, if any.
    std::optional<TouchBarEventType> step(std::uint8_t touchCode, std::uint8_t slide);

    static constexpr double minInterval = 0.5;  // seconds

    bool isTouchBarSlide = false;
    std::optional<TouchBarEventType> lastTouchEvent;
    std::optional<std::chrono::steady_clock::time_point> lastEventTime;
    std::optional<std::uint8_t> lastSlide;
    bool isReadyForLongPress = true;

private:
    const platform::Clock& clock_;
};

}  // namespace lumora::glassesdevice
