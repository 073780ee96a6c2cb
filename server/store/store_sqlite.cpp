// The store in one SQLite file: WAL, synchronous writes. One writer
// connection, one write at a time; reads on a pool of read-only connections
// beside it, which WAL lets go on during a write and beside each other.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "server/store/migrations.h"
#include "server/store/store_backend.h"

namespace {

constexpr int kReadersMax = 16;  // as many as the HTTP workers

struct SqliteEngine {
    std::string path;
    sqlite3* db = nullptr;  // the writer
    std::mutex lock;        // one write at a time
    std::mutex readersLock;
    std::condition_variable readerFreed;
    std::vector<sqlite3*> idleReaders;
    int readers = 0;
};

SqliteEngine& EngineOf(Store& store) {
    return *static_cast<SqliteEngine*>(store.engine);
}

// A read-only connection of the pool for one read, given back when it goes;
// opened when none is idle, up to kReadersMax (then the read waits for one).
// Null `db` when the file cannot be opened.
struct Reader {
    SqliteEngine& engine;
    sqlite3* db = nullptr;
    explicit Reader(SqliteEngine& engine) : engine(engine) {
        std::unique_lock<std::mutex> hold(engine.readersLock);
        engine.readerFreed.wait(
            hold, [&] { return !engine.idleReaders.empty() || engine.readers < kReadersMax; });
        if (!engine.idleReaders.empty()) {
            db = engine.idleReaders.back();
            engine.idleReaders.pop_back();
            return;
        }
        engine.readers += 1;
        hold.unlock();
        if (sqlite3_open_v2(engine.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
            std::lock_guard<std::mutex> again(engine.readersLock);
            engine.readers -= 1;
            engine.readerFreed.notify_one();
            return;
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~Reader() {
        if (db == nullptr)
            return;
        std::lock_guard<std::mutex> hold(engine.readersLock);
        engine.idleReaders.push_back(db);
        engine.readerFreed.notify_one();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// A prepared statement, finalised when it goes.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int i, int64_t value) {
        sqlite3_bind_int64(s, i, value);
        return *this;
    }
    Statement& Bind(int i, const std::string& text) {
        sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, const std::vector<unsigned char>& blob) {
        sqlite3_bind_blob(s, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int last = SQLITE_OK;
    bool Row() { return s != nullptr && (last = sqlite3_step(s)) == SQLITE_ROW; }
    bool Done() { return s != nullptr && (last = sqlite3_step(s)) == SQLITE_DONE; }
    // After Row() gave false: whether that was an error, not the end.
    bool Failed() const { return s == nullptr || (last != SQLITE_DONE && last != SQLITE_ROW); }
    int64_t Int(int i) { return sqlite3_column_int64(s, i); }
    std::string Text(int i) {
        const unsigned char* text = sqlite3_column_text(s, i);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    std::vector<unsigned char> Blob(int i) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
        return std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(s, i));
    }
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A write transaction, rolled back unless committed.
struct Transaction {
    sqlite3* db;
    bool open;
    explicit Transaction(sqlite3* db) : db(db), open(Exec(db, "BEGIN IMMEDIATE")) {}
    bool Commit() {
        bool committed = open && Exec(db, "COMMIT");
        if (committed)
            open = false;
        return committed;
    }
    ~Transaction() {
        if (open)
            Exec(db, "ROLLBACK");
    }
};

// The count of ranked games at a score moved by `change` (a game ranked, or
// no longer), in the caller's transaction.
bool CountRankedGames(sqlite3* db, const std::string& mode, int score, int change) {
    return Statement(db,
                     "INSERT INTO score_counts (mode, score, games) VALUES (?, ?, ?) "
                     "ON CONFLICT (mode, score) DO UPDATE SET games = games + excluded.games")
        .Bind(1, mode)
        .Bind(2, score)
        .Bind(3, change)
        .Done();
}

int64_t SchemaVersion(sqlite3* db) {
    Statement version(db, "SELECT coalesce(max(version), 0) FROM schema_version");
    return version.Row() ? version.Int(0) : 0;
}

void SqliteCloseStore(Store& store) {
    if (store.engine == nullptr)
        return;
    for (sqlite3* reader : EngineOf(store).idleReaders)
        sqlite3_close(reader);
    sqlite3_close(EngineOf(store).db);
    delete &EngineOf(store);
    store.engine = nullptr;
}

bool SqliteOpenStore(Store& store, const std::string& database, std::string& reason) {
    std::string path = database.substr(7);  // after "sqlite:"
    store.engine = new SqliteEngine;
    SqliteEngine& engine = EngineOf(store);
    engine.path = path;
    if (sqlite3_open_v2(path.c_str(), &engine.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        reason = path + ": " + (engine.db != nullptr ? sqlite3_errmsg(engine.db) : "cannot open");
        SqliteCloseStore(store);
        return false;
    }
    sqlite3_busy_timeout(engine.db, 5000);
    if (!Exec(engine.db, "PRAGMA journal_mode=WAL") ||
        !Exec(engine.db, "PRAGMA synchronous=FULL") || !Exec(engine.db, "PRAGMA foreign_keys=ON") ||
        !Exec(engine.db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        reason = path + ": " + sqlite3_errmsg(engine.db);
        SqliteCloseStore(store);
        return false;
    }
    for (int i = 0; i < kSqliteMigrationCount; ++i) {
        const Migration& migration = kSqliteMigrations[i];
        Transaction transaction(engine.db);
        if (SchemaVersion(engine.db) >= migration.version)
            continue;
        bool applied = Exec(engine.db, migration.sql) &&
                       Statement(engine.db, "INSERT INTO schema_version VALUES (?)")
                           .Bind(1, migration.version)
                           .Done() &&
                       transaction.Commit();
        if (!applied) {
            reason = path + ": migration " + std::to_string(migration.version) + ": " +
                     sqlite3_errmsg(engine.db);
            SqliteCloseStore(store);
            return false;
        }
    }
    return true;
}

bool SqliteAddTicket(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
                     int64_t expiresMs) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    return Statement(engine.db,
                     "INSERT INTO tickets (id, seed, issued_ms, expires_ms) VALUES (?, ?, ?, ?)")
        .Bind(1, id)
        .Bind(2, seed)
        .Bind(3, issuedMs)
        .Bind(4, expiresMs)
        .Done();
}

TicketRead TicketIn(sqlite3* db, const std::string& id, TicketRow& row) {
    Statement ticket(
        db, "SELECT seed, issued_ms, expires_ms, used, min_frames FROM tickets WHERE id = ?");
    ticket.Bind(1, id);
    if (!ticket.Row())
        return ticket.Failed() ? TicketRead::Unavailable : TicketRead::Unknown;
    row.seed = static_cast<uint32_t>(ticket.Int(0));
    row.issuedMs = ticket.Int(1);
    row.expiresMs = ticket.Int(2);
    row.used = ticket.Int(3) != 0;
    row.minFrames = ticket.Int(4);
    return TicketRead::Found;
}

TicketRead SqliteReadTicket(Store& store, const std::string& id, TicketRow& row) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return TicketRead::Unavailable;
    return TicketIn(reader.db, id, row);
}

// The player who owns `name` for `keyHash`, made if the name is new: the
// oldest name that looks the same owns this one (the name itself may be
// older still, kept before names had skeletons). Inside a transaction.
NameClaim PlayerOwning(sqlite3* db, const std::string& name, const std::string& skeleton,
                       const std::string& keyHash, int64_t& player) {
    Statement lookalike(db, "SELECT key_hash FROM players WHERE skeleton = ? ORDER BY id LIMIT 1");
    lookalike.Bind(1, skeleton);
    bool lookalikeFound = lookalike.Row();
    if (lookalike.Failed())
        return NameClaim::Unavailable;
    if (lookalikeFound && lookalike.Text(0) != keyHash)
        return NameClaim::Taken;
    Statement same(db, "SELECT id, key_hash FROM players WHERE name = ?");
    same.Bind(1, name);
    bool sameFound = same.Row();
    if (same.Failed())
        return NameClaim::Unavailable;
    if (sameFound) {
        if (same.Text(1) != keyHash)
            return NameClaim::Taken;
        player = same.Int(0);
        return NameClaim::Yours;
    }
    if (!Statement(db, "INSERT INTO players (name, key_hash, skeleton) VALUES (?, ?, ?)")
             .Bind(1, name)
             .Bind(2, keyHash)
             .Bind(3, skeleton)
             .Done())
        return NameClaim::Unavailable;
    player = sqlite3_last_insert_rowid(db);
    return NameClaim::Yours;
}

Submission SqliteStoreRun(Store& store, const std::string& ticket, const std::string& name,
                          const std::string& skeleton, const std::string& keyHash,
                          const std::vector<unsigned char>& replay, int64_t nowMs,
                          const FollowOn& followOn, TicketRule rule, int64_t& runId,
                          int64_t waitedMs) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    if (!transaction.open)
        return Submission::Failed;
    TicketRow row;
    TicketRead read = TicketIn(engine.db, ticket, row);
    if (read != TicketRead::Found)
        return read == TicketRead::Unknown ? Submission::TicketUnknown : Submission::Failed;
    switch (rule(row, nowMs, followOn.frames)) {
        case TicketState::Unknown:
            return Submission::TicketUnknown;
        case TicketState::Used:
            return Submission::TicketUsed;
        case TicketState::Expired:
            return Submission::TicketExpired;
        case TicketState::Unavailable:
            return Submission::Failed;
        case TicketState::Usable:
            break;
    }
    int64_t player = 0;
    NameClaim claim = PlayerOwning(engine.db, name, skeleton, keyHash, player);
    if (claim != NameClaim::Yours)
        return claim == NameClaim::Taken ? Submission::NameTaken : Submission::Failed;
    if (!Statement(engine.db, "UPDATE tickets SET used = 1 WHERE id = ?").Bind(1, ticket).Done())
        return Submission::Failed;
    if (!Statement(engine.db,
                   "INSERT INTO runs (ticket, player, replay, submitted_ms, status, next_ticket, "
                   "waited_ms) VALUES (?, ?, ?, ?, 'queued', ?, ?)")
             .Bind(1, ticket)
             .Bind(2, player)
             .Bind(3, replay)
             .Bind(4, nowMs)
             .Bind(5, followOn.ticket)
             .Bind(6, waitedMs)
             .Done())
        return Submission::Failed;
    runId = sqlite3_last_insert_rowid(engine.db);
    if (!followOn.ticket.empty() &&
        !Statement(engine.db,
                   "INSERT INTO tickets (id, seed, issued_ms, expires_ms, min_frames, root) "
                   "SELECT ?, seed, issued_ms, expires_ms, ?, "
                   "CASE WHEN root = '' THEN id ELSE root END FROM tickets WHERE id = ?")
             .Bind(1, followOn.ticket)
             .Bind(2, followOn.frames)
             .Bind(3, ticket)
             .Done())
        return Submission::Failed;
    return transaction.Commit() ? Submission::Queued : Submission::Failed;
}

NameClaim SqliteClaimName(Store& store, const std::string& name, const std::string& skeleton,
                          const std::string& keyHash) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    if (!transaction.open)
        return NameClaim::Unavailable;
    int64_t player = 0;
    NameClaim claim = PlayerOwning(engine.db, name, skeleton, keyHash, player);
    if (claim == NameClaim::Yours && !transaction.Commit())
        return NameClaim::Unavailable;
    return claim;
}

bool SqliteTakeQueuedRun(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    Statement next(engine.db,
                   "SELECT runs.id, tickets.seed, runs.replay, runs.submitted_ms, "
                   "tickets.min_frames, CASE WHEN tickets.root = '' THEN tickets.id "
                   "ELSE tickets.root END, runs.waited_ms FROM runs "
                   "JOIN tickets ON tickets.id = runs.ticket "
                   "WHERE runs.status = 'queued' AND runs.lease_until_ms <= ? "
                   "ORDER BY runs.id LIMIT 1");
    next.Bind(1, nowMs);
    if (!next.Row())
        return false;
    run.id = next.Int(0);
    run.seed = static_cast<uint32_t>(next.Int(1));
    run.replay = next.Blob(2);
    run.submittedMs = next.Int(3);
    run.beginsFrom = next.Int(4);
    run.rootTicket = next.Text(5);
    run.waitedMs = next.Int(6);
    return Statement(engine.db, "UPDATE runs SET lease_until_ms = ? WHERE id = ?")
               .Bind(1, nowMs + leaseMs)
               .Bind(2, run.id)
               .Done() &&
           transaction.Commit();
}

bool SqliteRenewLease(Store& store, int64_t runId, int64_t untilMs) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    return Statement(engine.db,
                     "UPDATE runs SET lease_until_ms = ? WHERE id = ? AND status = 'queued'")
        .Bind(1, untilMs)
        .Bind(2, runId)
        .Done();
}

bool SqliteFinishRun(Store& store, int64_t runId, const Verdict& verdict) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    if (!Statement(engine.db, "UPDATE runs SET verifications = verifications + 1 WHERE id = ?")
             .Bind(1, runId)
             .Done())
        return false;
    // Only a run still queued: one verified twice is counted once.
    Statement update(engine.db,
                     "UPDATE runs SET status = ?, reason = ? WHERE id = ? AND status = 'queued'");
    update.Bind(1, verdict.status).Bind(2, verdict.reason).Bind(3, runId);
    if (!update.Done())
        return false;
    if (sqlite3_changes(engine.db) == 0)
        return transaction.Commit();
    if (verdict.status != "refused" &&
        !Statement(engine.db,
                   "INSERT INTO games (run, mode, score, played_ms, ranked, held_rank, held_board, "
                   "hand) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
             .Bind(1, runId)
             .Bind(2, verdict.mode)
             .Bind(3, verdict.score)
             .Bind(4, verdict.playedMs)
             .Bind(5, verdict.status == "ranked" ? 1 : 0)
             .Bind(6, verdict.heldRank)
             .Bind(7, verdict.heldBoard)
             .Bind(8, verdict.hand)
             .Done())
        return false;
    if (verdict.status == "ranked" && !CountRankedGames(engine.db, verdict.mode, verdict.score, 1))
        return false;
    return transaction.Commit();
}

int64_t SqliteRankedAbove(Store& store, const std::string& mode, int64_t sinceMs, int score,
                          int limit) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return -1;
    if (sinceMs <= 0) {
        Statement above(reader.db,
                        "SELECT min(coalesce(sum(games), 0), ?) FROM score_counts "
                        "WHERE mode = ? AND score > ?");
        above.Bind(1, limit).Bind(2, mode).Bind(3, score);
        return above.Row() ? above.Int(0) : -1;
    }
    Statement above(reader.db,
                    "SELECT count(*) FROM (SELECT 1 FROM games INDEXED BY games_by_period "
                    "WHERE mode = ? AND ranked = 1 AND played_ms >= ? AND score > ? LIMIT ?)");
    above.Bind(1, mode).Bind(2, sinceMs).Bind(3, score).Bind(4, limit);
    return above.Row() ? above.Int(0) : -1;
}

bool SqliteKeyRecordOf(Store& store, int64_t runId, const std::string& mode, KeyRecord& record) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return false;
    Statement best(reader.db,
                   "SELECT coalesce(max(g.score), -1) FROM runs r JOIN games g ON g.run = r.id "
                   "WHERE r.player = (SELECT player FROM runs WHERE id = ?) AND g.mode = ? "
                   "AND r.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
                   "WHERE m.run = r.id AND m.action = 'approve')");
    best.Bind(1, runId).Bind(2, mode);
    if (!best.Row())
        return false;
    record.bestApproved = static_cast<int>(best.Int(0));
    Statement latest(reader.db,
                     "SELECT m.action FROM moderation m JOIN runs r ON r.id = m.run "
                     "WHERE r.player = (SELECT player FROM runs WHERE id = ?) "
                     "ORDER BY m.id DESC LIMIT 1");
    latest.Bind(1, runId);
    bool found = latest.Row();
    if (latest.Failed())
        return false;
    record.watched = found && latest.Text(0) != "approve";
    return true;
}

RunLookup SqliteLookUpRun(Store& store, int64_t runId, const std::string& keyHash,
                          RunState& state) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return RunLookup::Unavailable;
    Statement run(reader.db,
                  "SELECT runs.status, runs.reason, players.key_hash FROM runs "
                  "JOIN players ON players.id = runs.player WHERE runs.id = ?");
    run.Bind(1, runId);
    if (!run.Row())
        return run.Failed() ? RunLookup::Unavailable : RunLookup::Unknown;
    if (run.Text(2) != keyHash)
        return RunLookup::WrongKey;
    state.status = run.Text(0);
    state.reason = run.Text(1);
    Statement game(reader.db,
                   "SELECT g.mode, g.score, g.ranked, g.held_rank, g.held_board, "
                   "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
                   " WHERE c.mode = g.mode AND c.score > g.score), "
                   "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
                   " WHERE c.mode = g.mode AND c.score < g.score), "
                   "(SELECT coalesce(sum(c.games), 0) FROM score_counts c WHERE c.mode = g.mode) "
                   "FROM games g WHERE g.run = ?");
    game.Bind(1, runId);
    while (game.Row()) {
        GameStanding standing;
        standing.mode = game.Text(0);
        standing.score = static_cast<int>(game.Int(1));
        standing.heldRank = static_cast<int>(game.Int(3));
        standing.heldBoard = game.Text(4);
        if (game.Int(2) != 0) {
            PlaceRankedGame(standing, game.Int(5), game.Int(6), game.Int(7));
        }
        state.games.push_back(standing);
    }
    return RunLookup::Found;
}

