// What the interface's routes and the verifier share in one process.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/rules/answer_cache.h"
#include "server/rules/metrics.h"
#include "server/rules/rate_limit.h"
#include "server/rules/run_rules.h"
#include "server/store/store.h"

// The hit times of runs whose races were asked for (a verified replay's
// never change), a few hundred at most.
constexpr size_t kHitTimesKept = 512;
struct KeptHitTimes {
    std::mutex lock;
    std::unordered_map<int64_t, std::vector<int>> byRun;
};

struct ServerState {
    Store store;
    ServerLimits limits;
    RateLimiter tickets, submissions, moderation, reads;  // per address
    AnswerCache answers;                                  // the boards and pages
    std::string dailySecret;  // the days' seeds are made from it; never logged
    KeptHitTimes hitTimes;    // the daily races
    ServerMetrics metrics;
    std::atomic<bool> stopping{false};
};

// Milliseconds since 1970, UTC: the server's one clock.
int64_t NowMs();
