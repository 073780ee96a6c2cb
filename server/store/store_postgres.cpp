// The store in PostgreSQL, shared by any number of server processes: the
// runs table is also the verification queue, each run leased by the process
// that takes it (FOR UPDATE SKIP LOCKED), so a process killed in the middle
// loses nothing: its lease runs out and another takes the run.
#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "server/store/migrations.h"
#include "server/store/store_backend.h"

namespace {

constexpr int kConnectionsMax = 20;          // the HTTP workers, the verifier and the watch
constexpr long kMigrationLock = 0x6d697275;  // one process migrates at a time

struct PostgresEngine {
    std::string url;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<PGconn*> idle;
    int connections = 0;
};

PostgresEngine& EngineOf(Store& store) {
    return *static_cast<PostgresEngine*>(store.engine);
}

// A query's result, cleared when it goes.
struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Ok() const {
        ExecStatusType status = PQresultStatus(r);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    int Rows() const { return Ok() ? PQntuples(r) : 0; }
    std::string Text(int row, int column) const { return PQgetvalue(r, row, column); }
    int64_t Int(int row, int column) const { return std::stoll(PQgetvalue(r, row, column)); }
    bool Bool(int row, int column) const { return PQgetvalue(r, row, column)[0] == 't'; }
    std::vector<unsigned char> Bytes(int row, int column) const {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column)), &length);
        std::vector<unsigned char> copy(bytes, bytes + length);
        PQfreemem(bytes);
        return copy;
    }
    bool Changed() const { return Ok() && std::string(PQcmdTuples(r)) != "0"; }
};

// The parameters of one statement: text, or bytes sent as they are.
struct Params {
    std::vector<std::string> values;
    std::vector<int> formats;
    Params& Add(const std::string& text) {
        values.push_back(text);
        formats.push_back(0);
        return *this;
    }
    Params& Add(int64_t number) { return Add(std::to_string(number)); }
    Params& Add(const std::vector<unsigned char>& bytes) {
        values.emplace_back(bytes.begin(), bytes.end());
        formats.push_back(1);
        return *this;
    }
};

PGresult* Run(PGconn* db, const char* sql, const Params& params = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& value : params.values) {
        values.push_back(value.data());
        lengths.push_back(static_cast<int>(value.size()));
    }
    return PQexecParams(db, sql, static_cast<int>(values.size()), nullptr, values.data(),
                        lengths.data(), params.formats.data(), 0);
}

// libpq writes the server's notices to stderr by itself, a connection's end
// among them ("FATAL: terminating connection ..." as the server stops): not a
// line of the server's JSON log. The store's callers see a lost connection in
// their results, and the log says when the database goes away.
void IgnoreNotice(void*, const char*) {}

PGconn* Connect(const std::string& url, std::string& reason) {
    PGconn* db = PQconnectdb(url.c_str());
    PQsetNoticeProcessor(db, IgnoreNotice, nullptr);
    // The server's statements are small and indexed: a JIT compile costs
    // more than any of them runs (the planner's guess of a million rows for
    // a board of ten set it off).
    if (PQstatus(db) == CONNECTION_OK)
        Result(PQexec(db, "SET jit = off"));
    if (PQstatus(db) != CONNECTION_OK) {
        reason = PQerrorMessage(db);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        for (char& c : reason) {
            if (c == '\n')
                c = ' ';
        }
        PQfinish(db);
        return nullptr;
    }
    return db;
}

PGconn* Borrow(PostgresEngine& engine) {
    std::unique_lock<std::mutex> hold(engine.lock);
    engine.freed.wait(hold,
                      [&] { return !engine.idle.empty() || engine.connections < kConnectionsMax; });
    if (!engine.idle.empty()) {
        PGconn* db = engine.idle.back();
        engine.idle.pop_back();
        return db;
    }
    engine.connections += 1;
    hold.unlock();
    std::string reason;
    PGconn* db = Connect(engine.url, reason);
    if (db == nullptr) {
        std::lock_guard<std::mutex> again(engine.lock);
        engine.connections -= 1;
        engine.freed.notify_one();
    }
    return db;
}

// Back to the pool; a connection the server has lost is dropped.
void GiveBack(PostgresEngine& engine, PGconn* db) {
    std::lock_guard<std::mutex> hold(engine.lock);
    if (PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) == PQTRANS_IDLE) {
        engine.idle.push_back(db);
    } else {
        PQfinish(db);
        engine.connections -= 1;
    }
    engine.freed.notify_one();
}