bool SqliteTopGames(Store& store, const std::string& mode, int64_t sinceMs, int count,
                    std::vector<RankingEntry>& entries) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return false;
    // All time from the scores' index, best first, read no further than the
    // board; a period from its own games.
    Statement top(reader.db, sinceMs <= 0
                                 ? "SELECT players.name, g.score, g.played_ms, g.run "
                                   "FROM games g INDEXED BY games_by_score "
                                   "JOIN runs ON runs.id = g.run "
                                   "JOIN players ON players.id = runs.player "
                                   "WHERE g.mode = ?1 AND g.ranked = 1 "
                                   "ORDER BY g.score DESC, g.played_ms, g.id LIMIT ?3"
                                 : "SELECT players.name, g.score, g.played_ms, g.run "
                                   "FROM games g INDEXED BY games_by_period "
                                   "JOIN runs ON runs.id = g.run "
                                   "JOIN players ON players.id = runs.player "
                                   "WHERE g.mode = ?1 AND g.ranked = 1 AND g.played_ms >= ?2 "
                                   "ORDER BY g.score DESC, g.played_ms, g.id LIMIT ?3");
    top.Bind(1, mode).Bind(2, sinceMs).Bind(3, count);
    entries.clear();
    while (top.Row()) {
        RankingEntry entry;
        entry.name = top.Text(0);
        entry.score = static_cast<int>(top.Int(1));
        entry.playedMs = top.Int(2);
        entry.run = top.Int(3);
        entries.push_back(entry);
    }
    RankInOrder(entries);
    return !top.Failed();
}

