/*
 * Answers the game's interface under /api/v1/ and the rankings page, turning each request into
 * checks, store calls and a JSON, page or file answer. AddRoutes binds the handlers to one shared
 * ServerState; those of the route table run only after WithinRate has let the address through. A
 * run passes through them in order: IssueTicket stores an id and a seed, NoteBegun records game
 * starts against that ticket, SubmitRun checks the replay against the seed and queues it, then
 * ShowRun and ShowRace read the result. Helpers that return false have already written the
 * refusal, so their callers just return.
 */
#include "server/rules/api.h"

#include <openssl/evp.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/modes.h"
#include "server/rules/boards.h"
#include "server/rules/daily.h"
#include "server/rules/json_answers.h"
#include "server/rules/moderation.h"
#include "server/rules/player_names.h"
#include "server/rules/rankings_page.h"
#include "server/rules/records.h"
#include "server/rules/secrets.h"
#include "server/rules/verification.h"

using nlohmann::json;

namespace {

// The most entries asked for on one board, by the JSON ranking and by the page alike.
constexpr int kRankingSize = 100;

// Strict base64: empty text, or a length that is not a multiple of four, is refused.
// EVP_DecodeBlock counts padding as zero bytes, so they are cut afterwards: "TWE=" decodes to 3
// bytes with 1 sign of padding, leaving the 2 bytes "Ma".
bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    bytes.resize(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // For text made of '=' alone the search finds nothing and the sum wraps round to the whole
    // size, so "====" counts 4 and is refused below.
    size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2)
        return false;
    bytes.resize(static_cast<size_t>(length) - padding);
    return true;
}

// An absent header gives an empty key; both callers pass it through WellFormedKey before they hash
// it.
std::string PlayerKey(const HttpRequest& request) {
    return HeaderValue(request, "X-Player-Key");
}

// A body that names its player: a JSON object whose `fields` ("name" and
// "key" among them) are strings, checked in that order, the name normalised
// and the key well formed. False when it is not (answered).
bool ReadNamedBody(const HttpRequest& request, std::initializer_list<const char*> fields,
                   json& body, std::string& name, std::string& key, HttpResponse& response) {
    // With exceptions off, broken JSON comes back as a discarded value, so it can be answered with
    // a 400 instead of a throw.
    body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        Refuse(response, 400, "the body is not a JSON object");
        return false;
    }
    // Must run before any field is read: converting a missing or non-string value to std::string
    // throws. The callers' own reads of "ticket" and "replay" rely on this loop too, so a field
    // they use has to be in `fields`.
    for (const char* field : fields) {
        if (!body.contains(field) || !body[field].is_string()) {
            Refuse(response, 400,
                   std::string("the field \"") + field + "\" is missing or not a string");
            return false;
        }
    }
    std::string reason;
    // Callers go on with `name` as written here, not with the text in the body.
    if (!NormalisePlayerName(body["name"], name, reason)) {
        Refuse(response, 422, reason);
        return false;
    }
    key = body["key"];
    if (!WellFormedKey(key)) {
        Refuse(response, 400, "the key must be 32 to 128 letters, digits, '-' or '_'");
        return false;
    }
    return true;
}

// A ticket that cannot serve a run: found unusable before the replay is
// read, or again when the run is stored.
void RefuseTicket(HttpResponse& response, TicketState state) {
    // Usable is no refusal and no caller passes it on purpose; it shares the last case so that the
    // switch names every state without a default.
    switch (state) {
        case TicketState::Unknown:
            return Refuse(response, 404, "no such ticket");
        case TicketState::Used:
            return Refuse(response, 409, "the ticket was used before");
        case TicketState::Expired:
            return Refuse(response, 410, "the ticket has expired");
        case TicketState::Unavailable:
        case TicketState::Usable:
            return Unavailable(response);
    }
}