// Runs `work` on a pooled connection; once more on a fresh one when the
// connection turns out to be lost (the database restarted, say).
template <typename Work, typename Answer>
Answer WithConnection(Store& store, Answer failed, Work work) {
    PostgresEngine& engine = EngineOf(store);
    for (int attempt = 0; attempt < 2; ++attempt) {
        PGconn* db = Borrow(engine);
        if (db == nullptr)
            return failed;
        bool lost = false;
        Answer answer = work(db, lost);
        if (PQstatus(db) != CONNECTION_OK)
            lost = true;
        if (PQtransactionStatus(db) != PQTRANS_IDLE)
            Result(PQexec(db, "ROLLBACK"));
        GiveBack(engine, db);
        if (!lost)
            return answer;
    }
    return failed;
}

// The count of ranked games at a score moved by `change` (a game ranked, or
// no longer), in the caller's transaction.
bool CountRankedGames(PGconn* db, const std::string& mode, int64_t score, int64_t change) {
    return Result(Run(db,
                      "INSERT INTO score_counts (mode, score, games) VALUES ($1, $2, $3) "
                      "ON CONFLICT (mode, score) DO UPDATE "
                      "SET games = score_counts.games + excluded.games",
                      Params().Add(mode).Add(score).Add(change)))
        .Ok();
}

bool Begin(PGconn* db) {
    return Result(PQexec(db, "BEGIN")).Ok();
}

bool Commit(PGconn* db) {
    return Result(PQexec(db, "COMMIT")).Ok();
}

bool Migrate(PGconn* db, std::string& reason) {
    if (!Begin(db))
        return false;
    Result locked(Run(db, "SELECT pg_advisory_xact_lock($1)",
                      Params().Add(static_cast<int64_t>(kMigrationLock))));
    Result quiet(PQexec(db, "SET LOCAL client_min_messages = warning"));
    Result made(PQexec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    Result version(PQexec(db, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (!locked.Ok() || !made.Ok() || version.Rows() != 1) {
        reason = PQerrorMessage(db);
        return false;
    }
    int64_t current = version.Int(0, 0);
    for (int i = 0; i < kPostgresMigrationCount; ++i) {
        const Migration& migration = kPostgresMigrations[i];
        if (migration.version <= current)
            continue;
        Result applied(PQexec(db, migration.sql));
        Result noted(Run(db, "INSERT INTO schema_version VALUES ($1)",
                         Params().Add(static_cast<int64_t>(migration.version))));
        if (!applied.Ok() || !noted.Ok()) {
            reason = "migration " + std::to_string(migration.version) + ": " + PQerrorMessage(db);
            return false;
        }
    }
    if (!Commit(db)) {
        reason = PQerrorMessage(db);
        return false;
    }
    return true;
}

void PostgresCloseStore(Store& store) {
    if (store.engine == nullptr)
        return;
    PostgresEngine& engine = EngineOf(store);
    for (PGconn* db : engine.idle)
        PQfinish(db);
    delete &engine;
    store.engine = nullptr;
}

bool PostgresOpenStore(Store& store, const std::string& database, std::string& reason) {
    store.engine = new PostgresEngine;
    PostgresEngine& engine = EngineOf(store);
    engine.url = database;
    PGconn* db = Connect(database, reason);
    if (db == nullptr) {
        PostgresCloseStore(store);
        return false;
    }
    engine.connections = 1;
    bool migrated = Migrate(db, reason);
    if (!migrated) {
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        PQfinish(db);
        PostgresCloseStore(store);
        return false;
    }
    engine.idle.push_back(db);
    return true;
}

bool PostgresAddTicket(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
                       int64_t expiresMs) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        return Result(Run(db,
                          "INSERT INTO tickets (id, seed, issued_ms, expires_ms) "
                          "VALUES ($1, $2, $3, $4)",
                          Params()
                              .Add(id)
                              .Add(static_cast<int64_t>(seed))
                              .Add(issuedMs)
                              .Add(expiresMs)))
            .Ok();
    });
}

TicketRead TicketIn(PGconn* db, const std::string& id, bool forUpdate, TicketRow& row) {
    Result ticket(Run(db,
                      forUpdate ? "SELECT seed, issued_ms, expires_ms, used, min_frames "
                                  "FROM tickets WHERE id = $1 FOR UPDATE"
                                : "SELECT seed, issued_ms, expires_ms, used, min_frames "
                                  "FROM tickets WHERE id = $1",
                      Params().Add(id)));
    if (!ticket.Ok())
        return TicketRead::Unavailable;
    if (ticket.Rows() != 1)
        return TicketRead::Unknown;
    row.seed = static_cast<uint32_t>(ticket.Int(0, 0));
    row.issuedMs = ticket.Int(0, 1);
    row.expiresMs = ticket.Int(0, 2);
    row.used = ticket.Bool(0, 3);
    row.minFrames = ticket.Int(0, 4);
    return TicketRead::Found;
}

