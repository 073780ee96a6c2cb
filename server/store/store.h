// The server's records: tickets, players, runs (which are also the queue of
// verifications) and the games reached. Every statement is prepared; every
// change is one transaction, synchronously written.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct StoreEngine;  // one per database engine (server/store/store_engine.h)

struct Store {
    const StoreEngine* engine = nullptr;
    void* connections = nullptr;        // the engine's own
    std::atomic<uint64_t> failures{0};  // calls the database did not answer
};

// Opens the database named "sqlite:PATH" (made if missing) or
// "postgresql://..." (or "postgres://...") and applies the migrations it has
// not had.
bool OpenStore(Store& store, const std::string& database, std::string& reason);
// Gives every player kept without a skeleton (names kept before there were
// skeletons) theirs, made by `skeleton`.
bool FillNameSkeletons(Store& store, std::string (*skeleton)(const std::string& name));
// A consistent copy of the database in `file` (written whole or not at all)
// while other processes go on using it; SQLite only (PostgreSQL's is
// pg_dump). False with the reason.
bool BackUpStore(Store& store, const std::string& file, std::string& reason);
void CloseStore(Store& store);

// `daily`: the day a daily ticket serves ("YYYY-MM-DD"), or empty.
bool AddTicket(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
               int64_t expiresMs, const std::string& daily = "");

// A ticket as kept. Whether it serves a submission is the rules' word
// (server/rules/records.h), asked inside the submission's transaction.
struct TicketRow {
    uint32_t seed = 0;
    int64_t issuedMs = 0;
    int64_t expiresMs = 0;
    bool used = false;
    int64_t minFrames = 0;  // a follow-on ticket's game must end after this frame
    std::string daily;      // the day a daily run's ticket serves, or empty
};
// Unavailable: the database did not answer (a refusal would be wrong).
enum class TicketRead { Found, Unknown, Unavailable };
TicketRead ReadTicket(Store& store, const std::string& id, TicketRow& row);

enum class TicketState { Usable, Unknown, Used, Expired, Unavailable };
// The rules' judgement of a found ticket at `nowMs` for a game ending on
// `frames`: Usable, Used or Expired.
using TicketRule = TicketState (*)(const TicketRow& row, int64_t nowMs, int64_t frames);

enum class Submission { Queued, TicketUnknown, TicketUsed, TicketExpired, NameTaken, Failed };
// The ticket handed on for the run's next game: the same seed, issue time and
// expiry, good only for a game that ends after `frames` (the game submitted
// now ends there). An empty `ticket` hands none on.
struct FollowOn {
    std::string ticket;
    int64_t frames = INT64_MAX;  // unknown: only a used ticket is refused
};
// In one transaction: the ticket judged by `rule` for a game ending on
// `followOn.frames` and used, the name taken for the key (or the key checked
// against that of the oldest name with the same `skeleton`), the run queued
// and the follow-on ticket added.
// `waitedMs`: how long the game says it waited to be sent (-1: it said not).
Submission StoreRun(Store& store, const std::string& ticket, const std::string& name,
                    const std::string& skeleton, const std::string& keyHash,
                    const std::vector<unsigned char>& replay, int64_t nowMs,
                    const FollowOn& followOn, TicketRule rule, int64_t& runId, int64_t waitedMs);

// The name taken for the key, as a submission takes it, before any game is
// sent: Taken when it (or a name that looks the same) is another key's.
enum class NameClaim { Yours, Taken, Unavailable };
NameClaim ClaimName(Store& store, const std::string& name, const std::string& skeleton,
                    const std::string& keyHash);

// The run a used ticket served, when the same player sent the same replay
// with it (a game sent again because its answer was lost): its number and
// the ticket it handed on.
enum class SubmittedRunLookup { Same, Other, Unavailable };
SubmittedRunLookup FindSameSubmission(Store& store, const std::string& ticket,
                                      const std::string& keyHash,
                                      const std::vector<unsigned char>& replay, int64_t& runId,
                                      std::string& nextTicket);