// A ticket for a run; with {"daily": true}, for the day's daily run: the
// day's seed (the same for everyone that day, unknown before it) and the day
// it serves, in Japan's time.
void IssueTicket(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    bool daily = false;
    // An empty body is a plain request for an ordinary ticket.
    if (!request.body.empty()) {
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return Refuse(response, 400, "the body is not a JSON object");
        if (body.contains("daily") && !body["daily"].is_boolean())
            return Refuse(response, 400, "the field \"daily\" is not true or false");
        // The type check above has to come first: value() gives the default only for an absent
        // field and throws for one of another type.
        daily = body.value("daily", false);
    }
    std::string id;
    uint32_t seed = 0;
    if (!RandomHex(16, id) || !RandomSeed(seed))
        return Refuse(response, 500, "no random numbers to be had");
    int64_t now = NowMs();
    // Day, seed and expiry all come from the one `now`, so a request at Japan's midnight cannot
    // mix two days. An empty day marks an ordinary ticket, which is how SubmitRun tells the two
    // apart.
    std::string day = daily ? JapanDay(now) : "";
    if (daily)
        seed = DailySeed(state.dailySecret, day);
    int64_t expires = now + state.limits.ticketLifetimeMs;
    // Stored before it is told: a client is not handed a ticket that the store failed to take.
    if (!AddTicket(state.store, id, seed, now, expires, day))
        return Unavailable(response);
    json answer{{"ticket", id}, {"seed", seed}, {"expires", IsoTime(expires)}};
    if (daily)
        answer["daily"] = day;
    Answer(response, 201, answer);
}

// A game's entry in a run's answer: its rank once ranked, the rank it would
// take while a moderator holds it.
json GameEntry(const GameStanding& game) {
    // "rank" and "percentile" are present in every entry, null while unranked; the other two
    // appear only for a held game. A game with rank 0, heldRank 7 and no heldBoard gives rank
    // null, percentile null, would_rank 7 and board null.
    json entry{{"mode", game.mode}, {"score", game.score}};
    entry["rank"] = game.rank > 0 ? json(game.rank) : json(nullptr);
    entry["percentile"] = game.rank > 0 ? json(game.percentile) : json(nullptr);
    if (game.heldRank > 0) {
        entry["would_rank"] = game.heldRank;
        entry["board"] = game.heldBoard.empty() ? json(nullptr) : json(game.heldBoard);
    }
    return entry;
}

json GameEntries(const RunState& run) {
    // Starts as an array so that a run without games gives [] and not null.
    json games = json::array();
    for (const GameStanding& game : run.games)
        games.push_back(GameEntry(game));
    return games;
}

// A used ticket: the same player's same replay, sent again because the
// first answer was lost, is accepted as the first time and told its verdict
// as it now stands; anything else is refused.
void AnswerSentAgain(ServerState& state, const std::string& ticket, const std::string& key,
                     const std::vector<unsigned char>& replay, HttpResponse& response) {
    int64_t run = 0;
    std::string next;
    // The store is asked with the key's hash, not the key. `run` and `next` are used below only
    // after Same.
    switch (FindSameSubmission(state.store, ticket, HashKey(key), replay, run, next)) {
        case SubmittedRunLookup::Same:
            break;
        case SubmittedRunLookup::Other:
            return RefuseTicket(response, TicketState::Used);
        case SubmittedRunLookup::Unavailable:
            return Unavailable(response);
    }
    RunState standing;
    // The lookup above has just matched this run to this key, so any result but Found is treated
    // as the store failing, not as a refusal of the player.
    if (LookUpRun(state.store, run, HashKey(key), standing) != RunLookup::Found)
        return Unavailable(response);
    json answer{{"run", run}, {"status", standing.status}, {"next", next}};
    if (!standing.reason.empty())
        answer["reason"] = standing.reason;
    // A queued run has no verdict yet, so "games" is left out instead of being sent empty.
    if (standing.status != "queued")
        answer["games"] = GameEntries(standing);
    Answer(response, 202, answer);
}