TicketRead PostgresReadTicket(Store& store, const std::string& id, TicketRow& row) {
    return WithConnection(store, TicketRead::Unavailable, [&](PGconn* db, bool& lost) {
        TicketRead read = TicketIn(db, id, false, row);
        lost = read == TicketRead::Unavailable;
        return read;
    });
}

// The player who owns `name` for `keyHash`, made if the name is new. Names
// that look the same are claimed one at a time; the oldest owns them all
// (the name itself may be older still, kept before names had skeletons).
// Inside a transaction.
NameClaim PlayerOwning(PGconn* db, const std::string& name, const std::string& skeleton,
                       const std::string& keyHash, int64_t& player) {
    Result locked(Run(db, "SELECT pg_advisory_xact_lock(hashtext($1))", Params().Add(skeleton)));
    Result lookalike(Run(db, "SELECT key_hash FROM players WHERE skeleton = $1 ORDER BY id LIMIT 1",
                         Params().Add(skeleton)));
    if (!locked.Ok() || !lookalike.Ok())
        return NameClaim::Unavailable;
    if (lookalike.Rows() == 1 && lookalike.Text(0, 0) != keyHash)
        return NameClaim::Taken;
    Result claimed(Run(db,
                       "INSERT INTO players (name, key_hash, skeleton) VALUES ($1, $2, $3) "
                       "ON CONFLICT (name) DO NOTHING",
                       Params().Add(name).Add(keyHash).Add(skeleton)));
    Result owner(Run(db, "SELECT id, key_hash FROM players WHERE name = $1", Params().Add(name)));
    if (!claimed.Ok() || owner.Rows() != 1)
        return NameClaim::Unavailable;
    if (owner.Text(0, 1) != keyHash)
        return NameClaim::Taken;
    player = owner.Int(0, 0);
    return NameClaim::Yours;
}

Submission PostgresStoreRun(Store& store, const std::string& ticket, const std::string& name,
                            const std::string& skeleton, const std::string& keyHash,
                            const std::vector<unsigned char>& replay, int64_t nowMs,
                            const FollowOn& followOn, TicketRule rule, int64_t& runId,
                            int64_t waitedMs) {
    return WithConnection(store, Submission::Failed, [&](PGconn* db, bool&) {
        if (!Begin(db))
            return Submission::Failed;
        TicketRow row;
        TicketRead read = TicketIn(db, ticket, true, row);
        if (read != TicketRead::Found)
            return read == TicketRead::Unknown ? Submission::TicketUnknown : Submission::Failed;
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
        if (claim != NameClaim::Yours)
            return claim == NameClaim::Taken ? Submission::NameTaken : Submission::Failed;
        Result used(Run(db, "UPDATE tickets SET used = TRUE WHERE id = $1", Params().Add(ticket)));
        Result queued(
            Run(db,
                "INSERT INTO runs (ticket, player, replay, submitted_ms, status, "
                "next_ticket, waited_ms) VALUES ($1, $2, $3, $4, 'queued', $5, $6) RETURNING id",
                Params()
                    .Add(ticket)
                    .Add(player)
                    .Add(replay)
                    .Add(nowMs)
                    .Add(followOn.ticket)
                    .Add(waitedMs)));
        if (!used.Ok() || queued.Rows() != 1)
            return Submission::Failed;
        runId = queued.Int(0, 0);
        if (!followOn.ticket.empty() &&
            !Result(Run(db,
                        "INSERT INTO tickets (id, seed, issued_ms, expires_ms, min_frames, root) "
                        "SELECT $1, seed, issued_ms, expires_ms, $2, "
                        "CASE WHEN root = '' THEN id ELSE root END FROM tickets WHERE id = $3",
                        Params().Add(followOn.ticket).Add(followOn.frames).Add(ticket)))
                 .Ok())
            return Submission::Failed;
        return Commit(db) ? Submission::Queued : Submission::Failed;
    });
}

NameClaim PostgresClaimName(Store& store, const std::string& name, const std::string& skeleton,
                            const std::string& keyHash) {
    return WithConnection(store, NameClaim::Unavailable, [&](PGconn* db, bool&) {
        if (!Begin(db))
            return NameClaim::Unavailable;
        int64_t player = 0;
        NameClaim claim = PlayerOwning(db, name, skeleton, keyHash, player);
        if (claim != NameClaim::Yours)
            return claim;  // rolled back as the connection is given back
        return Commit(db) ? NameClaim::Yours : NameClaim::Unavailable;
    });
}

