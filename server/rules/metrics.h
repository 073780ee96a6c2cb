// What an operator watches, in Prometheus's text format at /metrics:
// requests by route and status with their latency, the verification queue,
// verifications and their time, verdicts, and the database's failures.
// Updated from every thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// Upper bounds of the latency buckets, in seconds.
constexpr std::array<double, 12> kLatencyBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,   0.25,   0.5,   1,    2.5,   10};

struct Histogram {
    std::array<uint64_t, kLatencyBuckets.size()> counts{};  // each bucket alone
    uint64_t count = 0;
    double sum = 0;
};

struct ServerMetrics {
    std::mutex lock;                                           // over the maps and histograms
    std::map<std::pair<std::string, int>, uint64_t> requests;  // (route, status)
    std::map<std::string, Histogram> latency;                  // by route
    Histogram verificationTime;
    std::map<std::string, uint64_t> verdicts;  // by status: ranked, held, ...
    std::atomic<int64_t> queuedRuns{0};
    std::atomic<int64_t> oldestQueuedAgeMs{0};
    std::map<std::string, int64_t> rankedGames;  // by mode, in the whole database
    // Which process this is, on every scrape: its address and process id
    // (a cluster's metrics are summed over these).
    std::string listen;
    long pid = 0;
};

void CountRequest(ServerMetrics& metrics, const std::string& route, int status, double seconds);
void CountVerification(ServerMetrics& metrics, const std::string& status, double seconds);
// The text format; `databaseFailures` from the store.
std::string MetricsText(ServerMetrics& metrics, uint64_t databaseFailures);