// A game's countdown began on `frame` of the run the ticket serves: noted
// with the server's own time, never waited for by the game.
void NoteBegun(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    // The pattern has one "*", so a matched request carries exactly one parameter, and Matches
    // lets no empty one through: /api/v1/tickets/ab12/begun gives "ab12".
    std::string ticket = request.pathParameters[0];
    // A ticket of the wrong form is answered like an unknown one, without asking the store.
    if (ticket.size() > 64 || ticket.find_first_not_of("0123456789abcdef") != std::string::npos)
        return RefuseTicket(response, TicketState::Unknown);
    json body = json::parse(request.body, nullptr, false);
    // The order matters: the object test guards the field access, and the unsigned test guards the
    // read, turning away -1, 3.0 and "3". The bound then keeps the cast to int64_t below in range.
    if (body.is_discarded() || !body.is_object() || !body.contains("frame") ||
        !body["frame"].is_number_unsigned() ||
        body["frame"].get<uint64_t>() > RunFramesMax(state.limits))
        return Refuse(response, 400,
                      "the body must be {\"frame\": N}, N the run's frame the countdown began on");
    int64_t frame = static_cast<int64_t>(body["frame"].get<uint64_t>());
    switch (NoteGameStart(state.store, ticket, frame, NowMs(), state.limits.startsPerRunMax)) {
        case StartNote::Noted:
            return Answer(response, 202, json{{"ticket", ticket}, {"frame", frame}});
        case StartNote::TicketUnknown:
            return RefuseTicket(response, TicketState::Unknown);
        case StartNote::TicketExpired:
            return RefuseTicket(response, TicketState::Expired);
        case StartNote::TooMany:
            return Refuse(response, 429, "more games begun in this run than a ticket's life holds");
        case StartNote::Unavailable:
            return Unavailable(response);
    }
}

// Checks go from cheap to costly: the body's form and size, the queue's length, the ticket, the
// replay file, the timing. Only QueueRun at the end queues the run, so a refusal before it leaves
// none behind.
void SubmitRun(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    json body;
    std::string name, key, reason;
    if (!ReadNamedBody(request, {"ticket", "name", "key", "replay"}, body, name, key, response))
        return;
    std::string ticket = body["ticket"];
    // A reference into `body`, which spares a copy of a large string; `body` must stay unchanged
    // while it is in use.
    const std::string& encoded = body["replay"].get_ref<const std::string&>();
    // Checked before decoding, so an oversized text costs no buffer. With a limit of 100 bytes the
    // bound is 102 / 3 * 4 = 136 characters; those can still hold 102 bytes, hence the second
    // check after decoding.
    if (encoded.size() > (state.limits.replayBytesMax + 2) / 3 * 4)
        return Refuse(response, 413, "the replay is larger than a run can be");
    std::vector<unsigned char> replay;
    if (!DecodeBase64(encoded, replay))
        return Refuse(response, 400, "the replay is not base64");
    // The bound is the decoded size's: base64's length rounds up to a quad.
    if (replay.size() > state.limits.replayBytesMax)
        return Refuse(response, 413, "the replay is larger than a run can be");
    // A negative count means the store could not answer; 0 is an empty queue.
    int64_t queued = QueuedRunCount(state.store);
    if (queued < 0)
        return Unavailable(response);
    if (queued >= state.limits.queuedRunsMax) {
        SetHeader(response, "Retry-After", "30");
        return Refuse(response, 503, "too many runs wait for their verification; try again later");
    }
    // One instant serves the ticket's expiry, the daily's date, the timing check and the queue
    // entry, so they cannot disagree.
    int64_t now = NowMs();
    uint32_t seed = 0;
    int64_t issued = 0;
    std::string daily;
    // Also fills in the seed, the time of issue and the daily's date, which the checks below
    // compare the replay with.
    TicketState found = FindTicket(state.store, ticket, now, seed, issued, &daily);
    // Comes before the check of the day: a daily sent in time whose answer was lost still gets its
    // verdict when it is sent again after midnight.
    if (found == TicketState::Used)
        return AnswerSentAgain(state, ticket, key, replay, response);
    // A daily run's games are sent on its day (in Japan's time) only.
    if (found == TicketState::Usable && !daily.empty() && daily != JapanDay(now))
        return Refuse(response, 410,
                      "the daily of " + daily + " is over: today's daily needs today's ticket");
    if (found != TicketState::Usable)
        return RefuseTicket(response, found);
    uint64_t frames = 0;
    // The replay is held against the ticket's own seed, so a file from another ticket's run does
    // not fit. `frames` comes out of this check and feeds the timing check and the follow-on
    // ticket.
    if (!CheckReplayFile(replay, seed, RunFramesMax(state.limits), frames, reason))
        return Refuse(response, 422, reason);
    // Null means the timing is acceptable; otherwise the text is the reason to send.
    if (const char* late = CheckRunTiming(frames, issued, now, state.limits))
        return Refuse(response, 422, late);
    // The ticket for the player's next run is drawn now and queued along with this one, so the
    // same answer can carry it as "next" without another request.
    FollowOn next{"", static_cast<int64_t>(frames)};
    if (!RandomHex(16, next.ticket))
        return Refuse(response, 500, "no random numbers to be had");
    // Optional, so a missing or ill-typed value leaves -1 and does not refuse the run. The cap is
    // applied while the number is still unsigned, so a huge one cannot turn negative in the cast:
    // 90000000 becomes 86400000.
    int64_t waited = -1;
    if (body.contains("waited_ms") && body["waited_ms"].is_number_unsigned())
        waited = static_cast<int64_t>(
            std::min<uint64_t>(body["waited_ms"].get<uint64_t>(), 86400000ull));
    int64_t run = 0;
    // The ticket was usable a moment ago, but another request may have spent it since, so its
    // states are handled again here. A copy of the same submission that loses this race is
    // answered as one sent again.
    switch (QueueRun(state.store, ticket, name, HashKey(key), replay, now, next, run, waited)) {
        case Submission::Queued:
            return Answer(response, 202,
                          json{{"run", run}, {"status", "queued"}, {"next", next.ticket}});
        case Submission::TicketUnknown:
            return RefuseTicket(response, TicketState::Unknown);
        case Submission::TicketUsed:
            return AnswerSentAgain(state, ticket, key, replay, response);
        case Submission::TicketExpired:
            return RefuseTicket(response, TicketState::Expired);
        case Submission::NameTaken:
            return Refuse(response, 403, "the name belongs to another player's key");
        case Submission::Failed:
            break;
    }
    Unavailable(response);
}