bool PostgresTakeQueuedRun(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        Result taken(Run(db,
                         "UPDATE runs SET lease_until_ms = $1 + $2 WHERE id = ("
                         "  SELECT id FROM runs WHERE status = 'queued' AND lease_until_ms <= $1"
                         "  ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
                         "RETURNING id, (SELECT seed FROM tickets WHERE tickets.id = runs.ticket),"
                         " replay, submitted_ms,"
                         " (SELECT min_frames FROM tickets WHERE tickets.id = runs.ticket),"
                         " (SELECT CASE WHEN root = '' THEN id ELSE root END FROM tickets"
                         "  WHERE tickets.id = runs.ticket), waited_ms",
                         Params().Add(nowMs).Add(leaseMs)));
        if (taken.Rows() != 1)
            return false;
        run.id = taken.Int(0, 0);
        run.seed = static_cast<uint32_t>(taken.Int(0, 1));
        run.replay = taken.Bytes(0, 2);
        run.submittedMs = taken.Int(0, 3);
        run.beginsFrom = taken.Int(0, 4);
        run.rootTicket = taken.Text(0, 5);
        run.waitedMs = taken.Int(0, 6);
        return true;
    });
}

bool PostgresRenewLease(Store& store, int64_t runId, int64_t untilMs) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        return Result(Run(db,
                          "UPDATE runs SET lease_until_ms = $1 WHERE id = $2 AND status = 'queued'",
                          Params().Add(untilMs).Add(runId)))
            .Ok();
    });
}

bool PostgresFinishRun(Store& store, int64_t runId, const Verdict& verdict) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        if (!Begin(db))
            return false;
        // A verdict lost to a crash leaves its run queued, to be verified
        // again when its lease runs out: it need not wait for the disk. (A
        // submission's acknowledgement always does.)
        Result unhurried(PQexec(db, "SET LOCAL synchronous_commit = off"));
        if (!unhurried.Ok())
            return false;
        Result counted(Run(db, "UPDATE runs SET verifications = verifications + 1 WHERE id = $1",
                           Params().Add(runId)));
        if (!counted.Ok())
            return false;
        // Only a run still queued: one verified twice is counted once.
        Result finished(Run(db,
                            "UPDATE runs SET status = $1, reason = $2 "
                            "WHERE id = $3 AND status = 'queued'",
                            Params().Add(verdict.status).Add(verdict.reason).Add(runId)));
        if (!finished.Ok())
            return false;
        if (finished.Changed() && verdict.status != "refused") {
            Result game(Run(db,
                            "INSERT INTO games (run, mode, score, played_ms, ranked, held_rank, "
                            "held_board, hand) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                            Params()
                                .Add(runId)
                                .Add(verdict.mode)
                                .Add(static_cast<int64_t>(verdict.score))
                                .Add(verdict.playedMs)
                                .Add(std::string(verdict.status == "ranked" ? "true" : "false"))
                                .Add(static_cast<int64_t>(verdict.heldRank))
                                .Add(verdict.heldBoard)
                                .Add(verdict.hand)));
            if (!game.Ok())
                return false;
            if (verdict.status == "ranked" && !CountRankedGames(db, verdict.mode, verdict.score, 1))
                return false;
        }
        return Commit(db);
    });
}

int64_t PostgresRankedAbove(Store& store, const std::string& mode, int64_t sinceMs, int score,
                            int limit) {
    return WithConnection(store, static_cast<int64_t>(-1), [&](PGconn* db, bool& lost) {
        // All time from the counts; a period from its own games.
        Params asked = Params().Add(mode).Add(static_cast<int64_t>(score));
        asked.Add(static_cast<int64_t>(limit));
        if (sinceMs > 0)
            asked.Add(sinceMs);
        Result above(Run(db,
                         sinceMs <= 0
                             ? "SELECT least(coalesce(sum(games), 0), $3) FROM score_counts "
                               "WHERE mode = $1 AND score > $2"
                             : "WITH period AS MATERIALIZED (SELECT score FROM games "
                               "WHERE mode = $1 AND ranked AND played_ms >= $4) "
                               "SELECT least(count(*), $3) FROM period WHERE score > $2",
                         asked));
        lost = !above.Ok();
        return above.Rows() == 1 ? above.Int(0, 0) : static_cast<int64_t>(-1);
    });
}

bool PostgresKeyRecordOf(Store& store, int64_t runId, const std::string& mode, KeyRecord& record) {
    return WithConnection(store, false, [&](PGconn* db, bool& lost) {
        Result best(
            Run(db,
                "SELECT coalesce(max(g.score), -1) FROM runs r JOIN games g ON g.run = r.id "
                "WHERE r.player = (SELECT player FROM runs WHERE id = $1) AND g.mode = $2 "
                "AND r.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
                "WHERE m.run = r.id AND m.action = 'approve')",
                Params().Add(runId).Add(mode)));
        Result latest(Run(db,
                          "SELECT m.action FROM moderation m JOIN runs r ON r.id = m.run "
                          "WHERE r.player = (SELECT player FROM runs WHERE id = $1) "
                          "ORDER BY m.id DESC LIMIT 1",
                          Params().Add(runId)));
        lost = !best.Ok() || !latest.Ok();
        if (lost || best.Rows() != 1)
            return false;
        record.bestApproved = static_cast<int>(best.Int(0, 0));
        record.watched = latest.Rows() == 1 && latest.Text(0, 0) != "approve";
        return true;
    });
}