SubmittedRunLookup SqliteFindSameSubmission(Store& store, const std::string& ticket,
                                            const std::string& keyHash,
                                            const std::vector<unsigned char>& replay,
                                            int64_t& runId, std::string& nextTicket) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return SubmittedRunLookup::Unavailable;
    Statement run(reader.db,
                  "SELECT runs.id, runs.next_ticket, runs.replay, players.key_hash FROM runs "
                  "JOIN players ON players.id = runs.player "
                  "WHERE runs.ticket = ? OR runs.next_ticket = ?");
    run.Bind(1, ticket).Bind(2, ticket);
    while (run.Row()) {
        if (run.Text(3) == keyHash && run.Blob(2) == replay) {
            runId = run.Int(0);
            nextTicket = run.Text(1);
            return SubmittedRunLookup::Same;
        }
    }
    return run.Failed() ? SubmittedRunLookup::Unavailable : SubmittedRunLookup::Other;
}

ReplayLookup SqliteRunReplay(Store& store, int64_t runId, StoredReplay& stored) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return ReplayLookup::Unavailable;
    Statement run(reader.db,
                  "SELECT runs.replay, runs.status, players.key_hash FROM runs "
                  "JOIN players ON players.id = runs.player WHERE runs.id = ?");
    run.Bind(1, runId);
    if (!run.Row())
        return run.Failed() ? ReplayLookup::Unavailable : ReplayLookup::Unknown;
    stored.replay = run.Blob(0);
    stored.status = run.Text(1);
    stored.keyHash = run.Text(2);
    return ReplayLookup::Found;
}

