// The ranking server's interface as the game speaks it: the requests built
// and the answers read, apart from sending them (system_network.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/system_network.h"

// A ticket is this many hexadecimal digits; nothing else is taken for one
// (it names files in the outbox).
constexpr size_t kTicketDigits = 32;
bool IsTicket(const std::string& text);

// Standard base64 with padding, as the server reads a replay.
std::string Base64(const std::vector<unsigned char>& bytes);

// `daily`: the day's daily ticket (the day's seed, the same for everyone).
HttpRequest TicketRequest(const std::string& server, int timeoutMs, bool daily = false);
// `daily`: the day a daily ticket serves, when asked for.
bool ReadTicket(const HttpAnswer& answer, std::string& ticket, uint32_t& seed, std::string& reason,
                std::string* daily = nullptr);

// The player's name claimed for the key when it is chosen, so that a name
// that is another's is refused at once rather than after a game.
HttpRequest NameClaimRequest(const std::string& server, const std::string& name,
                             const std::string& key, int timeoutMs);
enum class NameClaimOutcome {
    Yours,     // the name is the key's from now on
    Refused,   // another's or no name: the server's `reason`
    NoAnswer,  // not checked: no answer, busy, or the server's own fault
};
NameClaimOutcome ReadNameClaim(const HttpAnswer& answer, std::string& reason);

// The run's game began its countdown on `frame`: said as it happens, its
// time the server's own (the answer is not waited for).
HttpRequest GameBegunRequest(const std::string& server, const std::string& ticket, int64_t frame);

// `waitedMs`: how long the game waited to be sent after its save; -1 when it
// is not known (a game kept from an earlier start).
HttpRequest SubmissionRequest(const std::string& server, const std::string& ticket,
                              const std::string& name, const std::string& key,
                              const std::vector<unsigned char>& replay, int64_t waitedMs);
enum class SubmissionOutcome {
    Accepted,  // queued for verification; `run` and the ticket for the run's next game
    Refused,   // for good, with the server's `reason`
    TryLater,  // no answer, busy, or the server's own fault
};
SubmissionOutcome ReadSubmission(const HttpAnswer& answer, int64_t& run, std::string& next,
                                 std::string& reason);

// A submitted run's verdict and its game's standing among the world's.
struct RunStanding {
    std::string status;  // "queued", "ranked", "unranked" or "refused"
    std::string reason;
    int score = 0;
    int rank = 0;  // 0: none (not ranked, or not yet)
    double percentile = 0.0;
    // A daily game: its day, its place on the day's board, the key's streak.
    std::string dailyDay;
    int dailyRank = 0, dailyOf = 0, dailyStreak = 0;
};
// 「ミルタフ デイリー 12/18 ノーマル 87点 世界12位/340人 🔥5日」 and the
// link to the run's watch.
std::string DailyShareLine(const RunStanding& standing, const std::string& mode,
                           const std::string& server, int64_t run);
HttpRequest RunRequest(const std::string& server, int64_t run, const std::string& key);
bool ReadRunStanding(const HttpAnswer& answer, RunStanding& standing, std::string& reason);

// A daily game's race: when each of its hits came over the game's 30
// seconds (milliseconds) beside the day's first's, both played again from
// their replays by the server.
struct DailyRace {
    std::string day, mode;
    int64_t run = 0;
    int score = 0;
    std::vector<int> hitsMs;
    bool hasFirst = false;  // the day's board has a first
    int64_t firstRun = 0;
    std::string firstName;
    int firstScore = 0;
    std::vector<int> firstHitsMs;
};
HttpRequest RaceRequest(const std::string& server, int64_t run, const std::string& key);
bool ReadRace(const HttpAnswer& answer, DailyRace& race, std::string& reason);

// Waits up to `timeoutMs` for the exchange `id` (at start-up and in the
// commands, never while a game is shown). False when it did not end in time;
// at once where no exchange can end while the program waits (the browser).
bool WaitForAnswer(int id, int timeoutMs, HttpAnswer& answer);

// What an answer that is no success says: the server's own words, or the
// status, or why no answer came.
std::string DescribeFailure(const HttpAnswer& answer);

// Every request asked, as many at once as the exchanges' slots allow, until
// `deadlineNs` (the monotonic clock): an answer for each, in order; status
// 0 with the error for one that had none in time.
constexpr const char* kNoAnswerInTime = "no answer in time";
std::vector<HttpAnswer> AskEach(const std::vector<HttpRequest>& requests, int64_t deadlineNs);