struct QueuedRun {
    int64_t id = 0;
    uint32_t seed = 0;
    int64_t beginsFrom = 0;   // its game must begin on or after this frame (a follow-on ticket's)
    std::string rootTicket;   // the run's first ticket, under which its games' starts are kept
    int64_t waitedMs = -1;    // how long the game says it waited to be sent; -1 unknown
    int64_t submittedMs = 0;  // the game's date in the rankings
    std::vector<unsigned char> replay;
    std::string daily;       // the day of a daily run, or empty
    bool firstGame = false;  // sent with the run's first ticket (not a follow-on)
};
// The oldest queued run whose lease has run out, leased until nowMs + leaseMs.
bool TakeQueuedRun(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run);
// The lease of a run still queued, renewed by the process verifying it:
// until `untilMs`.
bool RenewLease(Store& store, int64_t runId, int64_t untilMs);

// The verdict: "ranked", "unranked" or "held" (ranked once a moderator
// approves) with the game reached, or "refused".
struct Verdict {
    std::string status, reason, mode;
    int score = 0;
    int64_t playedMs = 0;
    int heldRank = 0;       // a held game: the rank it would take on `heldBoard`
    std::string heldBoard;  // "all", "week", "day", or "" for none
    std::string hand;       // the model of the hand's figures, as JSON
    std::string daily;      // the day this game is its key's daily game of, or empty
};
bool FinishRun(Store& store, int64_t runId, const Verdict& verdict);

// The ranked games of `mode` played since `sinceMs` that scored above
// `score`, counted up to `limit` (past a board's size the count stops);
// -1 when the database did not answer.
int64_t RankedAbove(Store& store, const std::string& mode, int64_t sinceMs, int score, int limit);

// What moderators decided of the games of the key that sent `runId`: the
// best score of its approved games in `mode` (-1: none), and whether their
// latest decision on any of its games was a refusal or a removal.
struct KeyRecord {
    int bestApproved = -1;
    bool watched = false;
};
bool KeyRecordOf(Store& store, int64_t runId, const std::string& mode, KeyRecord& record);

struct GameStanding {
    std::string mode;
    int score = 0;
    int rank = 0;             // among the ranked games of its mode (0: unranked)
    double percentile = 0.0;  // the share of them scoring lower
    int heldRank = 0;         // held: the rank it would take on `heldBoard`
    std::string heldBoard;
};
struct RunState {
    std::string status, reason;
    std::vector<GameStanding> games;
};
// A ranked game's standing from the counts of its mode's ranked games that
// scored higher, lower, and all of them.
void PlaceRankedGame(GameStanding& standing, int64_t higher, int64_t lower, int64_t all);

enum class RunLookup { Found, Unknown, WrongKey, Unavailable };
RunLookup LookUpRun(Store& store, int64_t runId, const std::string& keyHash, RunState& state);

struct RankingEntry {
    int rank = 0;
    std::string name;
    int score = 0;
    int64_t playedMs = 0;
    int64_t run = 0;
};
// False when the database did not answer.
bool TopGames(Store& store, const std::string& mode, int64_t sinceMs, int count,
              std::vector<RankingEntry>& entries);

// A run's replay file, its status and its owner's key's hash: who may have
// it is the rules' word.
struct StoredReplay {
    std::vector<unsigned char> replay;
    std::string status, keyHash;
};
enum class ReplayLookup { Found, Unknown, Unavailable };
ReplayLookup RunReplay(Store& store, int64_t runId, StoredReplay& stored);

// A game of the run that `ticket` serves began on `frame`: noted with the
// server's time (the first word for a frame stands), at most `perRunMax` a run.
enum class StartNote { Noted, TicketUnknown, TicketExpired, TooMany, Unavailable };
StartNote NoteGameStart(Store& store, const std::string& ticket, int64_t frame, int64_t nowMs,
                        int perRunMax);
// When the game of the run whose first ticket is `rootTicket` was heard
// beginning on `frame`.
enum class StartLookup { Found, Unknown, Unavailable };
StartLookup FindGameStart(Store& store, const std::string& rootTicket, int64_t frame,
                          int64_t& atMs);

