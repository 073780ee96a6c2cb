// Every transaction of the store, written once above the engines: each
// statement by its name (server/store/store_engine.h), its SQL from the
// engine the database's name chose.
#include "server/store/store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "server/store/store_engine.h"

// Converts from whichever kind the engine handed back, so callers need not care how a column came.
// A real loses its fraction (2.9 gives 2); text that is no number and any other kind give 0. The
// row and column are not checked: callers look at rows.size() first.
int64_t SqlResult::Int(size_t row, size_t column) const {
    const SqlValue& value = rows[row][column];
    switch (value.kind) {
        case SqlValue::Integer:
            return value.integer;
        case SqlValue::Real:
            return static_cast<int64_t>(value.real);
        case SqlValue::Text:
            return std::strtoll(value.text.c_str(), nullptr, 10);
        default:
            return 0;
    }
}

// The same for fractions, so a number that came as text or as an integer still reads correctly;
// any other kind gives 0.0.
double SqlResult::Real(size_t row, size_t column) const {
    const SqlValue& value = rows[row][column];
    if (value.kind == SqlValue::Real)
        return value.real;
    if (value.kind == SqlValue::Integer)
        return static_cast<double>(value.integer);
    return value.kind == SqlValue::Text ? std::strtod(value.text.c_str(), nullptr) : 0.0;
}

// Only integers are turned into text. For the other kinds the `text` field is returned as it is,
// so a real is not formatted.
std::string SqlResult::Text(size_t row, size_t column) const {
    const SqlValue& value = rows[row][column];
    if (value.kind == SqlValue::Integer)
        return std::to_string(value.integer);
    return value.text;
}

