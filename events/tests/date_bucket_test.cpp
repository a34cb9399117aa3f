#include "date_bucket.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <clocale>

namespace lumora::corvane {
namespace {

using namespace std::chrono;

DateContext fixedDay(int y, unsigned m, unsigned d, std::optional<WeekRule> rule, std::string zone = "UTC",
                     hours hour = hours{12}) {
    const auto moment = sys_days{year{y} / month{m} / day{d}} + hour;
    return DateContext{[moment] { return time_point_cast<system_clock::duration>(moment); }, std::move(zone),
                       rule};
}

constexpr WeekRule kSundayOneDay{1, 1};
constexpr WeekRule kMondayFourDays{2, 4};

TEST(DateBucketTest, PeriodTextsOfOneDay) {
    struct Case {
        DateContext context;
        DateType type;
        const char* expected;
    };
    const Case cases[] = {
        {fixedDay(2024, 3, 15, kSundayOneDay), DateType::year, "2024"},
        {fixedDay(2024, 3, 15, kSundayOneDay), DateType::month, "202403"},
        {fixedDay(2024, 3, 15, kSundayOneDay), DateType::day, "20240315"},
        {fixedDay(2024, 3, 15, kSundayOneDay), DateType::week, "2024W11"},
        // The last days of December already in week 1 keep the old year.
        {fixedDay(2024, 12, 30, kSundayOneDay), DateType::week, "2024W1"},
        // The first days of January still in the old year's last week take the new year.
        {fixedDay(2027, 1, 1, kMondayFourDays), DateType::week, "2027W53"},
        // The day is the day of the given zone: 02:00 UTC on 15 March is still 14 March in California.
        {fixedDay(2024, 3, 15, kSundayOneDay, "America/Los_Angeles", hours{2}), DateType::day, "20240314"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeDateTime(c.type, c.context), c.expected);
    }
}

// One clock read after another, as by a sender's later events: each text is the one of its own moment,
// across the end of a day and of a week, and in the zone and rule each call gives.
TEST(DateBucketTest, LaterMomentsGetTheirOwnDay) {
    struct Step {
        system_clock::time_point moment;
        std::string zone;
        WeekRule rule;
        DateType type;
        const char* expected;
    };
    const auto at = [](int y, unsigned m, unsigned d, milliseconds time) {
        return time_point_cast<system_clock::duration>(sys_days{year{y} / month{m} / day{d}} + time);
    };
    const Step steps[] = {
        {at(2024, 3, 16, hours{12}), "UTC", kSundayOneDay, DateType::day, "20240316"},
        {at(2024, 3, 16, hours{24} - milliseconds{1}), "UTC", kSundayOneDay, DateType::week, "2024W11"},
        // Sunday: a new day and, for weeks that start on Sunday, a new week.
        {at(2024, 3, 17, hours{0}), "UTC", kSundayOneDay, DateType::week, "2024W12"},
        {at(2024, 3, 17, hours{0}), "UTC", kSundayOneDay, DateType::day, "20240317"},
        {at(2024, 3, 17, hours{0}), "UTC", kMondayFourDays, DateType::week, "2024W11"},
        // The same moment is still Saturday in California.
        {at(2024, 3, 17, hours{0}), "America/Los_Angeles", kSundayOneDay, DateType::day, "20240316"},
        {at(2024, 3, 17, hours{1}), "UTC", kSundayOneDay, DateType::month, "202403"},
        {at(2024, 4, 1, hours{0}), "UTC", kSundayOneDay, DateType::month, "202404"},
        {at(2024, 3, 31, hours{23}), "UTC", kSundayOneDay, DateType::year, "2024"},
        {at(2025, 1, 1, hours{0}), "UTC", kSundayOneDay, DateType::year, "2025"},
    };
    system_clock::time_point now;
    for (const auto& step : steps) {
        now = step.moment;
        const DateContext context{[&now] { return now; }, step.zone, step.rule};
        EXPECT_EQ(makeDateTime(step.type, context), step.expected);
    }
}

TEST(DateBucketTest, WesternDigitsUnderAnArabicLocale) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ar_EG"), status);
    const bool systemLocale = std::setlocale(LC_ALL, "ar_EG.UTF-8") != nullptr;
    auto westernDigits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789W") == std::string::npos;
    };
    // No injected rule: the user's calendar of the Arabic default locale decides the week.
    auto context = fixedDay(2024, 3, 15, std::nullopt);
    for (auto type : {DateType::year, DateType::month, DateType::week, DateType::day}) {
        EXPECT_TRUE(westernDigits(makeDateTime(type, context))) << makeDateTime(type, context);
    }
    EXPECT_EQ(makeDateTime(DateType::day, context), "20240315");
    if (systemLocale) {
        std::setlocale(LC_ALL, "C");
    }
    icu::Locale::setDefault(previous, status);
}

}  // namespace
}  // namespace lumora::corvane