int64_t SqliteQueuedRunCount(Store& store, int64_t& oldestSubmittedMs) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return -1;
    Statement queued(reader.db,
                     "SELECT count(*), coalesce(min(submitted_ms), 0) FROM runs "
                     "WHERE status = 'queued'");
    if (!queued.Row())
        return -1;
    oldestSubmittedMs = queued.Int(1);
    return queued.Int(0);
}

bool SqliteRankedGamesByMode(Store& store, std::vector<std::pair<std::string, int64_t>>& counts) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return false;
    Statement sums(reader.db,
                   "SELECT mode, sum(games) FROM score_counts GROUP BY mode ORDER BY mode");
    counts.clear();
    while (sums.Row())
        counts.emplace_back(sums.Text(0), sums.Int(1));
    return !sums.Failed();
}

// One read transaction copies every page: in WAL mode the server's writers
// go on meanwhile, and the copy is the database as it stood at its start.
// Into FILE.partial, synced, then renamed over FILE.
bool SqliteBackUp(Store& store, const std::string& file, std::string& reason) {
    SqliteEngine& engine = EngineOf(store);
    std::string partial = file + ".partial";
    std::remove(partial.c_str());
    sqlite3* copy = nullptr;
    bool copied = sqlite3_open(partial.c_str(), &copy) == SQLITE_OK;
    if (copied) {
        std::lock_guard<std::mutex> hold(engine.lock);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", engine.db, "main");
        copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    if (!copied)
        reason = file + ": " + (copy != nullptr ? sqlite3_errmsg(copy) : "cannot be made");
    copied = sqlite3_close(copy) == SQLITE_OK && copied;
    int fd = copied ? open(partial.c_str(), O_RDONLY) : -1;
    copied = fd >= 0 && fsync(fd) == 0 && copied;
    if (fd >= 0)
        close(fd);
    if (copied && std::rename(partial.c_str(), file.c_str()) != 0) {
        reason = file + ": " + std::strerror(errno);
        copied = false;
    } else if (!copied && reason.empty()) {
        reason = file + ": the copy could not be written whole";
    }
    if (!copied)
        std::remove(partial.c_str());
    return copied;
}

StartNote SqliteNoteGameStart(Store& store, const std::string& ticket, int64_t frame, int64_t nowMs,
                              int perRunMax) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    Statement found(engine.db,
                    "SELECT CASE WHEN root = '' THEN id ELSE root END, expires_ms FROM tickets "
                    "WHERE id = ?");
    found.Bind(1, ticket);
    if (!found.Row())
        return found.Failed() ? StartNote::Unavailable : StartNote::TicketUnknown;
    std::string root = found.Text(0);
    if (nowMs >= found.Int(1))
        return StartNote::TicketExpired;
    Statement count(engine.db, "SELECT count(*) FROM game_starts WHERE ticket = ?");
    count.Bind(1, root);
    if (!count.Row())
        return StartNote::Unavailable;
    if (count.Int(0) >= perRunMax)
        return StartNote::TooMany;
    bool noted = Statement(engine.db,
                           "INSERT OR IGNORE INTO game_starts (ticket, frame, at_ms) "
                           "VALUES (?, ?, ?)")
                     .Bind(1, root)
                     .Bind(2, frame)
                     .Bind(3, nowMs)
                     .Done() &&
                 transaction.Commit();
    return noted ? StartNote::Noted : StartNote::Unavailable;
}