// A name chosen by a player: taken for the key now, so that a name that is
// another's is refused when it is chosen, not after a whole game.
void ClaimNameForKey(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    json body;
    std::string name, key;
    if (!ReadNamedBody(request, {"name", "key"}, body, name, key, response))
        return;
    // The answer carries the normalised name, which may differ from what was typed.
    switch (ClaimPlayerName(state.store, name, HashKey(key))) {
        case NameClaim::Yours:
            return Answer(response, 200, json{{"name", name}, {"status", "yours"}});
        case NameClaim::Taken:
            return Refuse(response, 403, "the name belongs to another player's key");
        case NameClaim::Unavailable:
            return Unavailable(response);
    }
}

// The run the path names, asked about by its owner's key; false when it is
// not theirs to ask about (answered).
bool OwnRun(ServerState& state, const HttpRequest& request, HttpResponse& response, int64_t& id,
            RunState& run) {
    // `id` and `run` are for use only when this returns true. The number and the key's form are
    // checked before the store is asked, and only the key's hash is passed to it.
    if (!ParseRunId(request.pathParameters[0], id)) {
        Refuse(response, 404, "no such run");
        return false;
    }
    std::string key = PlayerKey(request);
    if (!WellFormedKey(key)) {
        Refuse(response, 401, "the player's key is missing (header X-Player-Key)");
        return false;
    }
    switch (LookUpRun(state.store, id, HashKey(key), run)) {
        case RunLookup::Unknown:
            Refuse(response, 404, "no such run");
            return false;
        case RunLookup::WrongKey:
            Refuse(response, 403, "the run is another player's");
            return false;
        case RunLookup::Unavailable:
            Unavailable(response);
            return false;
        case RunLookup::Found:
            return true;
    }
    // Every named case has returned; this serves only a value outside them.
    return false;
}