// Binary columns travel in the `text` field too. A std::string keeps its length, so zero bytes
// inside a replay survive the copy.
std::vector<unsigned char> SqlResult::Bytes(size_t row, size_t column) const {
    const std::string& bytes = rows[row][column].text;
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

namespace {

// One unit of work on a connection of the store's engine.
struct Work {
    // Both are borrowed for the length of one body: Attempt gets the connection and gives it back,
    // so a Work must not be kept after that.
    Store& store;
    SqlConnection* connection;

    // The statement's number is its index in the engine's table, so each engine must list its SQL
    // in the order of the Sql enum.
    SqlResult Run(Sql statement, const std::vector<SqlValue>& values = {}) const {
        const char* sql = store.engine->sql[static_cast<int>(statement)];
        // An engine without this statement counts as having done it: ok, with no rows. That suits
        // steps only one engine needs, but a caller that reads meaning into missing rows has to
        // test the table itself, as TakeSharedToken does.
        if (sql == nullptr) {
            SqlResult none;
            none.ok = true;
            return none;
        }
        return store.engine->run(connection, sql, values);
    }
    // For statements whose rows do not matter. True means the statement ran, not that it changed
    // anything; FinishRun looks at `changed` for that.
    bool Ok(Sql statement, const std::vector<SqlValue>& values = {}) const {
        return Run(statement, values).ok;
    }
    bool Commit() const { return store.engine->commit(connection); }
};

// `work` on a connection for a write transaction or for reads; once more
// on another connection when this one was lost (the database restarted,
// say). `failed` when no connection can be had.
template <typename Answer, typename Body>
Answer Attempt(Store& store, bool write, Answer failed, Body body) {
    // The whole body runs again on the second go, so it must bear being run twice: lists handed in
    // by the caller are cleared inside the body, not before it, or a retry would append to the
    // first go's rows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SqlConnection* connection = store.engine->begin(store, write);
        if (connection == nullptr)
            return failed;
        Answer answer = body(Work{store, connection});
        // Gives the connection back and tells whether it was lost; if so, the answer just made is
        // dropped. Bodies can therefore return early at any step without tidying up.
        if (!store.engine->finish(store, connection))
            return answer;
    }
    return failed;
}

// The body must call db.Commit() itself, after its last write, and report success only if that
// succeeded. Returning without it undoes the writes, which the refusals below rely on.
template <typename Answer, typename Body>
Answer Writing(Store& store, Answer failed, Body body) {
    return Attempt(store, true, failed, body);
}

// For bodies that only look; they have nothing to commit.
template <typename Answer, typename Body>
Answer Reading(Store& store, Answer failed, Body body) {
    return Attempt(store, false, failed, body);
}

// The call's result, its failure counted (the database did not answer).
template <typename Result>
Result Counted(Store& store, Result result, bool failed) {
    // Called outside Attempt, so a call adds at most one failure, and none when the second go
    // succeeded. Refusals such as a used ticket are answers, and callers do not pass them as
    // failures.
    if (failed)
        ++store.failures;
    return result;
}

// Shared by a plain look and by the read that precedes using the ticket, so both statements must
// return the same six columns in this order. `row` is written only when the answer is Found.
TicketRead TicketIn(const Work& db, Sql statement, const std::string& id, TicketRow& row) {
    SqlResult ticket = db.Run(statement, {id});
    if (!ticket.ok)
        return TicketRead::Unavailable;
    if (ticket.rows.size() != 1)
        return TicketRead::Unknown;
    // Seeds are stored as 64-bit integers because the upper half of the unsigned 32-bit range does
    // not fit a signed 32-bit one; the cast restores the value, 4294967295 included.
    row.seed = static_cast<uint32_t>(ticket.Int(0, 0));
    row.issuedMs = ticket.Int(0, 1);
    row.expiresMs = ticket.Int(0, 2);
    row.used = ticket.Int(0, 3) != 0;
    row.minFrames = ticket.Int(0, 4);
    row.daily = ticket.Text(0, 5);
    return TicketRead::Found;
}

// The player who owns `name` for `keyHash`, made if the name is new. Names
// that look the same are claimed one at a time; the oldest owns them all
// (the name itself may be older still, kept before names had skeletons).
// Inside a write transaction.
NameClaim PlayerOwning(const Work& db, const std::string& name, const std::string& skeleton,
                       const std::string& keyHash, int64_t& player) {
    // The lock has to come before the look-up: otherwise two claims of look-alike names could both
    // find no owner and both add a player.
    if (!db.Ok(Sql::LockSkeleton, {skeleton}))
        return NameClaim::Unavailable;
    SqlResult lookalike = db.Run(Sql::LookalikeOwner, {skeleton});
    if (!lookalike.ok)
        return NameClaim::Unavailable;
    // No owner yet, or the same key, goes on: one key may hold several names that look alike.
    if (lookalike.rows.size() == 1 && lookalike.Text(0, 0) != keyHash)
        return NameClaim::Taken;
    // Runs for a name that already exists as well, and so counts on the statement accepting that
    // and leaving the row with its owner. The read below then finds the player, new or old.
    if (!db.Ok(Sql::AddPlayer, {name, keyHash, skeleton}))
        return NameClaim::Unavailable;
    SqlResult owner = db.Run(Sql::PlayerNamed, {name});
    if (owner.rows.size() != 1)
        return NameClaim::Unavailable;
    // The look-alike test does not cover a name stored without a skeleton, so the owner of the
    // exact name is compared too.
    if (owner.Text(0, 1) != keyHash)
        return NameClaim::Taken;
    player = owner.Int(0, 0);
    return NameClaim::Yours;
}

// The count of ranked games at a score moved by `change` (a game ranked, or
// no longer), in the caller's transaction.
bool CountRankedGames(const Work& db, const std::string& mode, int64_t score, int change) {
    // RankedAbove answers all-time questions from these counts, so the call must share the
    // transaction that ranks or unranks the game; apart from it, counts and games would drift.
    return db.Ok(Sql::CountScore, {mode, score, change});
}

// Ranks given to a board read best first (score down, earlier first): equal
// scores share the rank of the first of them. Every better score of the
// period comes before a game, so the board itself counts them.
void RankInOrder(std::vector<RankingEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        // Scores 90, 80, 80, 70 get ranks 1, 2, 2, 4: the tie copies its neighbour's rank and the
        // next game goes back to its place in the list. The list must start at the top of the
        // board, or the places would be wrong.
        bool tied = i > 0 && entries[i].score == entries[i - 1].score;
        entries[i].rank = tied ? entries[i - 1].rank : static_cast<int>(i) + 1;
    }
}

// Serves the three moderator lists, whose statements must all return these ten columns in the
// order of ModeratedRun's fields. Unlike most reads here, a failure is not added to
// store.failures.
bool ModeratedRuns(Store& store, Sql statement, const std::vector<SqlValue>& values,
                   std::vector<ModeratedRun>& runs) {
    return Reading(store, false, [&](const Work& db) {
        SqlResult listed = db.Run(statement, values);
        runs.clear();
        for (size_t row = 0; row < listed.rows.size(); ++row) {
            runs.push_back(ModeratedRun{
                listed.Int(row, 0), listed.Text(row, 1), listed.Text(row, 2), listed.Text(row, 3),
                listed.Text(row, 4), static_cast<int>(listed.Int(row, 5)), listed.Int(row, 6),
                static_cast<int>(listed.Int(row, 7)), listed.Text(row, 8), listed.Text(row, 9)});
        }
        return listed.ok;
    });
}

}  // namespace

bool OpenStore(Store& store, const std::string& given, std::string& reason) {
    // libpq takes both schemes; the engines know one.
    std::string database = given.rfind("postgres://", 0) == 0
                               ? "postgresql://" + given.substr(std::strlen("postgres://"))
                               : given;
    for (const StoreEngine* engine : {&kSqliteEngine, &kPostgresEngine}) {
        if (database.rfind(engine->prefix, 0) == 0) {
            // Set before opening, so CloseStore reaches this engine even when open fails.
            store.engine = engine;
            return engine->open(store, database, reason);
        }
    }
    reason = database + ": not sqlite:PATH or postgresql://...";
    return false;
}