RunLookup PostgresLookUpRun(Store& store, int64_t runId, const std::string& keyHash,
                            RunState& state) {
    return WithConnection(store, RunLookup::Unavailable, [&](PGconn* db, bool& lost) {
        Result run(Run(db,
                       "SELECT runs.status, runs.reason, players.key_hash FROM runs "
                       "JOIN players ON players.id = runs.player WHERE runs.id = $1",
                       Params().Add(runId)));
        if (!run.Ok()) {
            lost = true;
            return RunLookup::Unavailable;
        }
        if (run.Rows() != 1)
            return RunLookup::Unknown;
        if (run.Text(0, 2) != keyHash)
            return RunLookup::WrongKey;
        state.status = run.Text(0, 0);
        state.reason = run.Text(0, 1);
        Result games(Run(db,
                         "SELECT g.mode, g.score, g.ranked, g.held_rank, g.held_board, "
                         "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
                         " WHERE c.mode = g.mode AND c.score > g.score), "
                         "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
                         " WHERE c.mode = g.mode AND c.score < g.score), "
                         "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
                         " WHERE c.mode = g.mode) "
                         "FROM games g WHERE g.run = $1",
                         Params().Add(runId)));
        state.games.clear();
        for (int i = 0; i < games.Rows(); ++i) {
            GameStanding standing;
            standing.mode = games.Text(i, 0);
            standing.score = static_cast<int>(games.Int(i, 1));
            standing.heldRank = static_cast<int>(games.Int(i, 3));
            standing.heldBoard = games.Text(i, 4);
            if (games.Bool(i, 2)) {
                PlaceRankedGame(standing, games.Int(i, 5), games.Int(i, 6), games.Int(i, 7));
            }
            state.games.push_back(standing);
        }
        return RunLookup::Found;
    });
}

bool PostgresTopGames(Store& store, const std::string& mode, int64_t sinceMs, int count,
                      std::vector<RankingEntry>& entries) {
    return WithConnection(store, false, [&](PGconn* db, bool& lost) {
        // All time from the scores' index, read no further than the board;
        // a period from its own games (the index that leads with the date).
        Result top(Run(db,
                       sinceMs <= 0 ? "SELECT players.name, g.score, g.played_ms, g.run "
                                      "FROM games g JOIN runs ON runs.id = g.run "
                                      "JOIN players ON players.id = runs.player "
                                      "WHERE g.mode = $1 AND g.ranked "
                                      "ORDER BY g.score DESC, g.played_ms, g.id LIMIT $2"
                                    // The period's games first (the planner would rather
                                    // walk the scores of all time down to the period's,
                                    // a walk as long as the history).
                                    : "WITH period AS MATERIALIZED (SELECT id, run, score, "
                                      "played_ms FROM games WHERE mode = $1 AND ranked "
                                      "AND played_ms >= $3), "
                                      "top AS (SELECT * FROM period "
                                      "ORDER BY score DESC, played_ms, id LIMIT $2) "
                                      "SELECT players.name, top.score, top.played_ms, top.run "
                                      "FROM top JOIN runs ON runs.id = top.run "
                                      "JOIN players ON players.id = runs.player "
                                      "ORDER BY top.score DESC, top.played_ms, top.id",
                       sinceMs <= 0
                           ? Params().Add(mode).Add(static_cast<int64_t>(count))
                           : Params().Add(mode).Add(static_cast<int64_t>(count)).Add(sinceMs)));
        lost = !top.Ok();
        entries.clear();
        for (int i = 0; i < top.Rows(); ++i) {
            RankingEntry entry;
            entry.name = top.Text(i, 0);
            entry.score = static_cast<int>(top.Int(i, 1));
            entry.playedMs = top.Int(i, 2);
            entry.run = top.Int(i, 3);
            entries.push_back(entry);
        }
        RankInOrder(entries);
        return !lost;
    });
}