StartLookup SqliteFindGameStart(Store& store, const std::string& rootTicket, int64_t frame,
                                int64_t& atMs) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return StartLookup::Unavailable;
    Statement start(reader.db, "SELECT at_ms FROM game_starts WHERE ticket = ? AND frame = ?");
    start.Bind(1, rootTicket).Bind(2, frame);
    if (!start.Row())
        return start.Failed() ? StartLookup::Unavailable : StartLookup::Unknown;
    atMs = start.Int(0);
    return StartLookup::Found;
}

bool SqliteAddModerator(Store& store, const std::string& name, const std::string& tokenHash,
                        int64_t nowMs) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    return Statement(engine.db,
                     "INSERT INTO moderators (name, token_hash, added_ms) VALUES (?, ?, ?)")
        .Bind(1, name)
        .Bind(2, tokenHash)
        .Bind(3, nowMs)
        .Done();
}

ModeratorLookup SqliteFindModerator(Store& store, const std::string& tokenHash, int64_t& id,
                                    std::string& name) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return ModeratorLookup::Unavailable;
    Statement moderator(reader.db, "SELECT id, name FROM moderators WHERE token_hash = ?");
    moderator.Bind(1, tokenHash);
    if (!moderator.Row())
        return moderator.Failed() ? ModeratorLookup::Unavailable : ModeratorLookup::Unknown;
    id = moderator.Int(0);
    name = moderator.Text(1);
    return ModeratorLookup::Found;
}

