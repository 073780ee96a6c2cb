/*
 * Turns a period's name into its first UTC millisecond by dropping the partial day; on a Thursday,
 * "week" steps back three days.
 */
#include "server/rules/boards.h"

int64_t PeriodStartMs(const std::string& period, int64_t nowMs) {
    if (period == "all")
        return 0;
    int64_t day = nowMs / 86400000;
    if (period == "day")
        return day * 86400000;
    if (period == "week") {
        int64_t weekday = (day + 3) % 7;  // 1970-01-01 was a Thursday; Monday is 0
        return (day - weekday) * 86400000;
    }
    return -1;
}
