/*
 * Translates between the game's values and the ranking server's JSON over HTTP. For each question
 * one function builds an HttpRequest and, where the answer matters, another reads the HttpAnswer,
 * checking status, field types and ranges before a value is used. The readers share ParseObject
 * and the field helpers, which turn a malformed body or a missing field into empty values, so bad
 * input ends as a reason or an outcome and not as an exception. Waiting is separate: WaitForAnswer
 * polls one exchange, and AskEach keeps several under way against a common deadline.
 */
#include "online/world_exchanges.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/modes.h"
#include "platform/system/system_clock.h"

using json = nlohmann::json;

namespace {

// Parsing runs with exceptions off: a malformed body gives a discarded value, which is no object
// and so becomes an empty one. Callers can look up fields without checking first.
json ParseObject(const HttpAnswer& answer) {
    json body = json::parse(answer.body, nullptr, false);
    return body.is_object() ? body : json::object();
}

// The type is tested before get, which throws on a mismatch; a field of another type reads as if
// it were missing.
std::string StringField(const json& body, const char* field) {
    auto found = body.find(field);
    return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

int64_t IntField(const json& body, const char* field) {
    auto found = body.find(field);
    return found != body.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

}  // namespace

// Three bytes make four digits of 6 bits each. The single byte 0x4D gives the group 0x4D0000,
// whose digits 19 and 16 are "T" and "Q"; the two missing bytes become padding: "TQ==".
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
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
    // Capital letters are refused too, so a ticket has one spelling, and no slash or dot can reach
    // a file name or an address built from it.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string DescribeFailure(const HttpAnswer& answer) {
    // Status 0 means no HTTP answer arrived, so the text comes from the exchange itself. Otherwise
    // the server's words come first and the status after, as in "busy (HTTP 503)", or the status
    // alone when the body has no "error".
    if (answer.status == 0)
        return answer.error.empty() ? "no answer" : answer.error;
    std::string said = StringField(ParseObject(answer), "error");
    std::string status = "HTTP " + std::to_string(answer.status);
    return said.empty() ? status : said + " (" + status + ")";
}

namespace {

// The answer's object when it came with the status `expected`; else false,
// with the server's own words where it gave some.
bool AnsweredWith(const HttpAnswer& answer, int expected, json& body, std::string& reason) {
    if (answer.status != expected) {
        reason = DescribeFailure(answer);
        return false;
    }
    body = ParseObject(answer);
    return true;
}

}  // namespace

HttpRequest TicketRequest(const std::string& server, int timeoutMs, bool daily) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/tickets";
    // An ordinary ticket is asked for with no body at all.
    if (daily) {
        request.contentType = "application/json";
        request.body = json{{"daily", true}}.dump();
    }
    request.timeoutMs = timeoutMs;
    return request;
}

bool ReadTicket(const HttpAnswer& answer, std::string& ticket, uint32_t& seed, std::string& reason,
                std::string* daily) {
    json body;
    if (!AnsweredWith(answer, 201, body, reason))
        return false;
    ticket = StringField(body, "ticket");
    // The seed is compared as 64 bits before it is narrowed: 4294967296 would otherwise quietly
    // become 0. Negative numbers and fractions fail is_number_unsigned. On failure `ticket` may
    // already be overwritten, so callers must go by the return value.
    auto found = body.find("seed");
    if (!IsTicket(ticket) || found == body.end() || !found->is_number_unsigned() ||
        found->get<uint64_t>() > 0xffffffffull) {
        reason = "the server's ticket is not one the game can use";
        return false;
    }
    seed = static_cast<uint32_t>(found->get<uint64_t>());
    // Left empty when the server names no day; the ticket still counts as read.
    if (daily != nullptr)
        *daily = StringField(body, "daily");
    return true;
}

HttpRequest NameClaimRequest(const std::string& server, const std::string& name,
                             const std::string& key, int timeoutMs) {
    HttpRequest request;
    request.method = "POST";
    request.url = server + "/api/v1/names";
    request.contentType = "application/json";
    // dump escapes quotes and control characters, but throws on text that is not valid UTF-8, so
    // the name must have been checked by now.
    request.body = json{{"name", name}, {"key", key}}.dump();
    request.timeoutMs = timeoutMs;
    return request;
}

