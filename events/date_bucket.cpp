#include "date_bucket.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <optional>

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

// Every period text of one day of the zone, and the day's bounds.
struct DayTexts {
    UDate start = 0;
    UDate next = 0;  // the start of the following day
    std::string year, month, day, week;
};

// The texts of the day that holds `millis`; nothing when ICU cannot make a calendar of the zone.
std::optional<DayTexts> computeDay(UDate millis, const DateContext& context) {
    // The formatter's fields: a Gregorian calendar in the given zone, digits written by us.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar gregorian(makeZone(context.timeZone), icu::Locale::getRoot(), status);
    gregorian.setTime(millis, status);
    const int year = gregorian.get(UCAL_EXTENDED_YEAR, status);
    const int month = gregorian.get(UCAL_MONTH, status) + 1;
    const int day = gregorian.get(UCAL_DATE, status);
    gregorian.set(UCAL_HOUR_OF_DAY, 0);
    gregorian.set(UCAL_MINUTE, 0);
    gregorian.set(UCAL_SECOND, 0);
    gregorian.set(UCAL_MILLISECOND, 0);
    DayTexts texts;
    texts.start = gregorian.getTime(status);
    gregorian.add(UCAL_DATE, 1, status);
    texts.next = gregorian.getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d", year);
    texts.year = text;
    std::snprintf(text, sizeof text, "%04d%02d", year, month);
    texts.month = text;
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    texts.day = text;

    // The week of the day's start, from the user's calendar; the year is the day's own year.
    texts.week = texts.day;
    auto calendar = weekCalendar(context, status);
    if (!calendar) {
        return texts;
    }
    calendar->setTime(texts.start, status);
    const int weekYear = calendar->get(UCAL_YEAR, status);
    const int week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    if (U_SUCCESS(status)) {
        std::snprintf(text, sizeof text, "%dW%d", weekYear, week);
        texts.week = text;
    }
    return texts;
}

// The last day's texts of this thread and what they were made for. Making ICU's calendars for every
// event cost more than the rest of the event beside its upload; the texts hold for the whole day.
// An empty zone is the system's as ICU took it at its first use (it keeps that for the process).
struct DayCache {
    std::string timeZone;
    std::string locale;  // the default locale, whose calendar counts the weeks without a rule
    std::optional<WeekRule> weekRule;
    std::optional<DayTexts> texts;

    bool holds(UDate millis, const DateContext& context, const char* defaultLocale) const {
        return texts && texts->start <= millis && millis < texts->next && timeZone == context.timeZone &&
               locale == defaultLocale && weekRule.has_value() == context.weekRule.has_value() &&
               (!weekRule || (weekRule->firstWeekday == context.weekRule->firstWeekday &&
                              weekRule->minimalDaysInFirstWeek == context.weekRule->minimalDaysInFirstWeek));
    }
};

}  // namespace

std::string makeDateTime(DateType dateType, const DateContext& context) {
    const auto moment = context.now ? context.now() : std::chrono::system_clock::now();
    const auto millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());

    thread_local DayCache cache;
    const char* defaultLocale = icu::Locale::getDefault().getName();
    if (!cache.holds(millis, context, defaultLocale)) {
        cache.texts = computeDay(millis, context);
        cache.timeZone = context.timeZone;
        cache.locale = defaultLocale;
        cache.weekRule = context.weekRule;
    }
    if (!cache.texts) {
        return {};
    }
    switch (dateType) {
        case DateType::year:
            return cache.texts->year;
        case DateType::month:
            return cache.texts->month;
        case DateType::day:
            return cache.texts->day;
        case DateType::week:
            break;
    }
    return cache.texts->week;
}

}  // namespace lumora::corvane
