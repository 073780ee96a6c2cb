#include "server/rules/answer_cache.h"

#include <openssl/evp.h>

#include "server/http/http_message.h"

namespace {

constexpr size_t kKeptMax = 256;

// A strong tag of the bytes: the same board gives the same tag in every
// process.
std::string TagOf(const std::string& body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned int i = 0; i < 12 && i < length; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 15];
    }
    return tag + "\"";
}

}  // namespace

void ForgetAnswers(AnswerCache& cache) {
    cache.generation.fetch_add(1);
}

void AnswerFromCache(AnswerCache& cache, const std::string& key, int64_t nowMs,
                     const HttpRequest& request, HttpResponse& response,
                     const std::function<void(HttpResponse& response)>& make) {
    uint64_t generation = cache.generation.load();
    std::string tag;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        auto found = cache.kept.find(key);
        if (found != cache.kept.end() && found->second.generation == generation &&
            nowMs - found->second.madeMs < cache.freshMs && nowMs >= found->second.madeMs) {
            response.status = 200;
            response.contentType = found->second.contentType;
            response.body = found->second.body;
            tag = found->second.tag;
        }
    }
    if (tag.empty()) {
        // Made outside the lock: a slow database holds no other board up.
        make(response);
        if (response.status != 200)
            return;
        tag = TagOf(response.body);
        std::lock_guard<std::mutex> hold(cache.lock);
        // Earlier days' boards are asked by date: the kept stay few.
        if (cache.kept.size() >= kKeptMax)
            cache.kept.clear();
        cache.kept[key] =
            AnswerCache::Kept{response.body, response.contentType, tag, nowMs, generation};
    }
    SetHeader(response, "ETag", tag);
    if (ClientHoldsTag(request, tag)) {
        response.status = 304;
        response.body.clear();
    }
}