NameClaimOutcome ReadNameClaim(const HttpAnswer& answer, std::string& reason) {
    if (answer.status == 200)
        return NameClaimOutcome::Yours;
    reason = DescribeFailure(answer);
    // Only these three statuses judge the name. A 429 or a 500, for example, leaves the claim open
    // as NoAnswer, though `reason` is filled for both outcomes.
    return answer.status == 400 || answer.status == 403 || answer.status == 422
               ? NameClaimOutcome::Refused
               : NameClaimOutcome::NoAnswer;
}

HttpRequest GameBegunRequest(const std::string& server, const std::string& ticket, int64_t frame) {
    HttpRequest request;
    request.method = "POST";
    // The ticket goes into the path unescaped, which holds for text that passes IsTicket.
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
    // An unknown wait is left out of the body; -1 is never sent as a time.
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
        // Accepted needs both the run number and a well-formed next ticket, since the run's next
        // game is sent with it. A 202 without them counts as TryLater and leaves `run` untouched,
        // but `next` has been overwritten.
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
    // The key travels in a header, so it is no part of the address.
    request.headerName = "X-Player-Key";
    request.headerValue = key;
    request.timeoutMs = 5000;
    return request;
}

bool ReadRunStanding(const HttpAnswer& answer, RunStanding& standing, std::string& reason) {
    json body;
    if (!AnsweredWith(answer, 200, body, reason))
        return false;
    // Starts from the defaults, so a field the answer lacks cannot keep a value from an earlier
    // reading.
    standing = RunStanding{};
    standing.status = StringField(body, "status");
    standing.reason = StringField(body, "reason");
    auto games = body.find("games");
    // Only the last game of the list is read; the test for an empty list must come before back().
    if (games != body.end() && games->is_array() && !games->empty() && games->back().is_object()) {
        const json& game = games->back();
        auto score = game.find("score"), rank = game.find("rank"),
             percentile = game.find("percentile");
        if (score != game.end() && score->is_number_integer())
            standing.score = score->get<int>();
        if (rank != game.end() && rank->is_number_integer())
            standing.rank = rank->get<int>();
        // is_number and not is_number_integer, since the percentile may come as 97 or as 97.5.
        if (percentile != game.end() && percentile->is_number())
            standing.percentile = percentile->get<double>();
    }
    auto daily = body.find("daily");
    if (daily != body.end() && daily->is_object()) {
        standing.dailyDay = StringField(*daily, "date");
        standing.dailyRank = static_cast<int>(IntField(*daily, "rank"));
        standing.dailyOf = static_cast<int>(IntField(*daily, "of"));
        standing.dailyStreak = static_cast<int>(IntField(*daily, "streak"));
    }
    // The status is the one field that must be there. A run without games or a daily part is a
    // valid answer, with its numbers left at 0.
    if (standing.status.empty()) {
        reason = "the server's answer cannot be read";
        return false;
    }
    return true;
}