SubmittedRunLookup PostgresFindSameSubmission(Store& store, const std::string& ticket,
                                              const std::string& keyHash,
                                              const std::vector<unsigned char>& replay,
                                              int64_t& runId, std::string& nextTicket) {
    return WithConnection(store, SubmittedRunLookup::Unavailable, [&](PGconn* db, bool& lost) {
        Result run(Run(db,
                       "SELECT runs.id, runs.next_ticket, runs.replay, players.key_hash FROM runs "
                       "JOIN players ON players.id = runs.player "
                       "WHERE runs.ticket = $1 OR runs.next_ticket = $1",
                       Params().Add(ticket)));
        if (!run.Ok()) {
            lost = true;
            return SubmittedRunLookup::Unavailable;
        }
        for (int row = 0; row < run.Rows(); ++row) {
            if (run.Text(row, 3) == keyHash && run.Bytes(row, 2) == replay) {
                runId = run.Int(row, 0);
                nextTicket = run.Text(row, 1);
                return SubmittedRunLookup::Same;
            }
        }
        return SubmittedRunLookup::Other;
    });
}

ReplayLookup PostgresRunReplay(Store& store, int64_t runId, StoredReplay& stored) {
    return WithConnection(store, ReplayLookup::Unavailable, [&](PGconn* db, bool& lost) {
        Result run(Run(db,
                       "SELECT runs.replay, runs.status, players.key_hash FROM runs "
                       "JOIN players ON players.id = runs.player WHERE runs.id = $1",
                       Params().Add(runId)));
        if (!run.Ok()) {
            lost = true;
            return ReplayLookup::Unavailable;
        }
        if (run.Rows() != 1)
            return ReplayLookup::Unknown;
        stored.replay = run.Bytes(0, 0);
        stored.status = run.Text(0, 1);
        stored.keyHash = run.Text(0, 2);
        return ReplayLookup::Found;
    });
}

bool PostgresRankedGamesByMode(Store& store, std::vector<std::pair<std::string, int64_t>>& counts) {
    return WithConnection(store, false, [&](PGconn* db, bool& lost) {
        Result sums(
            PQexec(db, "SELECT mode, sum(games) FROM score_counts GROUP BY mode ORDER BY mode"));
        lost = !sums.Ok();
        counts.clear();
        for (int i = 0; i < sums.Rows(); ++i)
            counts.emplace_back(sums.Text(i, 0), sums.Int(i, 1));
        return !lost;
    });
}

int64_t PostgresQueuedRunCount(Store& store, int64_t& oldestSubmittedMs) {
    return WithConnection(store, static_cast<int64_t>(-1), [&](PGconn* db, bool& lost) {
        Result queued(PQexec(db,
                             "SELECT count(*), coalesce(min(submitted_ms), 0) FROM runs "
                             "WHERE status = 'queued'"));
        lost = !queued.Ok();
        if (queued.Rows() != 1)
            return static_cast<int64_t>(-1);
        oldestSubmittedMs = queued.Int(0, 1);
        return queued.Int(0, 0);
    });
}

bool PostgresBackUp(Store&, const std::string&, std::string& reason) {
    reason = "a PostgreSQL database is backed up with pg_dump (see the README), not --backup";
    return false;
}

StartNote PostgresNoteGameStart(Store& store, const std::string& ticket, int64_t frame,
                                int64_t nowMs, int perRunMax) {
    return WithConnection(store, StartNote::Unavailable, [&](PGconn* db, bool& lost) {
        Result found(Run(db,
                         "SELECT CASE WHEN root = '' THEN id ELSE root END, expires_ms "
                         "FROM tickets WHERE id = $1",
                         Params().Add(ticket)));
        if (!found.Ok()) {
            lost = true;
            return StartNote::Unavailable;
        }
        if (found.Rows() != 1)
            return StartNote::TicketUnknown;
        std::string root = found.Text(0, 0);
        if (nowMs >= found.Int(0, 1))
            return StartNote::TicketExpired;
        Result count(
            Run(db, "SELECT count(*) FROM game_starts WHERE ticket = $1", Params().Add(root)));
        if (count.Rows() != 1)
            return StartNote::Unavailable;
        if (count.Int(0, 0) >= perRunMax)
            return StartNote::TooMany;
        Result noted(Run(db,
                         "INSERT INTO game_starts (ticket, frame, at_ms) VALUES ($1, $2, $3) "
                         "ON CONFLICT DO NOTHING",
                         Params().Add(root).Add(frame).Add(nowMs)));
        return noted.Ok() ? StartNote::Noted : StartNote::Unavailable;
    });
}

StartLookup PostgresFindGameStart(Store& store, const std::string& rootTicket, int64_t frame,
                                  int64_t& atMs) {
    return WithConnection(store, StartLookup::Unavailable, [&](PGconn* db, bool& lost) {
        Result start(Run(db, "SELECT at_ms FROM game_starts WHERE ticket = $1 AND frame = $2",
                         Params().Add(rootTicket).Add(frame)));
        if (!start.Ok()) {
            lost = true;
            return StartLookup::Unavailable;
        }
        if (start.Rows() != 1)
            return StartLookup::Unknown;
        atMs = start.Int(0, 0);
        return StartLookup::Found;
    });
}

