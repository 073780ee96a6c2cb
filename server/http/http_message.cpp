/*
 * Looks up and decodes parts of a request and fills in parts of an answer, working on the structs
 * passed in and keeping no state between calls. Query lookups split the raw query first and decode
 * each piece through PercentDecode; the tag check reads its header through HeaderValue.
 */
#include "server/http/http_message.h"

#include <strings.h>

#include <algorithm>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The first of repeated headers wins, and one sent empty looks the same as an absent one.
std::string HeaderValue(const HttpRequest& request, const char* name) {
    for (const auto& [key, value] : request.headers) {
        if (strcasecmp(key.c_str(), name) == 0)
            return value;
    }
    return "";
}

// `decoded` is cleared before `text` is read, so the two must not be the same string.
bool PercentDecode(const std::string& text, bool plusIsSpace, std::string& decoded) {
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // "%41" gives 4 * 16 + 1 = 65, 'A'; a text ending in "%4" is too short and fails.
            int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
            if (low < 0)
                return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return true;
}

bool QueryValue(const HttpRequest& request, const char* name, std::string& value) {
    size_t start = 0;
    while (start <= request.query.size()) {
        size_t end = request.query.find('&', start);
        if (end == std::string::npos)
            end = request.query.size();
        // Split before decoding, so an escaped separator stays in the value: "a=1%262" gives
        // "1&2".
        std::string pair = request.query.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string key;
        // The first matching key decides, even when its value is broken; a key that fails to
        // decode is passed over.
        if (PercentDecode(pair.substr(0, equals), true, key) && key == name)
            return PercentDecode(equals == std::string::npos ? "" : pair.substr(equals + 1), true,
                                 value);
        start = end + 1;
    }
    return false;
}

std::string QueryValueOr(const HttpRequest& request, const char* name, const char* fallback) {
    std::string value;
    // A broken escape also gives the fallback, but a present, empty value stays empty.
    return QueryValue(request, name, value) ? value : fallback;
}

void SetHeader(HttpResponse& response, const char* name, const std::string& value) {
    for (auto& [key, existing] : response.headers) {
        if (strcasecmp(key.c_str(), name) == 0) {
            existing = value;
            return;
        }
    }
    response.headers.emplace_back(name, value);
}

void SetContent(HttpResponse& response, std::string body, const char* contentType) {
    response.body = std::move(body);
    response.contentType = contentType;
}

// Weak tags compare as strong ones here, as GET's comparison allows.
bool ClientHoldsTag(const HttpRequest& request, const std::string& tag) {
    std::string asked = HeaderValue(request, "If-None-Match");
    size_t start = 0;
    while (start < asked.size()) {
        // Without the min, npos + 1 would wrap `start` to 0 and the loop would never end.
        size_t end = std::min(asked.find(',', start), asked.size());
        std::string one = asked.substr(start, end - start);
        start = end + 1;
        size_t first = one.find_first_not_of(" \t");
        size_t last = one.find_last_not_of(" \t");
        if (first == std::string::npos)
            continue;
        one = one.substr(first, last - first + 1);
        // Only the client's side is stripped, so `tag` must come without "W/".
        if (one.rfind("W/", 0) == 0)
            one.erase(0, 2);
        if (one == "*" || one == tag)
            return true;
    }
    return false;
}
