#include "online/world_exchanges.h"

#include <nlohmann/json.hpp>

#include "platform/system/system_clock.h"

using json = nlohmann::json;

namespace {

json ParseObject(const HttpAnswer& answer) {
    json body = json::parse(answer.body, nullptr, false);
    return body.is_object() ? body : json::object();
}

std::string StringField(const json& body, const char* field) {
    auto found = body.find(field);
    return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= bytes[i + 2];
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

bool IsTicket(const std::string& text) {
    if (text.size() != kTicketDigits)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string DescribeFailure(const HttpAnswer& answer) {
    if (answer.status == 0)
        return answer.error.empty() ? "no answer" : answer.error;
    std::string said = StringField(ParseObject(answer), "error");
    std::string status = "HTTP " + std::to_string(answer.status);
    return said.empty() ? status : said + " (" + status + ")";
}

HttpRequest TicketRequest(const std::string& server, int timeoutMs) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/tickets";
    request.timeoutMs = timeoutMs;
    return request;
}

bool ReadTicket(const HttpAnswer& answer, std::string& ticket, uint32_t& seed,
                std::string& reason) {
    if (answer.status != 201) {
        reason = DescribeFailure(answer);
        return false;
    }
    json body = ParseObject(answer);
    ticket = StringField(body, "ticket");
    auto found = body.find("seed");
    if (!IsTicket(ticket) || found == body.end() || !found->is_number_unsigned() ||
        found->get<uint64_t>() > 0xffffffffull) {
        reason = "the server's ticket is not one the game can use";
        return false;
    }
    seed = static_cast<uint32_t>(found->get<uint64_t>());
    return true;
}

HttpRequest NameClaimRequest(const std::string& server, const std::string& name,
                             const std::string& key, int timeoutMs) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/names";
    request.contentType = "application/json";
    request.body = json{{"name", name}, {"key", key}}.dump();
    request.timeoutMs = timeoutMs;
    return request;
}

NameClaimOutcome ReadNameClaim(const HttpAnswer& answer, std::string& reason) {
    if (answer.status == 200)
        return NameClaimOutcome::Yours;
    reason = DescribeFailure(answer);
    return answer.status == 400 || answer.status == 403 || answer.status == 422
               ? NameClaimOutcome::Refused
               : NameClaimOutcome::NoAnswer;
}

HttpRequest GameBegunRequest(const std::string& server, const std::string& ticket, int64_t frame) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/tickets/" + ticket + "/begun";
    request.contentType = "application/json";
    request.body = json{{"frame", frame}}.dump();
    request.timeoutMs = 5000;
    return request;
}

HttpRequest SubmissionRequest(const std::string& server, const std::string& ticket,
                              const std::string& name, const std::string& key,
                              const std::vector<unsigned char>& replay, int64_t waitedMs) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/runs";
    request.contentType = "application/json";
    json body{{"ticket", ticket}, {"name", name}, {"key", key}, {"replay", Base64(replay)}};
    if (waitedMs >= 0)
        body["waited_ms"] = waitedMs;
    request.body = body.dump();
    request.timeoutMs = 15000;
    return request;
}

SubmissionOutcome ReadSubmission(const HttpAnswer& answer, int64_t& run, std::string& next,
                                 std::string& reason) {
    if (answer.status == 202) {
        json body = ParseObject(answer);
        auto found = body.find("run");
        next = StringField(body, "next");
        if (found != body.end() && found->is_number_integer() && IsTicket(next)) {
            run = found->get<int64_t>();
            return SubmissionOutcome::Accepted;
        }
        reason = "the server's answer cannot be read";
        return SubmissionOutcome::TryLater;
    }
    reason = DescribeFailure(answer);
    // Refusals of the game itself; anything else may pass (the server down,
    // busy, too many requests, an address that answers something else).
    switch (answer.status) {
        case 400:
        case 403:
        case 404:
        case 409:
        case 410:
        case 413:
        case 422:
            return SubmissionOutcome::Refused;
        default:
            return SubmissionOutcome::TryLater;
    }
}

HttpRequest RunRequest(const std::string& server, int64_t run, const std::string& key) {
    HttpRequest request;
    request.url = server + "/api/v1/runs/" + std::to_string(run);
    request.headerName = "X-Player-Key";
    request.headerValue = key;
    request.timeoutMs = 5000;
    return request;
}

bool ReadRunStanding(const HttpAnswer& answer, RunStanding& standing, std::string& reason) {
    if (answer.status != 200) {
        reason = DescribeFailure(answer);
        return false;
    }
    json body = ParseObject(answer);
    standing = RunStanding{};
    standing.status = StringField(body, "status");
    standing.reason = StringField(body, "reason");
    auto games = body.find("games");
    if (games != body.end() && games->is_array() && !games->empty() && games->back().is_object()) {
        const json& game = games->back();
        auto score = game.find("score"), rank = game.find("rank"),
             percentile = game.find("percentile");
        if (score != game.end() && score->is_number_integer())
            standing.score = score->get<int>();
        if (rank != game.end() && rank->is_number_integer())
            standing.rank = rank->get<int>();
        if (percentile != game.end() && percentile->is_number())
            standing.percentile = percentile->get<double>();
    }
    if (standing.status.empty()) {
        reason = "the server's answer cannot be read";
        return false;
    }
    return true;
}

bool WaitForAnswer(int id, int timeoutMs, HttpAnswer& answer) {
    if (!ExchangesEndWhileWaiting())
        return TakeHttpAnswer(id, answer);
    int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    while (!TakeHttpAnswer(id, answer)) {
        int64_t now = MonotonicNs();
        if (now >= deadline)
            return false;
        SleepUntilNs(now + 2000000);
    }
    return true;
}
