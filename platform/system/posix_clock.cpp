// The wall clock and the local date where the C library is POSIX's (Linux
// and the browser's Emscripten), shared by their system layers.
#include <time.h>

#include "platform/system/system_clock.h"

int64_t WallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool LocalDateTimeNow(int fields[6]) {
    time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return false;
    int values[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
    for (int i = 0; i < 6; ++i)
        fields[i] = values[i];
    return true;
}