void CloseStore(Store& store) {
    // The engine is null when no prefix matched, and then there is nothing to close.
    if (store.engine != nullptr)
        store.engine->close(store);
}

bool BackUpStore(Store& store, const std::string& file, std::string& reason) {
    // Needs a store to which OpenStore has already given an engine; the pointer is not tested.
    return store.engine->backUp(store, file, reason);
}

// With 4 games higher, 15 lower and 20 in all, the rank is 5 and the percentile 75. Equal scores
// count in neither `higher` nor `lower`, so they share a rank. With no games at all the percentile
// is 0 instead of a division by zero.
void PlaceRankedGame(GameStanding& standing, int64_t higher, int64_t lower, int64_t all) {
    standing.rank = static_cast<int>(higher) + 1;
    standing.percentile =
        all > 0 ? 100.0 * static_cast<double>(lower) / static_cast<double>(all) : 0.0;
}

bool AddTicket(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
               int64_t expiresMs, const std::string& daily) {
    bool added = Writing(store, false, [&](const Work& db) {
        return db.Ok(Sql::AddTicket,
                     {id, static_cast<int64_t>(seed), issuedMs, expiresMs, daily}) &&
               db.Commit();
    });
    return Counted(store, added, !added);
}

// Only a look: the ticket may be used or expire right after. StoreRun therefore reads it again in
// its own transaction and does not rely on this answer.
TicketRead ReadTicket(Store& store, const std::string& id, TicketRow& row) {
    TicketRead read = Reading(store, TicketRead::Unavailable, [&](const Work& db) {
        return TicketIn(db, Sql::ReadTicket, id, row);
    });
    return Counted(store, read, read == TicketRead::Unavailable);
}

// Checks the ticket, claims the name, uses the ticket, queues the run and adds the follow-on
// ticket in one transaction, so a run is never queued with its ticket still open, nor a ticket
// spent without a run. `runId` is set before the commit and means something only when the answer
// is Queued.
Submission StoreRun(Store& store, const std::string& ticket, const std::string& name,
                    const std::string& skeleton, const std::string& keyHash,
                    const std::vector<unsigned char>& replay, int64_t nowMs,
                    const FollowOn& followOn, TicketRule rule, int64_t& runId, int64_t waitedMs) {
    Submission submission = Writing(store, Submission::Failed, [&](const Work& db) {
        TicketRow row;
        TicketRead read = TicketIn(db, Sql::ReadTicketToUse, ticket, row);
        if (read != TicketRead::Found)
            return read == TicketRead::Unknown ? Submission::TicketUnknown : Submission::Failed;
        // The caller's rule judges the row just read in this transaction, not an earlier copy.
        // Only Usable leaves the switch; every other state ends the call before anything is
        // written.
        switch (rule(row, nowMs, followOn.frames)) {
            case TicketState::Unknown:
                return Submission::TicketUnknown;
            case TicketState::Unavailable:
                return Submission::Failed;
            case TicketState::Used:
                return Submission::TicketUsed;
            case TicketState::Expired:
                return Submission::TicketExpired;
            case TicketState::Usable:
                break;
        }
        int64_t player = 0;
        NameClaim claim = PlayerOwning(db, name, skeleton, keyHash, player);
        // Returning here leaves the ticket unused, so a player whose name is taken can send the
        // same run again under another name while the ticket lasts.
        if (claim != NameClaim::Yours)
            return claim == NameClaim::Taken ? Submission::NameTaken : Submission::Failed;
        if (!db.Ok(Sql::UseTicket, {ticket}))
            return Submission::Failed;
        SqlResult queued =
            db.Run(Sql::QueueRun, {ticket, player, replay, nowMs, followOn.ticket, waitedMs});
        // The statement must hand back the new run's id; a missing row is treated like a failed
        // statement.
        if (queued.rows.size() != 1)
            return Submission::Failed;
        runId = queued.Int(0, 0);
        // An empty follow-on ticket means none was asked for. Otherwise it is stored with the
        // frames it begins from and the ticket it follows, together with the run, so neither
        // exists without the other.
        if (!followOn.ticket.empty() &&
            !db.Ok(Sql::AddFollowOn, {followOn.ticket, followOn.frames, ticket}))
            return Submission::Failed;
        return db.Commit() ? Submission::Queued : Submission::Failed;
    });
    return Counted(store, submission, submission == Submission::Failed);
}