// The columns of a moderated run, in ModeratedRuns' order.
#define MODERATED_RUN                                                                   \
    "SELECT runs.id, players.name, games.mode, runs.status, runs.reason, games.score, " \
    "games.played_ms, games.held_rank, games.held_board, games.hand FROM runs "         \
    "JOIN players ON players.id = runs.player JOIN games ON games.run = runs.id "
const char kHeldRuns[] = MODERATED_RUN
    "WHERE runs.status = ? ORDER BY games.held_rank, games.score DESC, runs.id LIMIT ?";
const char kRunsOfStatus[] = MODERATED_RUN "WHERE runs.status = ? ORDER BY runs.id DESC LIMIT ?";
const char kApprovedBefore[] = MODERATED_RUN
    "WHERE runs.player = (SELECT player FROM runs WHERE id = ?) AND runs.id < ? "
    "AND runs.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = runs.id AND m.action = 'approve') ORDER BY runs.id DESC LIMIT ?";
#undef MODERATED_RUN

bool ModeratedRuns(Statement& listed, std::vector<ModeratedRun>& runs) {
    runs.clear();
    while (listed.Row()) {
        runs.push_back(ModeratedRun{listed.Int(0), listed.Text(1), listed.Text(2), listed.Text(3),
                                    listed.Text(4), static_cast<int>(listed.Int(5)), listed.Int(6),
                                    static_cast<int>(listed.Int(7)), listed.Text(8),
                                    listed.Text(9)});
    }
    return !listed.Failed();
}