void ShowRun(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    int64_t id = 0;
    RunState run;
    if (!OwnRun(state, request, response, id, run))
        return;
    json answer{{"status", run.status}, {"reason", run.reason}, {"games", GameEntries(run)}};
    std::string day;
    std::vector<std::string> days;
    // An empty day afterwards means an ordinary run, whose answer then has no "daily" at all.
    if (!DailyOfRun(state.store, id, day, days))
        return Unavailable(response);
    if (!day.empty()) {
        // Its place on the day's board, once it is ranked there.
        json daily{{"date", day}, {"streak", StreakTo(day, days)}, {"rank", nullptr}, {"of", 0}};
        // `higher` counts the games ahead of this one, so 4 ahead means rank 5. "of" is filled in
        // even for a game not ranked yet, while "rank" stays null until it is.
        for (const GameStanding& game : run.games) {
            int64_t higher = 0, all = 0;
            if (!DailyStanding(state.store, day, game.mode, game.score, higher, all))
                return Unavailable(response);
            daily["of"] = all;
            if (game.rank > 0)
                daily["rank"] = higher + 1;
        }
        answer["daily"] = daily;
    }
    Answer(response, 200, answer);
}

// When each hit of a run's game came, from its replay played again; kept,
// since a verified replay never changes. False when it cannot be told.
bool HitTimesOfRun(ServerState& state, int64_t id, std::vector<int>& hitsMs) {
    {
        // Held only for the lookup. The times are copied out under the lock, since another request
        // may clear the map as soon as it is released.
        std::lock_guard<std::mutex> hold(state.hitTimes.lock);
        auto kept = state.hitTimes.byRun.find(id);
        if (kept != state.hitTimes.byRun.end()) {
            hitsMs = kept->second;
            return true;
        }
    }
    // The replay is loaded and played without the lock, so other runs' times stay within reach.
    // Two requests for one run may both do the work and then store the same times. A failure is
    // not kept, so the next request tries again.
    StoredReplay stored;
    if (RunReplay(state.store, id, stored) != ReplayLookup::Found ||
        !HitTimesOfReplay(stored.replay, hitsMs))
        return false;
    std::lock_guard<std::mutex> hold(state.hitTimes.lock);
    // A full map is emptied whole, which bounds memory without tracking use; the times dropped are
    // worked out again when asked for.
    if (state.hitTimes.byRun.size() >= kHitTimesKept)
        state.hitTimes.byRun.clear();
    state.hitTimes.byRun[id] = hitsMs;
    return true;
}

// A daily game's race: its hits over the game's 30 seconds beside those of
// the day's first (the top of its day's board), both from their replays.
void ShowRace(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    int64_t id = 0;
    RunState run;
    if (!OwnRun(state, request, response, id, run))
        return;
    // Told apart from the 404 below so that a client knows to ask again later.
    if (run.status == "queued")
        return Refuse(response, 409, "the run is not verified yet");
    std::string day;
    std::vector<std::string> days;
    if (!DailyOfRun(state.store, id, day, days))
        return Unavailable(response);
    // Having no games is checked here also because front() below needs one.
    if (day.empty() || run.games.empty())
        return Refuse(response, 404, "the run is not a daily game");
    const GameStanding& game = run.games.front();
    std::vector<RankingEntry> top;
    std::vector<int> hits;
    // A limit of 1 asks for the top of the board alone. It may be empty, in which case "first"
    // stays null.
    if (!DailyBoard(state.store, day, game.mode, 1, top) || !HitTimesOfRun(state, id, hits))
        return Unavailable(response);
    json answer{{"date", day},
                {"mode", game.mode},
                {"mine", {{"run", id}, {"score", game.score}, {"hits", hits}}},
                {"first", nullptr}};
    if (!top.empty()) {
        std::vector<int> firstHits;
        // When the player leads the day this is the same run again, and its times are usually
        // still kept from the call above.
        if (!HitTimesOfRun(state, top[0].run, firstHits))
            return Unavailable(response);
        answer["first"] = {{"run", top[0].run},
                           {"name", top[0].name},
                           {"score", top[0].score},
                           {"hits", firstHits}};
    }
    // Private because the answer depends on the player's key; no-cache because the day's first may
    // change.
    SetHeader(response, "Cache-Control", "private, no-cache");
    Answer(response, 200, answer);
}

