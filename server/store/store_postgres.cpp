// The store in PostgreSQL, shared by any number of server processes: the
// runs table is also the verification queue, each run leased by the process
// that takes it (FOR UPDATE SKIP LOCKED), so a process killed in the middle
// loses nothing: its lease runs out and another takes the run. Below: a pool
// of connections, then the SQL of every statement.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "server/store/migrations.h"
#include "server/store/store_engine.h"

struct SqlConnection {
    PGconn* db = nullptr;
};

namespace {

constexpr int kConnectionsMax = 20;          // the HTTP workers, the verifier and the watch
constexpr long kMigrationLock = 0x6d697275;  // one process migrates at a time
constexpr Oid kByteaType = 17;               // pg_type's bytea

struct PostgresPool {
    std::string url;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<PGconn*> idle;
    int connections = 0;
};

PostgresPool& PoolOf(Store& store) {
    return *static_cast<PostgresPool*>(store.connections);
}

// A statement without values, its result cleared: whether it went well.
bool Exec(PGconn* db, const char* sql) {
    PGresult* result = PQexec(db, sql);
    ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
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
        Exec(db, "SET jit = off");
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

PGconn* Borrow(PostgresPool& pool) {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.freed.wait(hold, [&] { return !pool.idle.empty() || pool.connections < kConnectionsMax; });
    if (!pool.idle.empty()) {
        PGconn* db = pool.idle.back();
        pool.idle.pop_back();
        return db;
    }
    pool.connections += 1;
    hold.unlock();
    std::string reason;
    PGconn* db = Connect(pool.url, reason);
    if (db == nullptr) {
        std::lock_guard<std::mutex> again(pool.lock);
        pool.connections -= 1;
        pool.freed.notify_one();
    }
    return db;
}

// Back to the pool; a connection the server has lost is dropped.
void GiveBack(PostgresPool& pool, PGconn* db) {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) == PQTRANS_IDLE) {
        pool.idle.push_back(db);
    } else {
        PQfinish(db);
        pool.connections -= 1;
    }
    pool.freed.notify_one();
}

bool Migrate(PGconn* db, std::string& reason) {
    if (!Exec(db, "BEGIN"))
        return false;
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")";
    if (!Exec(db, lock.c_str()) || !Exec(db, "SET LOCAL client_min_messages = warning") ||
        !Exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        reason = PQerrorMessage(db);
        return false;
    }
    PGresult* version = PQexec(db, "SELECT coalesce(max(version), 0) FROM schema_version");
    bool read = PQresultStatus(version) == PGRES_TUPLES_OK && PQntuples(version) == 1;
    int64_t current = read ? std::stoll(PQgetvalue(version, 0, 0)) : 0;
    PQclear(version);
    if (!read) {
        reason = PQerrorMessage(db);
        return false;
    }
    for (int i = 0; i < kPostgresMigrationCount; ++i) {
        const Migration& migration = kPostgresMigrations[i];
        if (migration.version <= current)
            continue;
        std::string noted =
            "INSERT INTO schema_version VALUES (" + std::to_string(migration.version) + ")";
        if (!Exec(db, migration.sql) || !Exec(db, noted.c_str())) {
            reason = "migration " + std::to_string(migration.version) + ": " + PQerrorMessage(db);
            return false;
        }
    }
    if (!Exec(db, "COMMIT")) {
        reason = PQerrorMessage(db);
        return false;
    }
    return true;
}

void PostgresClose(Store& store) {
    if (store.connections == nullptr)
        return;
    for (PGconn* db : PoolOf(store).idle)
        PQfinish(db);
    delete &PoolOf(store);
    store.connections = nullptr;
}

bool PostgresOpen(Store& store, const std::string& database, std::string& reason) {
    store.connections = new PostgresPool;
    PostgresPool& pool = PoolOf(store);
    pool.url = database;
    PGconn* db = Connect(database, reason);
    if (db == nullptr) {
        PostgresClose(store);
        return false;
    }
    pool.connections = 1;
    if (!Migrate(db, reason)) {
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        PQfinish(db);
        PostgresClose(store);
        return false;
    }
    pool.idle.push_back(db);
    return true;
}

SqlConnection* PostgresBegin(Store& store, bool write) {
    PGconn* db = Borrow(PoolOf(store));
    if (db == nullptr)
        return nullptr;
    // Reads need no transaction: each statement sees what was committed.
    if (write && !Exec(db, "BEGIN")) {
        GiveBack(PoolOf(store), db);
        return nullptr;
    }
    return new SqlConnection{db};
}

bool PostgresCommit(SqlConnection* connection) {
    return Exec(connection->db, "COMMIT");
}