std::string DailyShareLine(const RunStanding& standing, const std::string& mode,
                           const std::string& server, int64_t run) {
    // The mode as players say it: its title without "モード".
    const ModeInfo* info = FindModeNamed(mode.c_str());
    // A mode the game does not know appears under the name it was given.
    std::string title = info ? info->title : mode;
    const std::string suffix = "モード";
    // Strictly longer, so a title that is nothing but the suffix is not cut to nothing. Sizes are
    // bytes of UTF-8, the same on both sides.
    if (title.size() > suffix.size() &&
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
        title.erase(title.size() - suffix.size());
    // Month and day are read at offsets 5 and 8 of a date like "2025-01-05": atoi stops at the
    // dash and drops the leading zeros, giving "1/5". A text of another length is shown as it
    // came.
    std::string day = standing.dailyDay.size() == 10
                          ? std::to_string(std::atoi(standing.dailyDay.c_str() + 5)) + "/" +
                                std::to_string(std::atoi(standing.dailyDay.c_str() + 8))
                          : standing.dailyDay;
    std::string line =
        "ミルタフ デイリー " + day + " " + title + " " + std::to_string(standing.score) + "点";
    if (standing.dailyRank > 0)
        line += " 世界" + std::to_string(standing.dailyRank) + "位/" +
                std::to_string(standing.dailyOf) + "人";
    if (standing.dailyStreak > 0)
        line += " 🔥" + std::to_string(standing.dailyStreak) + "日";
    return line + " " + server + "/?watch=" + std::to_string(run);
}

HttpRequest RaceRequest(const std::string& server, int64_t run, const std::string& key) {
    HttpRequest request = RunRequest(server, run, key);
    request.url += "/race";
    return request;
}

namespace {

// Hit times as the server gives them: whole milliseconds, in order, within
// a game (a few hundred at most).
bool ReadHitTimes(const json& hits, std::vector<int>& ms) {
    if (!hits.is_array() || hits.size() > 2000)
        return false;
    ms.clear();
    for (const json& hit : hits) {
        // The range is checked as 64 bits before the value is taken as an int. Equal neighbours
        // pass and a step back fails: 100, 100, 250 is read, 100, 90 is not.
        if (!hit.is_number_integer() || hit.get<int64_t>() < 0 || hit.get<int64_t>() > 60000 ||
            (!ms.empty() && hit.get<int>() < ms.back()))
            return false;
        ms.push_back(hit.get<int>());
    }
    return true;
}

}  // namespace

bool ReadRace(const HttpAnswer& answer, DailyRace& race, std::string& reason) {
    json body;
    if (!AnsweredWith(answer, 200, body, reason))
        return false;
    race = DailyRace{};
    race.day = StringField(body, "date");
    race.mode = StringField(body, "mode");
    auto mine = body.find("mine");
    auto first = body.find("first");
    // The key's own hits are required. contains comes first because [] on a missing field would
    // insert a null. When `read` is true, `mine` is known to be an object, which the lines after
    // the check below depend on.
    bool read = mine != body.end() && mine->is_object() && mine->contains("hits") &&
                ReadHitTimes((*mine)["hits"], race.hitsMs);
    // A race without a first is complete, but a first whose hits cannot be read fails the whole
    // race.
    if (read && first != body.end() && first->is_object()) {
        race.hasFirst = true;
        race.firstName = StringField(*first, "name");
        race.firstScore = static_cast<int>(IntField(*first, "score"));
        race.firstRun = IntField(*first, "run");
        read = first->contains("hits") && ReadHitTimes((*first)["hits"], race.firstHitsMs);
    }
    if (!read || race.day.empty()) {
        reason = "the server's race cannot be read";
        return false;
    }
    race.score = static_cast<int>(IntField(*mine, "score"));
    race.run = IntField(*mine, "run");
    return true;
}

bool WaitForAnswer(int id, int timeoutMs, HttpAnswer& answer) {
    // Where waiting cannot help, the answer is taken if it is already there, and the timeout plays
    // no part.
    if (!ExchangesEndWhileWaiting())
        return TakeHttpAnswer(id, answer);
    int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    // The answer is tried before the clock, so a timeout of 0 still collects an exchange that has
    // ended. Between tries the loop sleeps 2 ms.
    while (!TakeHttpAnswer(id, answer)) {
        int64_t now = MonotonicNs();
        if (now >= deadline)
            return false;
        SleepUntilNs(now + 2000000);
    }
    return true;
}

std::vector<HttpAnswer> AskEach(const std::vector<HttpRequest>& requests, int64_t deadlineNs) {
    std::vector<HttpAnswer> answers(requests.size());
    std::vector<int> started(requests.size(), -1);
    // Requests from `waited` up to `next` are under way; those before `waited` are settled. With
    // five requests and three slots, 0 to 2 start, 0 is waited for, and then 3 can start in the
    // place it freed.
    size_t next = 0, waited = 0;
    while (waited < requests.size()) {
        // A negative id means the start failed: `next` stays put and the same request is tried
        // again after the next answer.
        while (next < requests.size() && (started[next] = StartHttpExchange(requests[next])) >= 0)
            next += 1;
        // Gives this request up and moves both counters past it. Otherwise the loop would go on to
        // wait for an id that was never started.
        if (waited == next) {  // no slot free and none of ours under way
            answers[waited].error = "no exchange could be started";
            next = ++waited;
            continue;
        }
        // Past the deadline the wait becomes 0, so answers that have already arrived are still
        // collected.
        int64_t leftMs = (deadlineNs - MonotonicNs()) / 1000000;
        // The error must be this very constant: GatherWorldView compares against it to tell a
        // timeout from other failures.
        if (!WaitForAnswer(started[waited], leftMs > 0 ? int(leftMs) : 0, answers[waited]))
            answers[waited] = HttpAnswer{0, "", kNoAnswerInTime};
        waited += 1;
    }
    return answers;
}
