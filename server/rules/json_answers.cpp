/*
 * Builds JSON answers in layers, Unavailable through Refuse and Refuse through Answer, and
 * converts the run numbers and times that requests and answers carry.
 */
#include "server/rules/json_answers.h"

#include "server/rules/rankings_page.h"

void Answer(HttpResponse& response, int status, const nlohmann::json& body) {
    response.status = status;
    SetContent(response, body.dump(), "application/json; charset=utf-8");
}

void Refuse(HttpResponse& response, int status, const std::string& reason) {
    Answer(response, status, nlohmann::json{{"error", reason}});
}

void Unavailable(HttpResponse& response) {
    SetHeader(response, "Retry-After", "5");
    Refuse(response, 503, "the database is not available; try again shortly");
}

bool ParseRunId(const std::string& text, int64_t& id) {
    // Eighteen digits stay below the int64_t limit of about 9.22e18, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 18)
        return false;
    id = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + (c - '0');
    }
    // Leading zeros pass ("007" is 7), but zero itself is refused.
    return id > 0;
}

std::string IsoTime(int64_t ms) {
    return FormatUtc(ms, "%Y-%m-%dT%H:%M:%SZ");
}
