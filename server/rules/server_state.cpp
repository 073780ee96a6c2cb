/*
 * Reads the system's wall clock, which steps when it is set.
 */
#include "server/rules/server_state.h"

#include <chrono>

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