// Claims a name without a run. A name the key already owns also answers Yours, so asking twice
// does no harm.
NameClaim ClaimName(Store& store, const std::string& name, const std::string& skeleton,
                    const std::string& keyHash) {
    NameClaim claim = Writing(store, NameClaim::Unavailable, [&](const Work& db) {
        int64_t player = 0;
        NameClaim claimed = PlayerOwning(db, name, skeleton, keyHash, player);
        if (claimed != NameClaim::Yours)
            return claimed;  // rolled back as the connection is given back
        return db.Commit() ? NameClaim::Yours : NameClaim::Unavailable;
    });
    return Counted(store, claim, claim == NameClaim::Unavailable);
}

// Recognises a submission sent again, so the caller can answer with the first one's run and next
// ticket. Other covers both a ticket with a different run or key and a ticket with no run at all.
// The two outputs are set only for Same.
SubmittedRunLookup FindSameSubmission(Store& store, const std::string& ticket,
                                      const std::string& keyHash,
                                      const std::vector<unsigned char>& replay, int64_t& runId,
                                      std::string& nextTicket) {
    SubmittedRunLookup found = Reading(store, SubmittedRunLookup::Unavailable, [&](const Work& db) {
        SqlResult runs = db.Run(Sql::SameSubmission, {ticket});
        if (!runs.ok)
            return SubmittedRunLookup::Unavailable;
        for (size_t row = 0; row < runs.rows.size(); ++row) {
            // Both must match: the same replay under another key is not the same submission. The
            // short key hash goes first, so the replay is copied and compared only when it agrees.
            if (runs.Text(row, 3) == keyHash && runs.Bytes(row, 2) == replay) {
                runId = runs.Int(row, 0);
                nextTicket = runs.Text(row, 1);
                return SubmittedRunLookup::Same;
            }
        }
        return SubmittedRunLookup::Other;
    });
    return Counted(store, found, found == SubmittedRunLookup::Unavailable);
}

// False means either that no run is due or that the database failed, and the failure is not
// counted; the caller cannot tell them apart. `run` is filled before the commit, so use it only
// when the answer is true.
bool TakeQueuedRun(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run) {
    return Writing(store, false, [&](const Work& db) {
        SqlResult next = db.Run(Sql::PickQueuedRun, {nowMs});
        if (next.rows.size() != 1)
            return false;
        run.id = next.Int(0, 0);
        run.seed = static_cast<uint32_t>(next.Int(0, 1));
        run.replay = next.Bytes(0, 2);
        run.submittedMs = next.Int(0, 3);
        run.beginsFrom = next.Int(0, 4);
        run.rootTicket = next.Text(0, 5);
        run.waitedMs = next.Int(0, 6);
        run.daily = next.Text(0, 7);
        run.firstGame = next.Int(0, 8) != 0;
        // Picking and leasing share one transaction. At 1000000 with a lease of 10000 the run is
        // held until 1010000; unless RenewLease moves that time, it may then be picked again.
        return db.Ok(Sql::LeaseRun, {nowMs + leaseMs, run.id}) && db.Commit();
    });
}

// Takes the moment the lease ends, not a length as TakeQueuedRun does.
bool RenewLease(Store& store, int64_t runId, int64_t untilMs) {
    bool renewed = Writing(store, false, [&](const Work& db) {
        return db.Ok(Sql::RenewLease, {untilMs, runId}) && db.Commit();
    });
    return Counted(store, renewed, !renewed);
}

// Stores the verdict, its game, the count and the daily entry together. Also true when the run
// already had its verdict: then only the verification is counted and the rest is passed over.
bool FinishRun(Store& store, int64_t runId, const Verdict& verdict) {
    bool finished = Writing(store, false, [&](const Work& db) {
        // A verdict lost to a crash leaves its run queued, to be verified
        // again when its lease runs out: it need not wait for the disk. (A
        // submission's acknowledgement always does.)
        if (!db.Ok(Sql::VerdictUnhurried) || !db.Ok(Sql::CountVerification, {runId}))
            return false;
        // Only a run still queued: one verified twice is counted once.
        SqlResult finished = db.Run(Sql::SetVerdict, {verdict.status, verdict.reason, runId});
        if (!finished.ok)
            return false;
        // `changed` is 0 when another process was first, and adding the game again would count it
        // twice. A refused run leaves no game; any other status but "ranked" stores one with the
        // ranked mark at 0.
        if (finished.changed > 0 && verdict.status != "refused") {
            bool ranked = verdict.status == "ranked";
            if (!db.Ok(Sql::AddGame,
                       {runId, verdict.mode, verdict.score, verdict.playedMs, ranked ? 1 : 0,
                        verdict.heldRank, verdict.heldBoard, verdict.hand}))
                return false;
            // A game that waits for a moderator is not counted yet; ModerateRun adds it on
            // approval.
            if (ranked && !CountRankedGames(db, verdict.mode, verdict.score, 1))
                return false;
            // The key's first daily game of the mode that day; a second
            // sent beside it, verified elsewhere at once, stays practice.
            if (!verdict.daily.empty() &&
                !db.Ok(Sql::AddDailyEntry, {verdict.daily, verdict.mode, runId}))
                return false;
        }
        return db.Commit();
    });
    return Counted(store, finished, !finished);
}