bool SqliteRunsWithStatus(Store& store, const std::string& status, int count,
                          std::vector<ModeratedRun>& runs) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return false;
    Statement listed(reader.db, status == "held" ? kHeldRuns : kRunsOfStatus);
    listed.Bind(1, status).Bind(2, count);
    return ModeratedRuns(listed, runs);
}

bool SqliteApprovedGamesBefore(Store& store, int64_t runId, int count,
                               std::vector<ModeratedRun>& runs) {
    Reader reader(EngineOf(store));
    if (reader.db == nullptr)
        return false;
    Statement listed(reader.db, kApprovedBefore);
    listed.Bind(1, runId).Bind(2, runId).Bind(3, count);
    return ModeratedRuns(listed, runs);
}

Moderation SqliteModerateRun(Store& store, int64_t runId, int64_t moderatorId,
                             const std::string& action, const std::string& reason,
                             const std::vector<std::string>& from, const std::string& to,
                             bool ranked, int64_t nowMs) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    Statement run(engine.db, "SELECT status FROM runs WHERE id = ?");
    run.Bind(1, runId);
    if (!run.Row())
        return run.Failed() ? Moderation::Unavailable : Moderation::Unknown;
    std::string status = run.Text(0);
    if (std::find(from.begin(), from.end(), status) == from.end())
        return Moderation::NotApplicable;
    // The game's count moves with its ranking (a held game approved, a
    // ranked one removed).
    Statement game(engine.db, "SELECT mode, score, ranked FROM games WHERE run = ?");
    game.Bind(1, runId);
    bool counted = true;
    if (game.Row() && (game.Int(2) != 0) != ranked)
        counted = CountRankedGames(engine.db, game.Text(0), static_cast<int>(game.Int(1)),
                                   ranked ? 1 : -1);
    else if (game.Failed())
        counted = false;
    bool done = counted &&
                Statement(engine.db, "UPDATE runs SET status = ?, reason = ? WHERE id = ?")
                    .Bind(1, to)
                    .Bind(2, reason)
                    .Bind(3, runId)
                    .Done() &&
                Statement(engine.db, "UPDATE games SET ranked = ? WHERE run = ?")
                    .Bind(1, ranked ? 1 : 0)
                    .Bind(2, runId)
                    .Done() &&
                Statement(engine.db,
                          "INSERT INTO moderation (run, moderator, action, reason, at_ms) "
                          "VALUES (?, ?, ?, ?, ?)")
                    .Bind(1, runId)
                    .Bind(2, moderatorId)
                    .Bind(3, action)
                    .Bind(4, reason)
                    .Bind(5, nowMs)
                    .Done() &&
                transaction.Commit();
    return done ? Moderation::Done : Moderation::Unavailable;
}

