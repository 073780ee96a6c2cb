// Requests per address: a bucket of tokens per address, refilled at a steady
// rate. Bounded: buckets that have filled up again are forgotten.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

struct RateLimiter {
    const char* name = "";  // the shared buckets' name for this limit
    // Kept in the database for every process (a cluster's clients get one
    // bucket each), where the database shares them; else, and while the
    // database does not answer, in this process.
    bool shared = false;
    double perSecond = 1.0;  // 0: no limit
    double burst = 20.0;
    std::mutex lock;
    struct Bucket {
        double tokens;
        int64_t atMs;
    };
    std::unordered_map<std::string, Bucket> buckets;
};

// Takes a token for `address`; false (with the seconds until the next one)
// when its bucket is empty.
bool TakeToken(RateLimiter& limiter, const std::string& address, int64_t nowMs,
               int& retryAfterSeconds);