bool PostgresFinish(Store& store, SqlConnection* connection) {
    PGconn* db = connection->db;
    delete connection;
    bool lost = PQstatus(db) != CONNECTION_OK;
    if (!lost && PQtransactionStatus(db) != PQTRANS_IDLE)
        Exec(db, "ROLLBACK");
    GiveBack(PoolOf(store), db);
    return lost;
}

// Text values, and bytes sent as they are; the result's bytea unescaped,
// every other column as its text.
SqlResult PostgresRun(SqlConnection* connection, const char* sql,
                      const std::vector<SqlValue>& values) {
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    std::vector<int> lengths(values.size(), 0), formats(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const SqlValue& value = values[i];
        if (value.kind == SqlValue::Null)
            continue;
        if (value.kind == SqlValue::Integer) {
            texts[i] = std::to_string(value.integer);
        } else if (value.kind == SqlValue::Real) {
            char number[32];
            std::snprintf(number, sizeof number, "%.17g", value.real);
            texts[i] = number;
        } else {
            texts[i] = value.text;
            formats[i] = value.kind == SqlValue::Bytes ? 1 : 0;
        }
        pointers[i] = texts[i].data();
        lengths[i] = static_cast<int>(texts[i].size());
    }
    PGresult* answer = PQexecParams(connection->db, sql, static_cast<int>(values.size()), nullptr,
                                    pointers.data(), lengths.data(), formats.data(), 0);
    SqlResult result;
    ExecStatusType status = PQresultStatus(answer);
    result.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    for (int row = 0; result.ok && row < PQntuples(answer); ++row) {
        std::vector<SqlValue> columns;
        for (int column = 0; column < PQnfields(answer); ++column) {
            if (PQgetisnull(answer, row, column)) {
                columns.emplace_back();
            } else if (PQftype(answer, column) == kByteaType) {
                size_t length = 0;
                unsigned char* bytes = PQunescapeBytea(
                    reinterpret_cast<const unsigned char*>(PQgetvalue(answer, row, column)),
                    &length);
                columns.emplace_back(std::vector<unsigned char>(bytes, bytes + length));
                PQfreemem(bytes);
            } else {
                columns.emplace_back(std::string(PQgetvalue(answer, row, column)));
            }
        }
        result.rows.push_back(std::move(columns));
    }
    if (result.ok)
        result.changed = std::atoll(PQcmdTuples(answer));
    PQclear(answer);
    return result;
}

bool PostgresBackUp(Store&, const std::string&, std::string& reason) {
    reason = "a PostgreSQL database is backed up with pg_dump (see the README), not --backup";
    return false;
}

// The columns of a moderated run, in the store's order.
#define MODERATED_RUN                                                                   \
    "SELECT runs.id, players.name, games.mode, runs.status, runs.reason, games.score, " \
    "games.played_ms, games.held_rank, games.held_board, games.hand FROM runs "         \
    "JOIN players ON players.id = runs.player JOIN games ON games.run = runs.id "