// A `sinceMs` of 0 or less asks for all time. The answer is -1 on failure, because 0 is a real
// one: nobody is above. `limit` goes to the statement with the rest.
int64_t RankedAbove(Store& store, const std::string& mode, int64_t sinceMs, int score, int limit) {
    // All time from the counts; a period from its own games.
    int64_t count = Reading(store, static_cast<int64_t>(-1), [&](const Work& db) {
        SqlResult above = sinceMs <= 0
                              ? db.Run(Sql::RankedAboveAllTime, {mode, score, limit})
                              : db.Run(Sql::RankedAboveInPeriod, {mode, score, limit, sinceMs});
        return above.rows.size() == 1 ? above.Int(0, 0) : static_cast<int64_t>(-1);
    });
    return Counted(store, count, count < 0);
}

bool KeyRecordOf(Store& store, int64_t runId, const std::string& mode, KeyRecord& record) {
    bool found = Reading(store, false, [&](const Work& db) {
        SqlResult best = db.Run(Sql::BestApproved, {runId, mode});
        SqlResult latest = db.Run(Sql::LatestDecision, {runId});
        // The best score must come back as one row even for a key with nothing approved, or the
        // call counts as failed. The latest decision may be absent.
        if (!best.ok || !latest.ok || best.rows.size() != 1)
            return false;
        record.bestApproved = static_cast<int>(best.Int(0, 0));
        // True when the latest decision was anything but an approval, such as "refuse" or
        // "remove"; a key with no decision yet is not watched.
        record.watched = latest.rows.size() == 1 && latest.Text(0, 0) != "approve";
        return true;
    });
    return Counted(store, found, !found);
}

RunLookup LookUpRun(Store& store, int64_t runId, const std::string& keyHash, RunState& state) {
    RunLookup found = Reading(store, RunLookup::Unavailable, [&](const Work& db) {
        SqlResult run = db.Run(Sql::RunOwner, {runId});
        if (!run.ok)
            return RunLookup::Unavailable;
        if (run.rows.size() != 1)
            return RunLookup::Unknown;
        // Compared before `state` is touched, so a wrong key gets nothing of the run but this
        // answer.
        if (run.Text(0, 2) != keyHash)
            return RunLookup::WrongKey;
        state.status = run.Text(0, 0);
        state.reason = run.Text(0, 1);
        SqlResult games = db.Run(Sql::RunStandings, {runId});
        if (!games.ok)
            return RunLookup::Unavailable;
        state.games.clear();
        for (size_t i = 0; i < games.rows.size(); ++i) {
            GameStanding standing;
            standing.mode = games.Text(i, 0);
            standing.score = static_cast<int>(games.Int(i, 1));
            standing.heldRank = static_cast<int>(games.Int(i, 3));
            standing.heldBoard = games.Text(i, 4);
            // Column 2 is the ranked mark. Only a ranked game gets a rank and percentile; a held
            // one keeps the defaults and shows heldRank and heldBoard instead.
            if (games.Int(i, 2) != 0)
                PlaceRankedGame(standing, games.Int(i, 5), games.Int(i, 6), games.Int(i, 7));
            state.games.push_back(standing);
        }
        return RunLookup::Found;
    });
    return Counted(store, found, found == RunLookup::Unavailable);
}

// When this is false, `entries` may be empty or, if no connection was had, still hold what the
// caller passed in; go by the result, not by the list.
bool TopGames(Store& store, const std::string& mode, int64_t sinceMs, int count,
              std::vector<RankingEntry>& entries) {
    // All time from the scores' index, read no further than the board; a
    // period from its own games (the index that leads with the date).
    bool found = Reading(store, false, [&](const Work& db) {
        SqlResult top = sinceMs <= 0 ? db.Run(Sql::TopOfAllTime, {mode, count})
                                     : db.Run(Sql::TopOfPeriod, {mode, count, sinceMs});
        entries.clear();
        for (size_t i = 0; i < top.rows.size(); ++i) {
            RankingEntry entry;
            entry.name = top.Text(i, 0);
            entry.score = static_cast<int>(top.Int(i, 1));
            entry.playedMs = top.Int(i, 2);
            entry.run = top.Int(i, 3);
            entries.push_back(entry);
        }
        RankInOrder(entries);
        return top.ok;
    });
    return Counted(store, found, !found);
}

// Makes no check of who asks: the status and key hash are returned beside the replay for the
// caller to decide.
ReplayLookup RunReplay(Store& store, int64_t runId, StoredReplay& stored) {
    ReplayLookup found = Reading(store, ReplayLookup::Unavailable, [&](const Work& db) {
        SqlResult run = db.Run(Sql::RunReplay, {runId});
        if (!run.ok)
            return ReplayLookup::Unavailable;
        if (run.rows.size() != 1)
            return ReplayLookup::Unknown;
        stored.replay = run.Bytes(0, 0);
        stored.status = run.Text(0, 1);
        stored.keyHash = run.Text(0, 2);
        return ReplayLookup::Found;
    });
    return Counted(store, found, found == ReplayLookup::Unavailable);
}

