/*
 * Turns the touch code and slide position of each touch bar report into at most one gesture event.
 * step works as a state machine: it classifies the code, lets a resolved slide override it, drops
 * what a held long press must hide, and then filters repeats. Between calls it remembers the last
 * position, a pending slide, the ready flag and the last posted event with its time, so reports
 * must be fed in the order they arrive.
 */
#include "lumora/glassesdevice/touch_bar.h"

namespace lumora::glassesdevice {
namespace {

enum class TouchClass { none, tap, hold };

constexpr std::uint8_t kSlideBackward = 1;
constexpr std::uint8_t kSlideForward = 11;
constexpr std::uint8_t kRelease = 254;

bool armsRelease(TouchBarEventType type) {
    return type == TouchBarEventType::long_click || type == TouchBarEventType::slide_forward_long_press ||
           type == TouchBarEventType::slide_backward_long_press ||
           type == TouchBarEventType::two_finger_long_press;
}

// A slide during a long press, by the position it reached.
TouchBarEventType holdSlide(std::uint8_t slide, TouchBarEventType base) {
    if (slide == kSlideBackward) return TouchBarEventType::slide_backward_long_press;
    if (slide == kSlideForward) return TouchBarEventType::slide_forward_long_press;
    return base;
}

}  // namespace

std::optional<TouchBarEventType> TouchBarGestures::step(std::uint8_t touchCode, std::uint8_t slide) {
    // Step 1: classify the touch code.
    std::optional<TouchBarEventType> candidate;
    TouchClass touchClass = TouchClass::none;
    switch (touchCode) {
        case 3:
            candidate = TouchBarEventType::long_click, touchClass = TouchClass::hold;
            break;
        case 4:
            candidate = TouchBarEventType::one_click, touchClass = TouchClass::tap;
            break;
        case 5:
            candidate = TouchBarEventType::double_click, touchClass = TouchClass::tap;
            break;
        case 6:
            // Code 6 only marks a slide as pending. The position may not have changed yet, so the
            // flag stays set until a report brings a different one.
            isTouchBarSlide = true;
            break;
        case 8:
            candidate = TouchBarEventType::two_finger, touchClass = TouchClass::tap;
            break;
        case 12:
            candidate = TouchBarEventType::two_finger_long_press, touchClass = TouchClass::hold;
            break;
        case kRelease:
            // A release counts only after a hold has cleared the ready flag, so a second 254 in a
            // row yields nothing. Setting the flag here also lets the release through the gate in
            // step 4.
            if (!isReadyForLongPress) {
                candidate = TouchBarEventType::long_press_release;
                touchClass = TouchClass::tap;
                isReadyForLongPress = true;
                lastSlide = 0;
            }
            break;
        default:
            break;
    }

    std::optional<TouchBarEventType> result;
    bool gated = true;
    bool resolved = false;
    // Step 2: resolve a slide.
    if (isTouchBarSlide && lastSlide != slide) {
        isTouchBarSlide = false;
        lastSlide = slide;
        if (slide == kSlideBackward) {
            result = TouchBarEventType::slide_backward;
            resolved = true;
        } else if (slide == kSlideForward) {
            result = TouchBarEventType::slide_forward;
            resolved = true;
        }
    }
    // Step 3: by class.
    if (!resolved) {
        if (touchClass == TouchClass::tap) {
            result = candidate;
        } else if (touchClass == TouchClass::hold) {
            const TouchBarEventType base = *candidate;
            if (lastSlide == slide) {
                result = base;
            } else {
                // A hold that moved passes the gate even during a long press; one that repeats its
                // position does not.
                gated = false;
                if (isReadyForLongPress) {
                    result = holdSlide(slide, base);
                } else if (!lastSlide) {
                    result = base;
                } else if (*lastSlide == kSlideForward) {
                    // Leaving an end means moving away from it, wherever the new position is: from
                    // 11 to 5 is a backward slide.
                    result = TouchBarEventType::slide_backward_long_press;
                } else if (*lastSlide == kSlideBackward) {
                    result = TouchBarEventType::slide_forward_long_press;
                } else if (*lastSlide == 0) {
                    result = holdSlide(slide, base);
                } else {
                    result = base;
                }
                lastSlide = slide;
            }
        }
    }
    // Step 4: gate while a long press is held.
    if (gated && !isReadyForLongPress) result.reset();
    if (!result) return std::nullopt;

    // Step 5: suppress repeats.
    std::optional<TouchBarEventType> posted;
    const auto now = clock_.monotonicNow();
    const bool recent =
        lastEventTime && std::chrono::duration<double>(now - *lastEventTime).count() < minInterval;
    if (!(lastTouchEvent == result && recent)) {
        // The window runs from the last posted event, as a suppressed repeat leaves lastEventTime
        // alone.
        lastTouchEvent = result;
        lastEventTime = now;
        posted = result;
    }
    // Step 6: arm the release.
    if (armsRelease(*result)) isReadyForLongPress = false;
    return posted;
}

}  // namespace lumora::glassesdevice
