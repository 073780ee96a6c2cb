// The HTTP interface: JSON under /api/v1, the rankings page, and the browser
// build's files at / when a site folder is given.
#pragma once

#include <atomic>
#include <string>

#include "server/http/routes.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/run_rules.h"
#include "server/store.h"

struct ServerState {
    Store store;
    ServerLimits limits;
    RateLimiter tickets, submissions, moderation;  // per address
    ServerMetrics metrics;
    std::atomic<bool> stopping{false};
};

// Milliseconds since 1970, UTC: the server's one clock.
int64_t NowMs();

// False (answered 429 with Retry-After) when the address has asked too often.
bool WithinRate(RateLimiter& limiter, const HttpRequest& request, HttpResponse& response);

// The limits taken from state.limits, then the routes.
void AddRoutes(Routes& routes, ServerState& state);

// Plays queued runs again until stopping: one at a time (the game's platform
// is one per process). Each verdict logged and counted.
void VerifyQueuedRuns(ServerState& state);

// Until stopping, once a second: the queue's depth and age for the metrics,
// and a log line when the database stops answering and when it answers again.
void WatchDatabase(ServerState& state);
