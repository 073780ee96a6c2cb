// The daily's days: a day runs from midnight to midnight in Japan's time
// (UTC+9), the game's home, so that a day is one board for the whole world.
// Dates are "YYYY-MM-DD" of the proleptic Gregorian calendar. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The day in Japan at `nowMs` (milliseconds since 1970, UTC).
std::string JapanDay(int64_t nowMs);
// The day before or after `day`; empty for a malformed day.
std::string DayBeside(const std::string& day, int step);
// Whether `day` is a well-formed date of a real day (years 2000 to 9999).
bool WellFormedDay(const std::string& day);
// Consecutive days up to `last` (inclusive) among `days` (any order): 0 when
// `last` is not among them.
int StreakTo(const std::string& last, const std::vector<std::string>& days);