bool PostgresAddModerator(Store& store, const std::string& name, const std::string& tokenHash,
                          int64_t nowMs) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        return Result(Run(db,
                          "INSERT INTO moderators (name, token_hash, added_ms) VALUES ($1, $2, $3)",
                          Params().Add(name).Add(tokenHash).Add(nowMs)))
            .Ok();
    });
}

ModeratorLookup PostgresFindModerator(Store& store, const std::string& tokenHash, int64_t& id,
                                      std::string& name) {
    return WithConnection(store, ModeratorLookup::Unavailable, [&](PGconn* db, bool& lost) {
        Result moderator(Run(db, "SELECT id, name FROM moderators WHERE token_hash = $1",
                             Params().Add(tokenHash)));
        if (!moderator.Ok()) {
            lost = true;
            return ModeratorLookup::Unavailable;
        }
        if (moderator.Rows() != 1)
            return ModeratorLookup::Unknown;
        id = moderator.Int(0, 0);
        name = moderator.Text(0, 1);
        return ModeratorLookup::Found;
    });
}

// The columns of a moderated run, in ModeratedRuns' order.
#define MODERATED_RUN                                                                   \
    "SELECT runs.id, players.name, games.mode, runs.status, runs.reason, games.score, " \
    "games.played_ms, games.held_rank, games.held_board, games.hand FROM runs "         \
    "JOIN players ON players.id = runs.player JOIN games ON games.run = runs.id "
const char kHeldRuns[] = MODERATED_RUN
    "WHERE runs.status = $1 ORDER BY games.held_rank, games.score DESC, runs.id LIMIT $2";
const char kRunsOfStatus[] = MODERATED_RUN "WHERE runs.status = $1 ORDER BY runs.id DESC LIMIT $2";
const char kApprovedBefore[] = MODERATED_RUN
    "WHERE runs.player = (SELECT player FROM runs WHERE id = $1) AND runs.id < $1 "
    "AND runs.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = runs.id AND m.action = 'approve') ORDER BY runs.id DESC LIMIT $2";
#undef MODERATED_RUN

bool ModeratedRuns(Store& store, const char* sql, const Params& params,
                   std::vector<ModeratedRun>& runs) {
    return WithConnection(store, false, [&](PGconn* db, bool& lost) {
        Result listed(Run(db, sql, params));
        if (!listed.Ok()) {
            lost = true;
            return false;
        }
        runs.clear();
        for (int row = 0; row < listed.Rows(); ++row) {
            runs.push_back(ModeratedRun{
                listed.Int(row, 0), listed.Text(row, 1), listed.Text(row, 2), listed.Text(row, 3),
                listed.Text(row, 4), static_cast<int>(listed.Int(row, 5)), listed.Int(row, 6),
                static_cast<int>(listed.Int(row, 7)), listed.Text(row, 8), listed.Text(row, 9)});
        }
        return true;
    });
}

bool PostgresRunsWithStatus(Store& store, const std::string& status, int count,
                            std::vector<ModeratedRun>& runs) {
    return ModeratedRuns(store, status == "held" ? kHeldRuns : kRunsOfStatus,
                         Params().Add(status).Add(static_cast<int64_t>(count)), runs);
}

bool PostgresApprovedGamesBefore(Store& store, int64_t runId, int count,
                                 std::vector<ModeratedRun>& runs) {
    return ModeratedRuns(store, kApprovedBefore,
                         Params().Add(runId).Add(static_cast<int64_t>(count)), runs);
}

Moderation PostgresModerateRun(Store& store, int64_t runId, int64_t moderatorId,
                               const std::string& action, const std::string& reason,
                               const std::vector<std::string>& from, const std::string& to,
                               bool ranked, int64_t nowMs) {
    return WithConnection(store, Moderation::Unavailable, [&](PGconn* db, bool&) {
        if (!Begin(db))
            return Moderation::Unavailable;
        Result run(
            Run(db, "SELECT status FROM runs WHERE id = $1 FOR UPDATE", Params().Add(runId)));
        if (!run.Ok())
            return Moderation::Unavailable;
        if (run.Rows() != 1)
            return Moderation::Unknown;
        if (std::find(from.begin(), from.end(), run.Text(0, 0)) == from.end())
            return Moderation::NotApplicable;
        // The game's count moves with its ranking (a held game approved, a
        // ranked one removed).
        Result game(
            Run(db, "SELECT mode, score, ranked FROM games WHERE run = $1", Params().Add(runId)));
        if (!game.Ok())
            return Moderation::Unavailable;
        if (game.Rows() == 1 && game.Bool(0, 2) != ranked &&
            !CountRankedGames(db, game.Text(0, 0), game.Int(0, 1), ranked ? 1 : -1))
            return Moderation::Unavailable;
        bool done =
            Result(Run(db, "UPDATE runs SET status = $1, reason = $2 WHERE id = $3",
                       Params().Add(to).Add(reason).Add(runId)))
                .Ok() &&
            Result(Run(db, "UPDATE games SET ranked = $1 WHERE run = $2",
                       Params().Add(std::string(ranked ? "true" : "false")).Add(runId)))
                .Ok() &&
            Result(Run(db,
                       "INSERT INTO moderation (run, moderator, action, reason, at_ms) "
                       "VALUES ($1, $2, $3, $4, $5)",
                       Params().Add(runId).Add(moderatorId).Add(action).Add(reason).Add(nowMs)))
                .Ok() &&
            Commit(db);
        return done ? Moderation::Done : Moderation::Unavailable;
    });
}

