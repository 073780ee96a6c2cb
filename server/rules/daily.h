// The daily: a day runs from midnight to midnight in Japan's time (UTC+9),
// the game's home, so that a day is one board for the whole world. Its seed
// is made from a secret of the server's own and the date, so nobody knows it
// before the day begins and everyone gets the same one on that day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "YYYY-MM-DD", the day in Japan at `nowMs`.
std::string JapanDay(int64_t nowMs);
// The day before or after `day` ("YYYY-MM-DD"); empty for a malformed day.
std::string DayBeside(const std::string& day, int step);
// Whether `day` is a well-formed date ("YYYY-MM-DD" of a real day).
bool WellFormedDay(const std::string& day);
// HMAC-SHA-256 of the day under the secret, its first four bytes.
uint32_t DailySeed(const std::string& secret, const std::string& day);
// Consecutive days up to `last` (inclusive) among `days` (any order): 0 when
// `last` is not among them.
int StreakTo(const std::string& last, const std::vector<std::string>& days);
