/*
 * Maps event types to their wire texts and back by searching one small table, which also supplies
 * the list of all types.
 */
#include "lumora/corvane/event_vocabulary.h"

#include <algorithm>

namespace lumora::corvane {

namespace {

struct Row {
    EventType type;
    std::string_view raw;
};

// Rows stand in the enum's declaration order, which allEventTypes promises. A new case needs a row
// here and a larger array size, here and in allEventTypes and its declaration.
constexpr std::array<Row, 7> kRows{{
    {EventType::appInstaller, "app_installer"},
    {EventType::gaming, "Gaming"},
    {EventType::mainstream, "MainStream"},
    {EventType::portable, "Portable"},
    {EventType::velmor, "Velmor"},
    {EventType::lightbar, "LightBar"},
    {EventType::test, "test_type"},
}};

}  // namespace

std::string_view rawValue(EventType type) {
    auto found =
        std::find_if(kRows.begin(), kRows.end(), [type](const Row& row) { return row.type == type; });
    // A value without a row, such as a number cast to the enum, gives an empty view.
    return found == kRows.end() ? std::string_view{} : found->raw;
}

std::optional<EventType> eventTypeFromRawValue(std::string_view text) {
    auto found = std::find_if(kRows.begin(), kRows.end(), [text](const Row& row) { return row.raw == text; });
    if (found == kRows.end()) {
        return std::nullopt;
    }
    return found->type;
}

const std::array<EventType, 7>& allEventTypes() {
    static const std::array<EventType, 7> all = [] {
        std::array<EventType, 7> types{};
        std::transform(kRows.begin(), kRows.end(), types.begin(), [](const Row& row) { return row.type; });
        return types;
    }();
    return all;
}

}  // namespace lumora::corvane
