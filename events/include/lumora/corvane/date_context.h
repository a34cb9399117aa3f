#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumora::corvane {

// The calendar's rule for weeks: the first weekday (1 Sunday ... 7 Saturday) and the minimum number
// of days of the year's first week.
struct WeekRule {
    int firstWeekday = 1;
    int minimalDaysInFirstWeek = 1;
};

// What the period texts are made from. Every part is injectable so that tests fix the day, the zone
// and the week rule; the defaults are the machine's clock, the system's zone and the user's calendar.
struct DateContext {
    std::function<std::chrono::system_clock::time_point()> now;  // empty: the system clock
    std::string timeZone;                                        // IANA id; empty: the system's
    std::optional<WeekRule> weekRule;  // none: the user's calendar, its kind and rule, through ICU
};

}  // namespace lumora::corvane