int64_t QueuedRunCount(Store& store, int64_t* oldestSubmittedMs) {
    int64_t count = Reading(store, static_cast<int64_t>(-1), [&](const Work& db) {
        SqlResult queued = db.Run(Sql::QueuedRuns);
        if (queued.rows.size() != 1)
            return static_cast<int64_t>(-1);
        // Callers that want only the count pass null. A value that is neither number nor text
        // reads as 0 here.
        if (oldestSubmittedMs != nullptr)
            *oldestSubmittedMs = queued.Int(0, 1);
        return queued.Int(0, 0);
    });
    return Counted(store, count, count < 0);
}

bool RankedGamesByMode(Store& store, std::vector<std::pair<std::string, int64_t>>& counts) {
    bool read = Reading(store, false, [&](const Work& db) {
        SqlResult sums = db.Run(Sql::RankedByMode);
        counts.clear();
        for (size_t i = 0; i < sums.rows.size(); ++i)
            counts.emplace_back(sums.Text(i, 0), sums.Int(i, 1));
        return sums.ok;
    });
    return Counted(store, read, !read);
}

// Starts are filed under the root ticket of the run, so starts noted with a follow-on ticket count
// towards the same limit as those of the first.
StartNote NoteGameStart(Store& store, const std::string& ticket, int64_t frame, int64_t nowMs,
                        int perRunMax) {
    StartNote note = Writing(store, StartNote::Unavailable, [&](const Work& db) {
        SqlResult found = db.Run(Sql::TicketRoot, {ticket});
        if (!found.ok)
            return StartNote::Unavailable;
        if (found.rows.size() != 1)
            return StartNote::TicketUnknown;
        std::string root = found.Text(0, 0);
        // The moment of expiry is already too late: a ticket that expires at 5000 is refused at
        // 5000 and accepted at 4999.
        if (nowMs >= found.Int(0, 1))
            return StartNote::TicketExpired;
        SqlResult count = db.Run(Sql::StartsOfRun, {root});
        if (count.rows.size() != 1)
            return StartNote::Unavailable;
        // With a limit of 3, the third start finds 2 noted and is stored; the fourth finds 3 and
        // is refused.
        if (count.Int(0, 0) >= perRunMax)
            return StartNote::TooMany;
        bool noted = db.Ok(Sql::NoteStart, {root, frame, nowMs}) && db.Commit();
        return noted ? StartNote::Noted : StartNote::Unavailable;
    });
    return Counted(store, note, note == StartNote::Unavailable);
}

// Needs the root ticket and the exact frame, as NoteGameStart stored them; the id of a follow-on
// ticket would find nothing. `atMs` is set only when Found.
StartLookup FindGameStart(Store& store, const std::string& rootTicket, int64_t frame,
                          int64_t& atMs) {
    StartLookup found = Reading(store, StartLookup::Unavailable, [&](const Work& db) {
        SqlResult start = db.Run(Sql::FindStart, {rootTicket, frame});
        if (!start.ok)
            return StartLookup::Unavailable;
        if (start.rows.size() != 1)
            return StartLookup::Unknown;
        atMs = start.Int(0, 0);
        return StartLookup::Found;
    });
    return Counted(store, found, found == StartLookup::Unavailable);
}

// The token itself does not come here, only its hash. FindModerator searches by that hash, so both
// callers must hash in the same way.
bool AddModerator(Store& store, const std::string& name, const std::string& tokenHash,
                  int64_t nowMs) {
    return Writing(store, false, [&](const Work& db) {
        return db.Ok(Sql::AddModerator, {name, tokenHash, nowMs}) && db.Commit();
    });
}

ModeratorLookup FindModerator(Store& store, const std::string& tokenHash, int64_t& id,
                              std::string& name) {
    ModeratorLookup found = Reading(store, ModeratorLookup::Unavailable, [&](const Work& db) {
        SqlResult moderator = db.Run(Sql::ModeratorByToken, {tokenHash});
        if (!moderator.ok)
            return ModeratorLookup::Unavailable;
        if (moderator.rows.size() != 1)
            return ModeratorLookup::Unknown;
        id = moderator.Int(0, 0);
        name = moderator.Text(0, 1);
        return ModeratorLookup::Found;
    });
    return Counted(store, found, found == ModeratorLookup::Unavailable);
}

bool RunsWithStatus(Store& store, const std::string& status, int count,
                    std::vector<ModeratedRun>& runs) {
    // Held runs have a statement of their own, but it gets the same two values, so it must keep
    // their places even if it has no use for the status.
    return ModeratedRuns(store, status == "held" ? Sql::HeldRuns : Sql::RunsOfStatus,
                         {status, count}, runs);
}