void ShowRanking(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    std::string mode = request.pathParameters[0];
    const ModeInfo* info = FindModeNamed(mode.c_str());
    if (info == nullptr)
        return Refuse(response, 404, "no such mode (normal, hard or kusomuzu)");
    std::string period = QueryValueOr(request, "period", "all");
    int64_t now = NowMs();
    bool daily = period == "daily";
    // Without a date the daily board is today's in Japan. For other periods the day stays empty
    // and a "date" in the query is ignored.
    std::string day = daily ? QueryValueOr(request, "date", JapanDay(now).c_str()) : "";
    if (daily && !WellFormedDay(day))
        return Refuse(response, 400, "the date must be a day as YYYY-MM-DD");
    // A daily board is chosen by its day, so it needs no start. A period that PeriodStartMs does
    // not know comes back negative.
    int64_t since = daily ? 0 : PeriodStartMs(period, now);
    if (since < 0)
        return Refuse(response, 400, "the period must be day, week, all or daily");
    // Holds everything the board depends on, for instance "ranking normal daily 0 2026-12-16".
    // Whatever is added to the query below must be added here too, or one question would get
    // another's answer.
    std::string key = "ranking " + mode + " " + period + " " + std::to_string(since) + " " + day;
    // The function is called, if at all, before AnswerFromCache returns, so capturing locals by
    // reference is sound. An answer other than 200 is not kept.
    AnswerFromCache(state.answers, key, now, request, response, [&](HttpResponse& made) {
        std::vector<RankingEntry> top;
        if (!(daily ? DailyBoard(state.store, day, mode, kRankingSize, top)
                    : TopGames(state.store, mode, since, kRankingSize, top)))
            return Unavailable(made);
        json entries = json::array();
        for (const RankingEntry& entry : top) {
            entries.push_back(json{{"rank", entry.rank},
                                   {"name", entry.name},
                                   {"score", entry.score},
                                   {"date", IsoTime(entry.playedMs)},
                                   {"run", entry.run}});
        }
        json board{
            {"mode", mode}, {"title", info->title}, {"period", period}, {"entries", entries}};
        if (daily)
            board["date"] = day;
        Answer(made, 200, board);
    });
    // Only now is the outcome known: a failure must not be marked as public, or caches could go on
    // serving it.
    if (response.status == 200 || response.status == 304)
        SetHeader(response, "Cache-Control", "public, max-age=10");
}

void ShowPage(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    std::string period = QueryValueOr(request, "period", "all");
    int64_t now = NowMs();
    bool daily = period == "daily";
    std::string today = JapanDay(now);
    std::string day = daily ? QueryValueOr(request, "date", today.c_str()) : "";
    if (daily && !WellFormedDay(day))
        return Refuse(response, 400, "the date must be a day as YYYY-MM-DD");
    int64_t since = daily ? 0 : PeriodStartMs(period, now);
    if (since < 0)
        return Refuse(response, 400, "the period must be day, week, all or daily");
    // Ends with `today`, unlike the key in ShowRanking, because the page is made from it as well:
    // "page daily 0 2026-12-15 2026-12-16" is made afresh once Japan's date moves on.
    std::string key = "page " + period + " " + std::to_string(since) + " " + day + " " + today;
    AnswerFromCache(state.answers, key, now, request, response, [&](HttpResponse& made) {
        std::vector<ModeRanking> modes;
        for (const ModeInfo& mode : kModes) {
            modes.push_back(ModeRanking{mode.name, mode.title, {}});
            // Points into the vector's last element, so it must not be used after the next
            // push_back, which may move the elements.
            std::vector<RankingEntry>& entries = modes.back().entries;
            // One board that cannot be read ends the whole page; a page with a mode missing is
            // neither sent nor kept.
            if (!(daily ? DailyBoard(state.store, day, mode.name, kRankingSize, entries)
                        : TopGames(state.store, mode.name, since, kRankingSize, entries)))
                return Unavailable(made);
        }
        made.status = 200;
        SetContent(made, RankingsPage(period, modes, day, today), "text/html; charset=utf-8");
    });
    if (response.status != 200 && response.status != 304)
        return;
    SetHeader(response, "Cache-Control", "public, max-age=10");
    // Scripts may come from this server only, as /local-times.js does; inline scripts do not run,
    // inline styles do.
    SetHeader(response, "Content-Security-Policy",
              "default-src 'none'; style-src 'unsafe-inline'; script-src 'self'");
}

