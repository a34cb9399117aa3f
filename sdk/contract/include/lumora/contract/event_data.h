#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::sdk {

enum class DateType : int { Year = 0, Month = 1, Week = 2, Day = 3 };

std::optional<DateType> dateTypeFromRaw(int raw);

// A usage-event record; it encodes to JSON and cannot be decoded.
struct EventData {
    std::string app_name;
    std::string app_version;
    std::string type;
    std::string name;
    std::optional<std::string> label_1;
    std::optional<std::string> label_2;
    std::optional<std::string> label_3;
    std::optional<std::string> dateTime;
    std::int64_t count = 0;

    // The keys in field order; absent optional fields are left out.
    std::string toJson() const;
};

}  // namespace lumora::sdk
