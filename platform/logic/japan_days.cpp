/*
 * Converts between millisecond clock times, "YYYY-MM-DD" texts and plain day numbers counted from
 * 1970-01-01. Text is parsed and checked into a day number, stepped or compared there, then
 * formatted back, so month ends and leap years are handled in one pair of inverse conversions.
 * Nothing is kept between calls, and a text that fails the check yields false or an empty string.
 */
#include "platform/logic/japan_days.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kJapanAheadMs = 9 * 3600 * 1000;

// Days since 1970-01-01 of a civil date and back, by whole eras of 400
// years (146097 days) counted from March, so that a leap day ends a year.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // Months count from March (March 0, January 10, February 11), and the 153 / 5 formula gives
    // the days before each. 1970-01-01 becomes year 1969, month 10, so day 306 of its year; the
    // return then comes to 0.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

bool DaysOf(const std::string& text, int64_t& days) {
    int year = 0, month = 0, day = 0;
    char end = 0;
    // The extra %c must find nothing: "2024-01-1x" has the right length and dashes but converts
    // four fields, so it is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3)
        return false;
    if (year < 2000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    days = DaysFromCivil(year, month, day);
    // A day past its month's end spills into the next month: 2023-02-30 comes back as 2 March.
    // December has 31 days, so the year cannot change and needs no comparison.
    int64_t backYear = 0;
    int backMonth = 0, backDay = 0;
    CivilFromDays(days, backYear, backMonth, backDay);
    return backMonth == month && backDay == day;  // not the 30th of February
}

std::string DayAt(int64_t days) {
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[24];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
    return text;
}

}  // namespace

std::string JapanDay(int64_t nowMs) {
    int64_t local = nowMs + kJapanAheadMs;
    // Division truncates toward zero, so times before 1970 are shifted to round down: local -1
    // gives day -1, not 0.
    return DayAt(local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs);
}

std::string DayBeside(const std::string& day, int step) {
    int64_t days = 0;
    return DaysOf(day, days) ? DayAt(days + step) : "";
}

bool WellFormedDay(const std::string& day) {
    int64_t days = 0;
    return DaysOf(day, days);
}

int StreakTo(const std::string& last, const std::vector<std::string>& days) {
    int streak = 0;
    // Walks back from `last` until a day is missing. Each day is only looked up, so duplicates in
    // `days` do not lengthen the streak.
    for (std::string day = last; std::find(days.begin(), days.end(), day) != days.end();
         day = DayBeside(day, -1))
        ++streak;
    return streak;
}