// A ranked game's replay is anyone's to watch; any other run's (held,
// refused, unranked, removed, queued) only its owner's (X-Player-Key) and a
// moderator's (Authorization: Bearer). To anyone else it does not exist.
void SendReplay(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    // One text for a malformed number, an unknown run and a run the asker may not see, so the
    // answer does not reveal which it was.
    const char* none = "no ranked run of that number";
    int64_t id = 0;
    StoredReplay stored;
    if (!ParseRunId(request.pathParameters[0], id))
        return Refuse(response, 404, none);
    switch (RunReplay(state.store, id, stored)) {
        case ReplayLookup::Unknown:
            return Refuse(response, 404, none);
        case ReplayLookup::Unavailable:
            return Unavailable(response);
        case ReplayLookup::Found:
            break;
    }
    bool shown = stored.status == "ranked";
    if (!shown) {
        std::string key = PlayerKey(request);
        // The form is checked first, so a missing key is never hashed and compared.
        bool owner = WellFormedKey(key) && HashKey(key) == stored.keyHash;
        if (!owner) {
            // Asked only when the key does not settle it, so owners and ranked replays skip the
            // moderator check.
            switch (ModeratorAsking(state, request)) {
                case ModeratorCheck::Yes:
                    break;
                case ModeratorCheck::No:
                    return Refuse(response, 404, none);
                case ModeratorCheck::Unavailable:
                    return Unavailable(response);
            }
        }
    }
    // The file name is built from the parsed number, not from the path's text, so nothing in it
    // can break the quoting.
    SetHeader(response, "Content-Disposition",
              "attachment; filename=\"mirutafu-" + std::to_string(id) + ".replay\"");
    // A ranked game's replay never changes; another's is private and may
    // yet be ranked.
    SetHeader(response, "Cache-Control",
              shown ? "public, max-age=86400, immutable" : "private, no-store");
    // These two headers decide who gets the replay, so a cache must not reuse the answer across
    // them.
    if (!shown)
        SetHeader(response, "Vary", "Authorization, X-Player-Key");
    // Built from the byte range, so zero bytes inside the replay survive.
    SetContent(response, std::string(stored.replay.begin(), stored.replay.end()),
               "application/octet-stream");
}

}  // namespace

// Takes one token for the request's address; false means the 429 has been written. A rate of 0 or
// less switches the limiter off.
bool WithinRate(ServerState& state, RateLimiter& limiter, const HttpRequest& request,
                HttpResponse& response) {
    if (limiter.perSecond <= 0)
        return true;
    int retryAfter = 0;
    int64_t now = NowMs();
    // A shared limiter asks the store first. If the store cannot answer, this process's own bucket
    // decides, so an outage neither lifts the limit nor blocks everyone; a plain refusal by the
    // store is final and is not tried again locally.
    SharedToken token = limiter.shared
                            ? TakeSharedToken(state.store, limiter.name, request.remoteAddress,
                                              limiter.perSecond, limiter.burst, now, retryAfter)
                            : SharedToken::NotShared;
    bool taken = token == SharedToken::Taken ||
                 ((token == SharedToken::NotShared || token == SharedToken::Unavailable) &&
                  TakeToken(limiter, request.remoteAddress, now, retryAfter));
    if (taken)
        return true;
    // The wait comes from whichever bucket refused.
    SetHeader(response, "Retry-After", std::to_string(retryAfter));
    Refuse(response, 429, "too many requests from this address; try again later");
    return false;
}

