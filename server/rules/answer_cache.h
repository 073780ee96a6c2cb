// The boards and pages every player reads, answered from memory: each made
// from the database at most once a second in a process, or again as soon as
// a verdict or a moderator's decision here changes the boards; tagged by a
// hash of their bytes, so that a client holding the same copy (from any
// process of a cluster) is answered 304 without them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct HttpRequest;  // server/http/http_message.h
struct HttpResponse;

struct AnswerCache {
    int64_t freshMs = 1000;
    std::mutex lock;
    struct Kept {
        std::string body, contentType, tag;
        int64_t madeMs = 0;
        uint64_t generation = 0;
    };
    std::unordered_map<std::string, Kept> kept;  // by what was asked; a few dozen at most
    std::atomic<uint64_t> generation{0};
};

// The boards changed here: every answer kept is made again when next asked.
void ForgetAnswers(AnswerCache& cache);

// The answer to `key` (the route and its question, the period's start
// among them): as kept while fresh, else made by `make` into `response`
// and kept when it is a 200. Tagged either way, and a 304 without the body
// when the request's If-None-Match names the tag. Headers beside the body
// are the caller's to set.
void AnswerFromCache(AnswerCache& cache, const std::string& key, int64_t nowMs,
                     const HttpRequest& request, HttpResponse& response,
                     const std::function<void(HttpResponse& response)>& make);