bool ApprovedGamesBefore(Store& store, int64_t runId, int count, std::vector<ModeratedRun>& runs) {
    return ModeratedRuns(store, Sql::ApprovedBefore, {runId, count}, runs);
}

Moderation ModerateRun(Store& store, int64_t runId, int64_t moderatorId, const std::string& action,
                       const std::string& reason, int64_t nowMs) {
    // What each decision applies to and leaves.
    std::vector<std::string> from;
    // `from` holds the statuses an action may start from, `to` the one it leaves, and `kept` the
    // text stored with both the run and the decision.
    std::string to, kept = reason;
    bool ranked = false;
    if (action == "approve") {
        from = {"held"};
        to = "ranked";
        ranked = true;
        // An approval keeps no reason, neither on the run nor in the record of the decision.
        kept.clear();
    } else if (action == "refuse") {
        from = {"held"};
        to = "refused";
        kept = "refused by a moderator: " + reason;
    } else if (action == "remove") {
        from = {"held", "ranked"};
        to = "removed";
        kept = "removed by a moderator: " + reason;
    } else {
        // An unknown action ends here, before a connection is taken.
        return Moderation::NotApplicable;
    }
    Moderation done = Writing(store, Moderation::Unavailable, [&](const Work& db) {
        SqlResult run = db.Run(Sql::RunToModerate, {runId});
        if (!run.ok)
            return Moderation::Unavailable;
        if (run.rows.size() != 1)
            return Moderation::Unknown;
        // Read in the transaction that changes it, so a decision on a run already settled gets
        // NotApplicable: a refused run cannot be approved, and only a held or ranked one can be
        // removed.
        if (std::find(from.begin(), from.end(), run.Text(0, 0)) == from.end())
            return Moderation::NotApplicable;
        // The game's count moves with its ranking (a held game approved, a
        // ranked one removed).
        SqlResult game = db.Run(Sql::GameOfRun, {runId});
        if (!game.ok)
            return Moderation::Unavailable;
        // Counts only a real change of the mark: approving a held game goes from 0 to 1 and adds
        // one, removing a ranked one goes from 1 to 0 and takes one away. Refusing or removing a
        // held game stays at 0 and leaves the count alone. A run without a game skips this.
        if (game.rows.size() == 1 && (game.Int(0, 2) != 0) != ranked &&
            !CountRankedGames(db, game.Text(0, 0), game.Int(0, 1), ranked ? 1 : -1))
            return Moderation::Unavailable;
        // The chain stops at the first failure, before the commit, so status, mark, count and
        // decision change together or not at all.
        bool written = db.Ok(Sql::SetRunStatus, {to, kept, runId}) &&
                       db.Ok(Sql::SetGameRanked, {ranked ? 1 : 0, runId}) &&
                       db.Ok(Sql::AddDecision, {runId, moderatorId, action, kept, nowMs}) &&
                       db.Commit();
        return written ? Moderation::Done : Moderation::Unavailable;
    });
    return Counted(store, done, done == Moderation::Unavailable);
}

// Handles only names that still lack a skeleton, so running it again finds nothing left to do. All
// are written in one transaction: one failure leaves every name as it was.
bool FillNameSkeletons(Store& store, std::string (*skeleton)(const std::string& name)) {
    return Writing(store, false, [&](const Work& db) {
        SqlResult bare = db.Run(Sql::NamesWithoutSkeleton);
        if (!bare.ok)
            return false;
        for (size_t row = 0; row < bare.rows.size(); ++row) {
            if (!db.Ok(Sql::SetSkeleton, {skeleton(bare.Text(row, 1)), bare.Int(row, 0)}))
                return false;
        }
        return db.Commit();
    });
}

SharedToken TakeSharedToken(Store& store, const std::string& bucket, const std::string& address,
                            double perSecond, double burst, int64_t nowMs, int& retryAfterSeconds) {
    // Has to be asked first: Run would answer ok without rows for a missing statement, and that
    // reads as Refused below.
    if (store.engine->sql[static_cast<int>(Sql::TakeSharedToken)] == nullptr)
        return SharedToken::NotShared;
    // The bucket refilled to now and a token taken, in one statement: two
    // processes taking the same client's last token cannot both have it.
    SharedToken token = Writing(store, SharedToken::Unavailable, [&](const Work& db) {
        std::vector<SqlValue> asked = {bucket, address, burst, nowMs, perSecond};
        SqlResult taken = db.Run(Sql::TakeSharedToken, asked);
        if (!taken.ok)
            return SharedToken::Unavailable;
        // A row means a token was taken, and it counts only once committed. No row means the
        // bucket is empty.
        if (taken.rows.size() == 1)
            return db.Commit() ? SharedToken::Taken : SharedToken::Unavailable;
        SqlResult left = db.Run(Sql::SharedTokensLeft, asked);
        double tokens = left.rows.size() == 1 ? left.Real(0, 0) : 0.0;
        // Time until one whole token is there: 0.25 tokens at 0.1 a second need 7.5 seconds,
        // rounded up to 8. The floor under the rate avoids a division by zero and keeps the
        // result, at most about 1000000000, within an int. At least 1 is told even if the bucket
        // refilled meanwhile. If the remainder could not be read, it is taken as 0.
        retryAfterSeconds =
            std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / std::max(perSecond, 1e-9))));
        return SharedToken::Refused;
    });
    return Counted(store, token, token == SharedToken::Unavailable);
}