namespace {

// The interface's routes, each behind its address's rate of requests.
struct LimitedRoute {
    const char* method;
    const char* pattern;
    // A pointer to a member, since the table is constant and the ServerState is known only when
    // AddRoutes runs. Routes that name the same limiter draw on one allowance per address: runs,
    // names and begun notes together.
    RateLimiter ServerState::*limiter;
    void (*answer)(ServerState&, const HttpRequest&, HttpResponse&);
};
const LimitedRoute kLimitedRoutes[] = {
    {"POST", "/api/v1/tickets", &ServerState::tickets, IssueTicket},
    {"POST", "/api/v1/runs", &ServerState::submissions, SubmitRun},
    {"POST", "/api/v1/names", &ServerState::submissions, ClaimNameForKey},
    {"POST", "/api/v1/tickets/*/begun", &ServerState::submissions, NoteBegun},
    {"GET", "/api/v1/runs/*", &ServerState::reads, ShowRun},
    {"GET", "/api/v1/runs/*/race", &ServerState::reads, ShowRace},
    {"GET", "/api/v1/rankings/*", &ServerState::reads, ShowRanking},
    {"GET", "/api/v1/replays/*", &ServerState::reads, SendReplay},
    {"GET", "/rankings", &ServerState::reads, ShowPage},
};

}  // namespace

// The handlers keep a reference to `state`, so it must outlive `routes`. Call this before serving
// starts: it fills the routes and the limiters without a lock.
void AddRoutes(Routes& routes, ServerState& state) {
    // Outside the table and so without a rate limit. Counting the queue doubles as the test that
    // the database answers.
    AddRoute(routes, "GET", "/api/v1/health", [&state](const HttpRequest&, HttpResponse& response) {
        int64_t queued = QueuedRunCount(state.store);
        if (queued < 0)
            return Refuse(response, 503, "the database does not answer");
        Answer(response, 200, json{{"status", "ok"}, {"queued", queued}});
    });
    for (RateLimiter* limiter : {&state.tickets, &state.submissions}) {
        // Dividing by 60.0 keeps the fraction: 30 a minute is 0.5 a second. A whole-number
        // division would give 0, which WithinRate takes for no limit.
        limiter->perSecond = state.limits.requestsPerMinute / 60.0;
        limiter->burst = state.limits.requestBurst;
        limiter->shared = true;
    }
    // The name goes to the store along with the address, which lets the two limiters be counted
    // apart there.
    state.tickets.name = "tickets";
    state.submissions.name = "submissions";
    // Reads stay in each process: a write to the database for every read
    // would cost more than the read (a cluster's balancer limits them for
    // all its processes; packaging/haproxy/).
    state.reads.name = "reads";
    state.reads.perSecond = state.limits.readsPerMinute / 60.0;
    state.reads.burst = state.limits.readBurst;
    for (const LimitedRoute& route : kLimitedRoutes) {
        // `route` is captured by copy and `state` by reference. The handler runs only when
        // WithinRate returns true; otherwise the response is already complete.
        AddRoute(routes, route.method, route.pattern,
                 [&state, route](const HttpRequest& request, HttpResponse& response) {
                     if (WithinRate(state, state.*route.limiter, request, response))
                         route.answer(state, request, response);
                 });
    }
    // This script and robots.txt are fixed text from memory that needs no database, so they carry
    // no limiter.
    AddRoute(routes, "GET", "/local-times.js", [](const HttpRequest&, HttpResponse& response) {
        SetHeader(response, "Cache-Control", "public, max-age=3600");
        SetContent(response, kLocalTimesScript, "text/javascript; charset=utf-8");
    });
    AddRoute(routes, "GET", "/robots.txt", [](const HttpRequest&, HttpResponse& response) {
        SetHeader(response, "Cache-Control", "public, max-age=86400");
        SetContent(response, kRobotsText, "text/plain; charset=utf-8");
    });
    // Added last: the first matching route answers, so those above win over any with the same
    // method and path.
    AddModerationRoutes(routes, state);
    // Until this is set, AnswerRequest gives its JSON 404 to pages as well.
    routes.notFoundPage = NotFoundPage();
}