bool SqliteFillSkeletons(Store& store, std::string (*skeleton)(const std::string& name)) {
    SqliteEngine& engine = EngineOf(store);
    std::lock_guard<std::mutex> hold(engine.lock);
    Transaction transaction(engine.db);
    std::vector<std::pair<int64_t, std::string>> names;
    Statement bare(engine.db, "SELECT id, name FROM players WHERE skeleton = ''");
    while (bare.Row())
        names.emplace_back(bare.Int(0), bare.Text(1));
    if (bare.Failed())
        return false;
    for (const auto& [id, name] : names) {
        if (!Statement(engine.db, "UPDATE players SET skeleton = ? WHERE id = ?")
                 .Bind(1, skeleton(name))
                 .Bind(2, id)
                 .Done())
            return false;
    }
    return transaction.Commit();
}

}  // namespace

const StoreBackend kSqliteStore = {
    "sqlite:",
    SqliteOpenStore,
    SqliteCloseStore,
    SqliteAddTicket,
    SqliteReadTicket,
    SqliteStoreRun,
    SqliteClaimName,
    SqliteFindSameSubmission,
    SqliteTakeQueuedRun,
    SqliteRenewLease,
    SqliteFinishRun,
    SqliteRankedAbove,
    SqliteKeyRecordOf,
    SqliteLookUpRun,
    SqliteTopGames,
    SqliteRunReplay,
    SqliteQueuedRunCount,
    SqliteRankedGamesByMode,
    SqliteNoteGameStart,
    SqliteFindGameStart,
    SqliteAddModerator,
    SqliteFindModerator,
    SqliteRunsWithStatus,
    SqliteApprovedGamesBefore,
    SqliteModerateRun,
    nullptr,  // one process: its rate limits in its memory
    nullptr,
    SqliteFillSkeletons,
    SqliteBackUp,
};