// Housekeeping whose result is dropped: a failure is neither reported nor counted.
void ForgetSharedBuckets(Store& store, int64_t beforeMs) {
    Writing(store, false, [&](const Work& db) {
        return db.Ok(Sql::ForgetSharedBuckets, {beforeMs}) && db.Commit();
    });
}

bool DailySecret(Store& store, const std::string& made, std::string& secret) {
    bool kept = Writing(store, false, [&](const Work& db) {
        // Offers `made` as the secret but counts on the statement keeping one that is already
        // stored. Reading it back gives the one that stands, so processes that each made their own
        // end up with the same. Callers must use `secret`, not `made`.
        if (!db.Ok(Sql::AddSetting, {"daily_secret", made}))
            return false;
        SqlResult value = db.Run(Sql::ReadSetting, {"daily_secret"});
        if (value.rows.size() != 1 || !db.Commit())
            return false;
        secret = value.Text(0, 0);
        // An empty stored secret is reported as a failure, never handed on as good.
        return !secret.empty();
    });
    return Counted(store, kept, !kept);
}

// Answers 1 for played, 0 for not and -1 for a failure. Since -1 is true as a condition, callers
// must compare the number.
int DailyPlayed(Store& store, int64_t runId, const std::string& day, const std::string& mode) {
    int played = Reading(store, -1, [&](const Work& db) {
        SqlResult count = db.Run(Sql::DailyPlayed, {day, mode, runId});
        return count.rows.size() == 1 ? (count.Int(0, 0) > 0 ? 1 : 0) : -1;
    });
    return Counted(store, played, played < 0);
}

// Like RankedAbove, but for one day's board, and with the same -1 on failure.
int64_t RankedAboveOnDaily(Store& store, const std::string& day, const std::string& mode, int score,
                           int limit) {
    int64_t count = Reading(store, static_cast<int64_t>(-1), [&](const Work& db) {
        SqlResult above = db.Run(Sql::RankedAboveOnDaily, {day, mode, score, limit});
        return above.rows.size() == 1 ? above.Int(0, 0) : static_cast<int64_t>(-1);
    });
    return Counted(store, count, count < 0);
}

bool DailyBoard(Store& store, const std::string& day, const std::string& mode, int count,
                std::vector<RankingEntry>& entries) {
    bool found = Reading(store, false, [&](const Work& db) {
        SqlResult top = db.Run(Sql::DailyBoard, {day, mode, count});
        entries.clear();
        for (size_t i = 0; i < top.rows.size(); ++i)
            entries.push_back(RankingEntry{0, top.Text(i, 0), static_cast<int>(top.Int(i, 1)),
                                           top.Int(i, 2), top.Int(i, 3)});
        RankInOrder(entries);
        return top.ok;
    });
    return Counted(store, found, !found);
}

bool DailyOfRun(Store& store, int64_t runId, std::string& day, std::vector<std::string>& days) {
    bool found = Reading(store, false, [&](const Work& db) {
        SqlResult entry = db.Run(Sql::DailyOfRun, {runId});
        SqlResult played = db.Run(Sql::DailyDaysOfKey, {runId});
        // A run without a daily entry is no failure: `day` comes back empty and the result is
        // still true. `days` is read by its own statement and is filled either way.
        day = entry.rows.size() == 1 ? entry.Text(0, 0) : "";
        days.clear();
        for (size_t i = 0; i < played.rows.size(); ++i)
            days.push_back(played.Text(i, 0));
        return entry.ok && played.ok;
    });
    return Counted(store, found, !found);
}

bool DailyStanding(Store& store, const std::string& day, const std::string& mode, int score,
                   int64_t& higher, int64_t& all) {
    bool found = Reading(store, false, [&](const Work& db) {
        SqlResult standing = db.Run(Sql::DailyStanding, {day, mode, score});
        // The statement must give one row even when the board has no games. `higher` and `all` are
        // left alone when the answer is false.
        if (standing.rows.size() != 1)
            return false;
        higher = standing.Int(0, 0);
        all = standing.Int(0, 1);
        return true;
    });
    return Counted(store, found, !found);
}