// The bucket refilled to now and a token taken, in one statement: two
// processes taking the same client's last token cannot both have it (the
// row is locked by the first). No row back: the bucket is empty.
SharedToken PostgresTakeSharedToken(Store& store, const std::string& bucket,
                                    const std::string& address, double perSecond, double burst,
                                    int64_t nowMs, int& retryAfterSeconds) {
    return WithConnection(store, SharedToken::Unavailable, [&](PGconn* db, bool& lost) {
        Params asked = Params().Add(bucket).Add(address).Add(std::to_string(burst));
        asked.Add(nowMs).Add(std::to_string(perSecond));
        Result taken(Run(db,
                         "INSERT INTO rate_buckets AS b (bucket, address, tokens, at_ms) "
                         "VALUES ($1, $2, $3::float8 - 1, $4) "
                         "ON CONFLICT (bucket, address) DO UPDATE SET "
                         "tokens = least($3::float8, b.tokens + greatest($4 - b.at_ms, 0) * "
                         "$5::float8 / 1000) - 1, at_ms = greatest($4, b.at_ms) "
                         "WHERE least($3::float8, b.tokens + greatest($4 - b.at_ms, 0) * "
                         "$5::float8 / 1000) >= 1 "
                         "RETURNING tokens",
                         asked));
        if (!taken.Ok()) {
            lost = true;
            return SharedToken::Unavailable;
        }
        if (taken.Rows() == 1)
            return SharedToken::Taken;
        Result left(Run(db,
                        "SELECT least($3::float8, tokens + greatest($4 - at_ms, 0) * "
                        "$5::float8 / 1000) FROM rate_buckets WHERE bucket = $1 AND address = $2",
                        asked));
        double tokens = left.Rows() == 1 ? std::stod(left.Text(0, 0)) : 0.0;
        retryAfterSeconds =
            std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / std::max(perSecond, 1e-9))));
        return SharedToken::Refused;
    });
}

void PostgresForgetSharedBuckets(Store& store, int64_t beforeMs) {
    WithConnection(store, false, [&](PGconn* db, bool&) {
        return Result(Run(db, "DELETE FROM rate_buckets WHERE at_ms < $1", Params().Add(beforeMs)))
            .Ok();
    });
}

bool PostgresFillSkeletons(Store& store, std::string (*skeleton)(const std::string& name)) {
    return WithConnection(store, false, [&](PGconn* db, bool&) {
        Result bare(PQexec(db, "SELECT id, name FROM players WHERE skeleton = ''"));
        if (!bare.Ok())
            return false;
        for (int row = 0; row < bare.Rows(); ++row) {
            if (!Result(Run(db, "UPDATE players SET skeleton = $1 WHERE id = $2",
                            Params().Add(skeleton(bare.Text(row, 1))).Add(bare.Int(row, 0))))
                     .Ok())
                return false;
        }
        return true;
    });
}

}  // namespace

const StoreBackend kPostgresStore = {
    "postgresql://",
    PostgresOpenStore,
    PostgresCloseStore,
    PostgresAddTicket,
    PostgresReadTicket,
    PostgresStoreRun,
    PostgresClaimName,
    PostgresFindSameSubmission,
    PostgresTakeQueuedRun,
    PostgresRenewLease,
    PostgresFinishRun,
    PostgresRankedAbove,
    PostgresKeyRecordOf,
    PostgresLookUpRun,
    PostgresTopGames,
    PostgresRunReplay,
    PostgresQueuedRunCount,
    PostgresRankedGamesByMode,
    PostgresNoteGameStart,
    PostgresFindGameStart,
    PostgresAddModerator,
    PostgresFindModerator,
    PostgresRunsWithStatus,
    PostgresApprovedGamesBefore,
    PostgresModerateRun,
    PostgresTakeSharedToken,
    PostgresForgetSharedBuckets,
    PostgresFillSkeletons,
    PostgresBackUp,
};