// A token of the client's bucket `bucket` (a limit's name and the client's
// address), kept in the database for every process that shares it: taken,
// or refused with the seconds until the next one. NotShared: the engine
// keeps none (one process: its own memory does).
enum class SharedToken { Taken, Refused, NotShared, Unavailable };
SharedToken TakeSharedToken(Store& store, const std::string& bucket, const std::string& address,
                            double perSecond, double burst, int64_t nowMs, int& retryAfterSeconds);
// Buckets untouched since `beforeMs` (full again by then) are dropped.
void ForgetSharedBuckets(Store& store, int64_t beforeMs);

// For the health check and the metrics: the runs waiting for verification
// (-1: the database did not answer) and, when asked, when the oldest of them was submitted (0: none
// waits).
int64_t QueuedRunCount(Store& store, int64_t* oldestSubmittedMs = nullptr);

// The ranked games of each mode in the whole database (every process's
// verdicts and moderators' decisions), from the kept counts; false when the
// database did not answer.
bool RankedGamesByMode(Store& store, std::vector<std::pair<std::string, int64_t>>& counts);

// The daily's secret: the one kept, or `made` kept now when there is none
// (the first process to start keeps its own; the others read it).
bool DailySecret(Store& store, const std::string& made, std::string& secret);
// Whether the key that sent `runId` has its daily game of `mode` on `day`
// already: 1 yes, 0 no, -1 the database did not answer.
int DailyPlayed(Store& store, int64_t runId, const std::string& day, const std::string& mode);
// The ranked daily games of `day` and `mode` above `score`, counted up to
// `limit`; -1 when the database did not answer.
int64_t RankedAboveOnDaily(Store& store, const std::string& day, const std::string& mode, int score,
                           int limit);
// The daily board of `day` and `mode`: its first `count` ranked games.
bool DailyBoard(Store& store, const std::string& day, const std::string& mode, int count,
                std::vector<RankingEntry>& entries);
// The day `runId` is its key's daily game of (empty: none) and the days the
// key played a daily game, the latest 400.
bool DailyOfRun(Store& store, int64_t runId, std::string& day, std::vector<std::string>& days);
// Of the ranked daily games of `day` and `mode`: those above `score` and all
// of them; false when the database did not answer.
bool DailyStanding(Store& store, const std::string& day, const std::string& mode, int score,
                   int64_t& higher, int64_t& all);

// Moderators: a name and the hash of the token that proves it. False when
// the name or the token is taken, or the database did not answer.
bool AddModerator(Store& store, const std::string& name, const std::string& tokenHash,
                  int64_t nowMs);
enum class ModeratorLookup { Found, Unknown, Unavailable };
ModeratorLookup FindModerator(Store& store, const std::string& tokenHash, int64_t& id,
                              std::string& name);

struct ModeratedRun {
    int64_t run = 0;
    std::string name, mode, status, reason;
    int score = 0;
    int64_t playedMs = 0;
    int heldRank = 0;
    std::string heldBoard, hand;
};
// `count` runs of a status ("held", "ranked", ...) that reached a game: the
// held ones by the rank they would take, the others newest first; false
// when the database did not answer.
bool RunsWithStatus(Store& store, const std::string& status, int count,
                    std::vector<ModeratedRun>& runs);
// The newest `count` games a moderator approved of the key that sent
// `runId`, before it.
bool ApprovedGamesBefore(Store& store, int64_t runId, int count, std::vector<ModeratedRun>& runs);

// A moderator's decision, kept with its reason: "approve" (a held run is
// ranked), "refuse" (a held run is refused) or "remove" (a held or ranked run
// leaves the rankings). NotApplicable: the run is in no state for it.
enum class Moderation { Done, Unknown, NotApplicable, Unavailable };
Moderation ModerateRun(Store& store, int64_t runId, int64_t moderatorId, const std::string& action,
                       const std::string& reason, int64_t nowMs);
