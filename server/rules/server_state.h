// What the interface's routes and the verifier share in one process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "server/rules/answer_cache.h"
#include "server/rules/metrics.h"
#include "server/rules/rate_limit.h"
#include "server/rules/run_rules.h"
#include "server/store/store.h"

struct ServerState {
    Store store;
    ServerLimits limits;
    RateLimiter tickets, submissions, moderation, reads;  // per address
    AnswerCache answers;                                  // the boards and pages
    std::string dailySecret;  // the days' seeds are made from it; never logged
    ServerMetrics metrics;
    std::atomic<bool> stopping{false};
};

// Milliseconds since 1970, UTC: the server's one clock.
int64_t NowMs();

// Milliseconds since 1970, UTC: the server's one clock.
int64_t NowMs();
