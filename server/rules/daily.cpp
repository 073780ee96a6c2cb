/*
 * Works out the daily's dates, seeds and streaks. Dates travel as text and are turned by DaysOf
 * into a count of days, on which stepping is plain addition, and back by DayAt. No state is kept.
 */
#include "server/rules/daily.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kJapanAheadMs = 9 * 3600 * 1000;

// Days since 1970-01-01 of a date, and back (the proleptic Gregorian
// calendar, as timegm has it).
bool DaysOf(const std::string& day, int64_t& days) {
    int year = 0, month = 0, date = 0;
    char end = 0;
    if (day.size() != 10 ||
        std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &end) != 3)
        return false;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = date;
    // timegm carries an impossible date over into a real one: 2023-02-30 becomes 2 March, so
    // tm_mon is 2 instead of 1 and the comparison below refuses it.
    std::time_t seconds = timegm(&parts);
    days = static_cast<int64_t>(seconds) / 86400;
    return year >= 2000 && year <= 9999 && parts.tm_mon == month - 1 && parts.tm_mday == date;
}

std::string DayAt(int64_t days) {
    std::time_t seconds = static_cast<std::time_t>(days * 86400);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

}  // namespace

std::string JapanDay(int64_t nowMs) {
    // Shifted before the division: 15:00 UTC is already the next day.
    return DayAt((nowMs + kJapanAheadMs) / kDayMs);
}

std::string DayBeside(const std::string& day, int step) {
    int64_t days = 0;
    return DaysOf(day, days) ? DayAt(days + step) : "";
}

bool WellFormedDay(const std::string& day) {
    int64_t days = 0;
    return DaysOf(day, days);
}

uint32_t DailySeed(const std::string& secret, const std::string& day) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string message = "mirutafu daily " + day;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    // Put together by shifts, so the seed does not depend on the machine's byte order: 01 02 03 04
    // gives 0x04030201.
    return static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
           static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
}

int StreakTo(const std::string& last, const std::vector<std::string>& days) {
    int streak = 0;
    // Steps back until a day is missing, so duplicates in `days` do not count twice.
    for (std::string day = last; std::find(days.begin(), days.end(), day) != days.end();
         day = DayBeside(day, -1))
        ++streak;
    return streak;
}
