// The world's boards: all time, this week (from Monday) and today, by UTC.
#pragma once

#include <cstdint>
#include <string>

// The start of the period in milliseconds (UTC): 0 for "all", today from
// midnight for "day", this week from Monday's midnight for "week"; -1 for a
// period that is not one of these.
int64_t PeriodStartMs(const std::string& period, int64_t nowMs);
