#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "lumora/corvane/corvane_export.h"

namespace lumora::corvane {

// The period by which an event is counted. Case numbers 0 to 3 in this order.
enum class DateType { year = 0, month = 1, week = 2, day = 3 };

// The product-line tag of an event; the sender takes it as text (its raw value, or any other text).
enum class EventType {
    appInstaller,  // "app_installer"
    gaming,        // "Gaming"
    mainstream,    // "MainStream"
    portable,      // "Portable"
    velmor,        // "Velmor"
    lightbar,      // "LightBar"
    test,          // "test_type"
};

CORVANE_EXPORT std::string_view rawValue(EventType type);
// Exact, case-sensitive match against the raw values; nothing for any other text.
CORVANE_EXPORT std::optional<EventType> eventTypeFromRawValue(std::string_view text);
// Every case in declaration order.
CORVANE_EXPORT const std::array<EventType, 7>& allEventTypes();

}  // namespace lumora::corvane
