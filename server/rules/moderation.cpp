/*
 * Lets a moderator list runs by status and decide on one of them, through HTTP routes that answer
 * in JSON. ListRuns and Decide both begin with Authorised, which looks the request's token up by
 * its hash; when it returns false the answer is already written and the handler must stop.
 * ListRuns then turns stored runs into JSON through Listed, while Decide checks the body before
 * ModerateRun changes anything. MakeModerator issues the tokens that Authorised later recognises,
 * so both must hash with HashKey. The route handlers hold a reference to the state, which must
 * therefore outlive the routes.
 */
#include "server/rules/moderation.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/rules/hand_figures.h"
#include "server/rules/hand_model.h"
#include "server/rules/json_answers.h"
#include "server/rules/moderation_page.h"
#include "server/rules/player_names.h"
#include "server/rules/secrets.h"
#include "server/rules/server_log.h"

using nlohmann::json;

namespace {

// Half the length of the token's text: BearerToken accepts exactly 64 characters, so a new value
// here shuts out every token made at the old length.
constexpr size_t kTokenBytes = 32;
constexpr size_t kReasonCharactersMax = 200;
constexpr int kListedRuns = 200;
constexpr int kApprovedShown = 5;  // of the player's earlier approved games, beside a held one

// A reason is shown to the run's owner: one line of 1 to 200 characters, no
// control character (the JSON parser has made sure of its UTF-8).
bool WellFormedReason(const std::string& reason) {
    size_t characters = 0;
    // The bytes must be read as unsigned: where char is signed, a byte from 0x80 up would be
    // negative, fall below 0x20 and refuse every reason written in Japanese.
    for (unsigned char c : reason) {
        if (c < 0x20 || c == 0x7f)
            return false;
        // UTF-8 continuation bytes have the form 10xxxxxx, and skipping them counts code points:
        // "é" is 0xC3 0xA9 and adds one, not two.
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters >= 1 && characters <= kReasonCharactersMax;
}

std::string BearerToken(const HttpRequest& request) {
    std::string header = HeaderValue(request, "Authorization");
    const std::string scheme = "Bearer ";
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    std::string token = header.rfind(scheme, 0) == 0 ? header.substr(scheme.size()) : "";
    // A token of the wrong length counts as none, so callers need only test for empty and no
    // lookup is spent on it.
    return token.size() == 2 * kTokenBytes ? token : "";
}

// The moderator whose token the request carries; answered 401 otherwise.
bool Authorised(ServerState& state, const HttpRequest& request, HttpResponse& response, int64_t& id,
                std::string& name) {
    // The rate is spent before the token is read, so a wrong token costs a request as much as a
    // right one.
    if (!WithinRate(state, state.moderation, request, response))
        return false;
    std::string token = BearerToken(request);
    if (token.empty()) {
        SetHeader(response, "WWW-Authenticate", "Bearer");
        Refuse(response, 401, "a moderator's token is needed (Authorization: Bearer TOKEN)");
        return false;
    }
    switch (FindModerator(state.store, HashKey(token), id, name)) {
        case ModeratorLookup::Found:
            return true;
        case ModeratorLookup::Unknown:
            SetHeader(response, "WWW-Authenticate", "Bearer");
            Refuse(response, 401, "no moderator holds this token");
            return false;
        case ModeratorLookup::Unavailable:
            break;
    }
    // A database that does not answer is kept apart from an unknown token: the moderator may retry
    // with the same one, and ModeratorAsking recognises this case by its status 503.
    Unavailable(response);
    return false;
}

json Figures(const HandFigures& hand) {
    return json{{"throughput_bits_per_s", hand.throughputBitsPerSecond},
                {"reaction_ms", hand.reactionMs},
                {"press_interval_min_ms", hand.pressIntervalMinMs},
                {"spread_min", hand.spreadMin},
                {"hits_below_floor_percent", hand.hitsBelowFloorPercent},
                {"peak_step_factor", hand.peakStepFactor}};
}

// The figures the model of the hand kept for a game (null for a game
// judged before they were kept).
json HandOf(const ModeratedRun& run) {
    // With exceptions turned off, empty or malformed text parses to a discarded value, which is
    // not an object and so becomes null as well.
    json hand = json::parse(run.hand, nullptr, false);
    return hand.is_object() ? hand : json(nullptr);
}

json Listed(const ServerState& state, const ModeratedRun& run) {
    json entry{{"run", run.run},
               {"name", run.name},
               {"mode", run.mode},
               {"score", run.score},
               {"ceiling", ModeCeiling(state.limits, run.mode)},
               {"date", IsoTime(run.playedMs)},
               {"status", run.status},
               {"reason", run.reason},
               {"hand", HandOf(run)},
               {"watch", "/?watch=" + std::to_string(run.run)},
               {"replay", "/api/v1/replays/" + std::to_string(run.run)}};
    // Without a rank above zero both keys are left out, and the page's script shows "-" for the
    // missing rank. An empty board goes out as null, which the script labels as the all-time
    // board.
    if (run.heldRank > 0) {
        entry["would_rank"] = run.heldRank;
        entry["board"] = run.heldBoard.empty() ? json(nullptr) : json(run.heldBoard);
    }
    return entry;
}

void ListRuns(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    int64_t moderator = 0;
    std::string name;
    if (!Authorised(state, request, response, moderator, name))
        return;
    std::string status = QueryValueOr(request, "status", "held");
    if (status != "held" && status != "ranked" && status != "removed" && status != "refused" &&
        status != "unranked")
        return Refuse(response, 400,
                      "the status must be held, ranked, removed, refused or unranked");
    std::vector<ModeratedRun> runs;
    if (!RunsWithStatus(state.store, status, kListedRuns, runs))
        return Unavailable(response);
    json listed = json::array();
    for (const ModeratedRun& run : runs) {
        json entry = Listed(state, run);
        // Beside a held game, the player's own approved ones: how this hand
        // played when a moderator watched it.
        if (status == "held") {
            std::vector<ModeratedRun> approved;
            // This is one more read for each held run, and a failure in any of them gives up the
            // whole answer, so a moderator never takes a missing history for an empty one.
            if (!ApprovedGamesBefore(state.store, run.run, kApprovedShown, approved))
                return Unavailable(response);
            // Sent even when empty, because the page's script reads its length without checking
            // that the key exists.
            json earlier = json::array();
            for (const ModeratedRun& game : approved)
                earlier.push_back(Listed(state, game));
            entry["approved_before"] = earlier;
        }
        listed.push_back(entry);
    }
    json ceilings = json::object();
    for (const ModeScoreCeiling& ceiling : state.limits.ceilings)
        ceilings[ceiling.mode] = ceiling.score;
    Answer(response, 200,
           json{{"moderator", name},
                {"runs", listed},
                {"ceilings", ceilings},
                {"figures", json{{"mouse", Figures(kMouseHand)}, {"touch", Figures(kTouchHand)}}}});
}

void Decide(ServerState& state, const HttpRequest& request, HttpResponse& response) {
    int64_t moderator = 0;
    std::string name;
    if (!Authorised(state, request, response, moderator, name))
        return;
    int64_t run = 0;
    if (!ParseRunId(request.pathParameters[0], run))
        return Refuse(response, 404, "no such run");
    json body = json::parse(request.body, nullptr, false);
    // The order matters: body["action"] throws on an array or a number, so the object test has to
    // come first.
    if (body.is_discarded() || !body.is_object() || !body.contains("action") ||
        !body["action"].is_string())
        return Refuse(response, 400, "the body must be {\"action\": ..., \"reason\": ...}");
    std::string action = body["action"];
    // A missing reason, or one that is not a string, becomes empty: harmless for an approval,
    // answered 422 for the other two actions.
    std::string reason = body.contains("reason") && body["reason"].is_string()
                             ? body["reason"].get<std::string>()
                             : "";
    if (action != "approve" && action != "refuse" && action != "remove")
        return Refuse(response, 400, "the action must be approve, refuse or remove");
    if (action != "approve" && !WellFormedReason(reason))
        return Refuse(response, 422,
                      "a refusal or a removal needs a reason of 1 to 200 characters on one line");
    // The page sends its reason field with every action; clearing it here keeps an approval's text
    // out of both the store and the log.
    if (action == "approve")
        reason.clear();
    switch (ModerateRun(state.store, run, moderator, action, reason, NowMs())) {
        case Moderation::Done:
            // Answers kept from before the decision could still show the run as it was, so they
            // are dropped once the change is made.
            ForgetAnswers(state.answers);
            break;
        case Moderation::Unknown:
            return Refuse(response, 404, "no such run");
        case Moderation::NotApplicable:
            return Refuse(response, 409,
                          action == "remove" ? "the run is neither ranked nor held"
                                             : "the run does not wait for a moderator");
        case Moderation::Unavailable:
            return Unavailable(response);
    }
    // Only a decision that took effect gets this far, as the other outcomes have returned above.
    LogLine(json{{"event", "moderation"},
                 {"moderator", name},
                 {"action", action},
                 {"run", run},
                 {"reason", reason}});
    // Worked out from the action, not read back from the store. The last branch can only mean
    // "remove", since other actions were refused earlier.
    const char* status = action == "approve"  ? "ranked"
                         : action == "refuse" ? "refused"
                                              : "removed";
    Answer(response, 200, json{{"run", run}, {"status", status}});
}

}  // namespace

void AddModerationRoutes(Routes& routes, ServerState& state) {
    // Dividing by 60.0 keeps the fraction: 90 requests a minute give 1.5 a second, where
    // whole-number division would give 1.
    state.moderation.perSecond = state.limits.requestsPerMinute / 60.0;
    state.moderation.burst = state.limits.requestBurst;
    state.moderation.name = "moderation";
    state.moderation.shared = true;  // a token's guesser gets one bucket in a cluster
    AddRoute(routes, "GET", "/api/v1/moderation/runs",
             [&state](const HttpRequest& request, HttpResponse& response) {
                 ListRuns(state, request, response);
             });
    // The part of the path matched by * reaches Decide as pathParameters[0].
    AddRoute(routes, "POST", "/api/v1/moderation/runs/*",
             [&state](const HttpRequest& request, HttpResponse& response) {
                 Decide(state, request, response);
             });
    // No token is asked for here, since opening a page in a browser does not send the
    // Authorization header. The runs themselves come from the JSON routes, which do ask.
    AddRoute(routes, "GET", "/moderation", [](const HttpRequest&, HttpResponse& response) {
        // Scripts may come only from this server's own files, so an inline script or onclick
        // attribute added to the page would not run. Inline style is allowed because the page
        // carries its own style block.
        SetHeader(response, "Content-Security-Policy",
                  "default-src 'none'; script-src 'self'; connect-src 'self'; "
                  "style-src 'unsafe-inline'");
        SetHeader(response, "Cache-Control", "no-store");
        SetContent(response, kModerationPage, "text/html; charset=utf-8");
    });
    AddRoute(routes, "GET", "/moderation.js", [](const HttpRequest&, HttpResponse& response) {
        SetHeader(response, "Cache-Control", "no-store");
        SetContent(response, kModerationScript, "text/javascript; charset=utf-8");
    });
}

ModeratorCheck ModeratorAsking(ServerState& state, const HttpRequest& request) {
    if (BearerToken(request).empty())
        return ModeratorCheck::No;  // anyone's request: no moderator's rate spent on it
    // Takes whatever refusal Authorised writes, so the caller's own response stays untouched; only
    // the status is looked at afterwards.
    HttpResponse refused;
    int64_t id = 0;
    std::string name;
    if (Authorised(state, request, refused, id, name))
        return ModeratorCheck::Yes;
    return refused.status == 503 ? ModeratorCheck::Unavailable : ModeratorCheck::No;
}

bool MakeModerator(Store& store, const std::string& rawName, std::string& token,
                   std::string& reason) {
    std::string name;
    if (!NormalisePlayerName(rawName, name, reason)) {
        reason = "--add-moderator " + rawName + ": " + reason;
        return false;
    }
    if (!RandomHex(kTokenBytes, token)) {
        reason = "no random numbers to be had";
        return false;
    }
    // Only the hash is stored, so the token cannot be shown again later. If this fails, `token` is
    // already filled but belongs to nobody: use it only when the result is true.
    if (!AddModerator(store, name, HashKey(token), NowMs())) {
        reason = "--add-moderator " + name + ": the name is taken (or the database did not answer)";
        return false;
    }
    return true;
}
