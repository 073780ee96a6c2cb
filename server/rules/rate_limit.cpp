/*
 * Limits requests with one token bucket per address, held in memory under the limiter's lock. No
 * timer refills them: TakeToken works out what a bucket has gained since its last use, then spends
 * one token or says how long to wait.
 */
#include "server/rules/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kBucketsMax = 100000;

double Refilled(const RateLimiter& limiter, const RateLimiter::Bucket& bucket, int64_t nowMs) {
    double seconds = static_cast<double>(nowMs - bucket.atMs) / 1000.0;
    return std::min(limiter.burst, bucket.tokens + seconds * limiter.perSecond);
}

}  // namespace

bool TakeToken(RateLimiter& limiter, const std::string& address, int64_t nowMs,
               int& retryAfterSeconds) {
    if (limiter.perSecond <= 0)
        return true;
    std::lock_guard<std::mutex> hold(limiter.lock);
    if (limiter.buckets.size() >= kBucketsMax) {
        // Forgetting a full bucket changes nothing for its address, since an unknown address also
        // starts with the whole burst. The sweep walks the whole map under the lock, so it waits
        // until the cap is reached.
        for (auto it = limiter.buckets.begin(); it != limiter.buckets.end();) {
            if (Refilled(limiter, it->second, nowMs) >= limiter.burst)
                it = limiter.buckets.erase(it);
            else
                ++it;
        }
        if (limiter.buckets.size() >= kBucketsMax) {
            retryAfterSeconds = 1;
            return false;  // more busy addresses than can be followed
        }
    }
    auto found = limiter.buckets.find(address);
    RateLimiter::Bucket bucket =
        found != limiter.buckets.end() ? found->second : RateLimiter::Bucket{limiter.burst, nowMs};
    bucket.tokens = Refilled(limiter, bucket, nowMs);
    bucket.atMs = nowMs;
    if (bucket.tokens < 1.0) {
        limiter.buckets[address] = bucket;
        // Rounded up to whole seconds: with 0.5 tokens left at 0.25 a second, the wait is 2.
        retryAfterSeconds =
            std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / limiter.perSecond)));
        return false;
    }
    bucket.tokens -= 1.0;
    limiter.buckets[address] = bucket;
    return true;
}
