#include "date_bucket.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

namespace lumora::corvane {

namespace {

icu::TimeZone* makeZone(const std::string& id) {
    if (id.empty()) {
        return icu::TimeZone::createDefault();
    }
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id));
}

// The user's calendar (its kind and week rule) for the default locale, or a Gregorian calendar with
// the injected rule.
std::unique_ptr<icu::Calendar> weekCalendar(const DateContext& context, UErrorCode& status) {
    std::unique_ptr<icu::Calendar> calendar;
    if (context.weekRule) {
        calendar = std::make_unique<icu::GregorianCalendar>(makeZone(context.timeZone),
                                                            icu::Locale::getRoot(), status);
        if (U_SUCCESS(status)) {
            calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(context.weekRule->firstWeekday));
            calendar->setMinimalDaysInFirstWeek(
                static_cast<uint8_t>(context.weekRule->minimalDaysInFirstWeek));
        }
    } else {
        calendar.reset(
            icu::Calendar::createInstance(makeZone(context.timeZone), icu::Locale::getDefault(), status));
    }
    if (U_FAILURE(status)) {
        calendar.reset();
    }
    return calendar;
}

}  // namespace

std::string makeDateTime(DateType dateType, const DateContext& context) {
    const auto moment = context.now ? context.now() : std::chrono::system_clock::now();
    const auto millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());

    // The formatter's fields: a Gregorian calendar in the given zone, digits written by us.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar gregorian(makeZone(context.timeZone), icu::Locale::getRoot(), status);
    gregorian.setTime(millis, status);
    const int year = gregorian.get(UCAL_EXTENDED_YEAR, status);
    const int month = gregorian.get(UCAL_MONTH, status) + 1;
    const int day = gregorian.get(UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return {};
    }
    char text[32];
    switch (dateType) {
        case DateType::year:
            std::snprintf(text, sizeof text, "%04d", year);
            return text;
        case DateType::month:
            std::snprintf(text, sizeof text, "%04d%02d", year, month);
            return text;
        case DateType::day:
            std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
            return text;
        case DateType::week:
            break;
    }
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    const std::string dayText = text;

    // The week of the day's start, from the user's calendar; the year is the day's own year.
    auto calendar = weekCalendar(context, status);
    if (!calendar) {
        return dayText;
    }
    calendar->setTime(millis, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const int weekYear = calendar->get(UCAL_YEAR, status);
    const int week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    if (U_FAILURE(status)) {
        return dayText;
    }
    std::snprintf(text, sizeof text, "%dW%d", weekYear, week);
    return text;
}

}  // namespace lumora::corvane