// The SQL of every statement, in Sql's order (server/store/store_engine.h).
// Booleans are read and written as 0 and 1, as the store and SQLite have them.
const char* const kPostgresSql[] = {
    // AddTicket
    "INSERT INTO tickets (id, seed, issued_ms, expires_ms, daily) "
    "VALUES ($1, $2, $3, $4, $5)",
    // ReadTicket
    "SELECT seed, issued_ms, expires_ms, used::int, min_frames, daily FROM tickets "
    "WHERE id = $1",
    // ReadTicketToUse
    "SELECT seed, issued_ms, expires_ms, used::int, min_frames, daily FROM tickets "
    "WHERE id = $1 "
    "FOR UPDATE",
    // LockSkeleton
    "SELECT pg_advisory_xact_lock(hashtext($1))",
    // LookalikeOwner
    "SELECT key_hash FROM players WHERE skeleton = $1 ORDER BY id LIMIT 1",
    // AddPlayer
    "INSERT INTO players (name, key_hash, skeleton) VALUES ($1, $2, $3) "
    "ON CONFLICT (name) DO NOTHING",
    // PlayerNamed
    "SELECT id, key_hash FROM players WHERE name = $1",
    // UseTicket
    "UPDATE tickets SET used = TRUE WHERE id = $1",
    // QueueRun
    "INSERT INTO runs (ticket, player, replay, submitted_ms, status, next_ticket, waited_ms) "
    "VALUES ($1, $2, $3, $4, 'queued', $5, $6) RETURNING id",
    // AddFollowOn
    "INSERT INTO tickets (id, seed, issued_ms, expires_ms, min_frames, root, daily) "
    "SELECT $1, seed, issued_ms, expires_ms, $2, CASE WHEN root = '' THEN id ELSE root END, "
    "daily FROM tickets WHERE id = $3",
    // PickQueuedRun: a run another process holds is passed over.
    "SELECT runs.id, tickets.seed, runs.replay, runs.submitted_ms, tickets.min_frames, "
    "CASE WHEN tickets.root = '' THEN tickets.id ELSE tickets.root END, runs.waited_ms, "
    "tickets.daily, CASE WHEN tickets.root = '' THEN 1 ELSE 0 END "
    "FROM runs JOIN tickets ON tickets.id = runs.ticket "
    "WHERE runs.status = 'queued' AND runs.lease_until_ms <= $1 ORDER BY runs.id LIMIT 1 "
    "FOR UPDATE OF runs SKIP LOCKED",
    // LeaseRun
    "UPDATE runs SET lease_until_ms = $1 WHERE id = $2",
    // RenewLease
    "UPDATE runs SET lease_until_ms = $1 WHERE id = $2 AND status = 'queued'",
    // VerdictUnhurried
    "SET LOCAL synchronous_commit = off",
    // CountVerification
    "UPDATE runs SET verifications = verifications + 1 WHERE id = $1",
    // SetVerdict
    "UPDATE runs SET status = $1, reason = $2 WHERE id = $3 AND status = 'queued'",
    // AddGame
    "INSERT INTO games (run, mode, score, played_ms, ranked, held_rank, held_board, hand) "
    "VALUES ($1, $2, $3, $4, $5::int <> 0, $6, $7, $8)",
    // CountScore
    "INSERT INTO score_counts (mode, score, games) VALUES ($1, $2, $3) "
    "ON CONFLICT (mode, score) DO UPDATE SET games = score_counts.games + excluded.games",
    // RankedAboveAllTime
    "SELECT least(coalesce(sum(games), 0), $3) FROM score_counts WHERE mode = $1 AND score > $2",
    // RankedAboveInPeriod: the period's games first (the planner would rather
    // walk the scores of all time down to the period's, a walk as long as the
    // history).
    "WITH period AS MATERIALIZED (SELECT score FROM games "
    "WHERE mode = $1 AND ranked AND played_ms >= $4) "
    "SELECT least(count(*), $3) FROM period WHERE score > $2",
    // BestApproved
    "SELECT coalesce(max(g.score), -1) FROM runs r JOIN games g ON g.run = r.id "
    "WHERE r.player = (SELECT player FROM runs WHERE id = $1) AND g.mode = $2 "
    "AND r.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = r.id AND m.action = 'approve')",
    // LatestDecision
    "SELECT m.action FROM moderation m JOIN runs r ON r.id = m.run "
    "WHERE r.player = (SELECT player FROM runs WHERE id = $1) ORDER BY m.id DESC LIMIT 1",
    // RunOwner
    "SELECT runs.status, runs.reason, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.id = $1",
    // RunStandings
    "SELECT g.mode, g.score, g.ranked::int, g.held_rank, g.held_board, "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
    " WHERE c.mode = g.mode AND c.score > g.score), "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
    " WHERE c.mode = g.mode AND c.score < g.score), "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c WHERE c.mode = g.mode) "
    "FROM games g WHERE g.run = $1",
    // TopOfAllTime
    "SELECT players.name, g.score, g.played_ms, g.run FROM games g "
    "JOIN runs ON runs.id = g.run JOIN players ON players.id = runs.player "
    "WHERE g.mode = $1 AND g.ranked ORDER BY g.score DESC, g.played_ms, g.id LIMIT $2",
    // TopOfPeriod: the period's games first, as above.
    "WITH period AS MATERIALIZED (SELECT id, run, score, played_ms FROM games "
    "WHERE mode = $1 AND ranked AND played_ms >= $3), "
    "top AS (SELECT * FROM period ORDER BY score DESC, played_ms, id LIMIT $2) "
    "SELECT players.name, top.score, top.played_ms, top.run FROM top "
    "JOIN runs ON runs.id = top.run JOIN players ON players.id = runs.player "
    "ORDER BY top.score DESC, top.played_ms, top.id",
    // SameSubmission
    "SELECT runs.id, runs.next_ticket, runs.replay, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.ticket = $1 OR runs.next_ticket = $1",
    // RunReplay
    "SELECT runs.replay, runs.status, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.id = $1",
    // QueuedRuns
    "SELECT count(*), coalesce(min(submitted_ms), 0) FROM runs WHERE status = 'queued'",
    // RankedByMode
    "SELECT mode, sum(games) FROM score_counts GROUP BY mode ORDER BY mode",
    // TicketRoot
    "SELECT CASE WHEN root = '' THEN id ELSE root END, expires_ms FROM tickets WHERE id = $1",
    // StartsOfRun
    "SELECT count(*) FROM game_starts WHERE ticket = $1",
    // NoteStart
    "INSERT INTO game_starts (ticket, frame, at_ms) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
    // FindStart
    "SELECT at_ms FROM game_starts WHERE ticket = $1 AND frame = $2",
    // AddModerator
    "INSERT INTO moderators (name, token_hash, added_ms) VALUES ($1, $2, $3)",
    // ModeratorByToken
    "SELECT id, name FROM moderators WHERE token_hash = $1",
    // HeldRuns
    MODERATED_RUN
    "WHERE runs.status = $1 ORDER BY games.held_rank, games.score DESC, runs.id LIMIT $2",
    // RunsOfStatus
    MODERATED_RUN "WHERE runs.status = $1 ORDER BY runs.id DESC LIMIT $2",
    // ApprovedBefore
    MODERATED_RUN
    "WHERE runs.player = (SELECT player FROM runs WHERE id = $1) AND runs.id < $1 "
    "AND runs.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = runs.id AND m.action = 'approve') ORDER BY runs.id DESC LIMIT $2",
    // RunToModerate
    "SELECT status FROM runs WHERE id = $1 FOR UPDATE",
    // GameOfRun
    "SELECT mode, score, ranked::int FROM games WHERE run = $1",
    // SetRunStatus
    "UPDATE runs SET status = $1, reason = $2 WHERE id = $3",
    // SetGameRanked
    "UPDATE games SET ranked = $1::int <> 0 WHERE run = $2",
    // AddDecision
    "INSERT INTO moderation (run, moderator, action, reason, at_ms) VALUES ($1, $2, $3, $4, $5)",
    // NamesWithoutSkeleton
    "SELECT id, name FROM players WHERE skeleton = ''",
    // SetSkeleton
    "UPDATE players SET skeleton = $1 WHERE id = $2",
    // TakeSharedToken: refilled to now, one taken; no row when empty (the
    // row is locked by the first of two processes taking the last token).
    "INSERT INTO rate_buckets AS b (bucket, address, tokens, at_ms) "
    "VALUES ($1, $2, $3::float8 - 1, $4) "
    "ON CONFLICT (bucket, address) DO UPDATE SET "
    "tokens = least($3::float8, b.tokens + greatest($4 - b.at_ms, 0) * $5::float8 / 1000) - 1, "
    "at_ms = greatest($4, b.at_ms) "
    "WHERE least($3::float8, b.tokens + greatest($4 - b.at_ms, 0) * $5::float8 / 1000) >= 1 "
    "RETURNING tokens",
    // SharedTokensLeft
    "SELECT least($3::float8, tokens + greatest($4 - at_ms, 0) * $5::float8 / 1000) "
    "FROM rate_buckets WHERE bucket = $1 AND address = $2",
    // ForgetSharedBuckets
    "DELETE FROM rate_buckets WHERE at_ms < $1",
    // AddSetting
    "INSERT INTO settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
    // ReadSetting
    "SELECT value FROM settings WHERE name = $1",
    // DailyPlayed
    "SELECT count(*) FROM daily_entries WHERE day = $1 AND mode = $2 "
    "AND player = (SELECT player FROM runs WHERE id = $3)",
    // AddDailyEntry
    "INSERT INTO daily_entries (day, mode, player, run) "
    "SELECT $1, $2, player, id FROM runs WHERE id = $3 ON CONFLICT DO NOTHING",
    // RankedAboveOnDaily
    "SELECT count(*) FROM (SELECT 1 FROM daily_entries d JOIN games g ON g.run = d.run "
    "WHERE d.day = $1 AND d.mode = $2 AND g.ranked AND g.score > $3 LIMIT $4) "
    "AS better",
    // DailyBoard
    "SELECT players.name, g.score, g.played_ms, g.run FROM daily_entries d "
    "JOIN games g ON g.run = d.run JOIN players ON players.id = d.player "
    "WHERE d.day = $1 AND d.mode = $2 AND g.ranked "
    "ORDER BY g.score DESC, g.played_ms, g.id LIMIT $3",
    // DailyOfRun
    "SELECT day FROM daily_entries WHERE run = $1",
    // DailyDaysOfKey
    "SELECT day FROM daily_entries WHERE player = (SELECT player FROM runs WHERE id = $1) "
    "GROUP BY day ORDER BY day DESC LIMIT 400",
    // DailyStanding
    "SELECT coalesce(sum(CASE WHEN g.score > $3 THEN 1 ELSE 0 END), 0), count(*) "
    "FROM daily_entries d JOIN games g ON g.run = d.run "
    "WHERE d.day = $1 AND d.mode = $2 AND g.ranked",
};
#undef MODERATED_RUN
static_assert(sizeof kPostgresSql / sizeof kPostgresSql[0] == static_cast<size_t>(Sql::Count),
              "a statement of every name");

}  // namespace

const StoreEngine kPostgresEngine = {
    "postgresql://", kPostgresSql,   PostgresOpen, PostgresClose,  PostgresBegin,
    PostgresCommit,  PostgresFinish, PostgresRun,  PostgresBackUp,
};
