// The store in one SQLite file: WAL, synchronous writes. One writer
// connection, one write transaction at a time; reads on a pool of read-only
// connections beside it, which WAL lets go on during a write and beside each
// other. Below: the connections, then the SQL of every statement.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "server/store/migrations.h"
#include "server/store/store_engine.h"

// Carries out the store's units of work on one SQLite file. SqliteOpen builds the SqliteFile that
// hangs from store.connections and brings its schema up to date; the other methods reach it
// through FileOf until SqliteClose frees it. A unit goes through begin, any number of runs, commit
// if its writes are to stay, then finish, which is needed after a failed run or commit too, as it
// gives back the reader or lets the next writer in. A write unit uses the one writer under its
// mutex, a read unit a pooled reader, so within the process reads do not wait for writes. A backup
// copies through the writer and takes the same mutex.
struct SqlConnection {
    // Borrowed from the SqliteFile, either its writer or a pooled reader: deleting this struct
    // does not close it.
    sqlite3* db = nullptr;
    std::unique_lock<std::mutex> writing;  // the writer's, for a write transaction
    bool open = false;                     // a transaction begun and not ended
};

namespace {

constexpr int kReadersMax = 16;  // as many as the HTTP workers

// The two mutexes are independent: lock is held for a whole write transaction, readersLock just
// for the moment it takes to change the pool.
struct SqliteFile {
    std::string path;
    sqlite3* db = nullptr;  // the writer
    std::mutex lock;        // one write at a time
    std::mutex readersLock;
    std::condition_variable readerFreed;
    // Guarded by readersLock, as is the count below.
    std::vector<sqlite3*> idleReaders;
    // Readers that are open or being opened, idle and borrowed together. Giving one back does not
    // lower it; a failed open does.
    int readers = 0;
};

// Valid only between a SqliteOpen that went well and SqliteClose: outside that, connections is
// null and there is nothing to refer to.
SqliteFile& FileOf(Store& store) {
    return *static_cast<SqliteFile*>(store.connections);
}

// Runs all the statements in the string in turn, stopping at the first that fails, so a migration
// may hold several. The error's text stays on the connection for sqlite3_errmsg until the next
// call on it.
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A read-only connection of the pool, opened when none is idle, up to
// kReadersMax (then the read waits for one); null when the file cannot be
// opened.
sqlite3* BorrowReader(SqliteFile& file) {
    std::unique_lock<std::mutex> hold(file.readersLock);
    // With 16 readers out and none idle, a 17th read sleeps here, with no time limit, until
    // GiveBackReader or a failed open wakes it.
    file.readerFreed.wait(hold,
                          [&] { return !file.idleReaders.empty() || file.readers < kReadersMax; });
    if (!file.idleReaders.empty()) {
        // The last one given back goes out first: its page cache is the likeliest to be warm.
        sqlite3* db = file.idleReaders.back();
        file.idleReaders.pop_back();
        return db;
    }
    // The place is counted before the mutex is let go, so that others cannot go past the limit
    // while this thread opens its file, and a slow open holds up nobody else.
    file.readers += 1;
    hold.unlock();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when the open fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        std::lock_guard<std::mutex> again(file.readersLock);
        // The reserved place is given up and a waiter woken, or each failed open would shrink the
        // pool for good.
        file.readers -= 1;
        file.readerFreed.notify_one();
        return nullptr;
    }
    // In milliseconds: a reader that meets a lock tries again for up to five seconds before it
    // fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // The file mapped and a larger cache: a board's rows are found in
    // memory rather than read again through the file, at any size.
    Exec(db, "PRAGMA mmap_size = 268435456");
    Exec(db, "PRAGMA cache_size = -32768");
    return db;
}

// The reader must have no transaction open: the next unit that borrows it starts with BEGIN, which
// SQLite refuses inside another transaction.
void GiveBackReader(SqliteFile& file, sqlite3* db) {
    std::lock_guard<std::mutex> hold(file.readersLock);
    file.idleReaders.push_back(db);
    file.readerFreed.notify_one();
}

// Also the way out of a SqliteOpen that failed halfway, so the writer may still be null here, and
// a second call does nothing. Only idle readers are in the list: every unit of work must be
// finished before this is called, or its reader stays open and its finish has no pool to return
// to.
void SqliteClose(Store& store) {
    if (store.connections == nullptr)
        return;
    for (sqlite3* reader : FileOf(store).idleReaders)
        sqlite3_close(reader);
    sqlite3_close(FileOf(store).db);
    delete &FileOf(store);
    store.connections = nullptr;
}

// The highest migration noted in the file. A new file has an empty table, where max gives NULL and
// coalesce makes it 0; a statement that cannot be prepared or stepped gives 0 as well.
int64_t SchemaVersion(sqlite3* db) {
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "SELECT coalesce(max(version), 0) FROM schema_version", -1, &version,
                       nullptr);
    int64_t found = version != nullptr && sqlite3_step(version) == SQLITE_ROW
                        ? sqlite3_column_int64(version, 0)
                        : 0;
    // Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(version);
    return found;
}

bool SqliteOpen(Store& store, const std::string& database, std::string& reason) {
    // "sqlite:data/store.db" gives "data/store.db". The text must hold at least the seven
    // characters of the prefix, or substr throws.
    std::string path = database.substr(7);  // after "sqlite:"
    store.connections = new SqliteFile;
    SqliteFile& file = FileOf(store);
    file.path = path;
    if (sqlite3_open_v2(path.c_str(), &file.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // The message is copied before SqliteClose, which frees the handle it is read from.
        reason = path + ": " + (file.db != nullptr ? sqlite3_errmsg(file.db) : "cannot open");
        SqliteClose(store);
        return false;
    }
    sqlite3_busy_timeout(file.db, 5000);
    // With FULL in WAL mode the log is synced at each commit, so a committed write outlives a
    // power cut. Foreign keys are off by default and set per connection; the writer is the one
    // that needs them. The version table must be there before the loop below reads it.
    if (!Exec(file.db, "PRAGMA journal_mode=WAL") || !Exec(file.db, "PRAGMA synchronous=FULL") ||
        !Exec(file.db, "PRAGMA foreign_keys=ON") ||
        !Exec(file.db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        reason = path + ": " + sqlite3_errmsg(file.db);
        SqliteClose(store);
        return false;
    }
    // The list must go up by version, since each entry is compared with the highest one noted.
    // With 3 noted and entries 1 to 5, the first three are rolled back untouched, then 4 and 5
    // run.
    for (int i = 0; i < kSqliteMigrationCount; ++i) {
        const Migration& migration = kSqliteMigrations[i];
        if (!Exec(file.db, "BEGIN IMMEDIATE"))
            continue;
        // The version is read inside the write transaction, for each migration anew: another
        // process opening the same file cannot apply the same one between this check and the
        // changes below.
        if (SchemaVersion(file.db) >= migration.version) {
            Exec(file.db, "ROLLBACK");
            continue;
        }
        std::string noted =
            "INSERT INTO schema_version VALUES (" + std::to_string(migration.version) + ")";
        // The change and its note are committed together, so a migration is never half done or
        // done without being noted. Each has its own transaction: when 5 fails, 4 stays applied
        // and the next open goes on from there.
        if (!Exec(file.db, migration.sql) || !Exec(file.db, noted.c_str()) ||
            !Exec(file.db, "COMMIT")) {
            // Read before the ROLLBACK, which would put its own outcome in place of the error.
            reason = path + ": migration " + std::to_string(migration.version) + ": " +
                     sqlite3_errmsg(file.db);
            Exec(file.db, "ROLLBACK");
            SqliteClose(store);
            return false;
        }
    }
    return true;
}

// Null when the transaction cannot be begun, with nothing left held. Each connection returned must
// go to SqliteFinish once.
SqlConnection* SqliteBegin(Store& store, bool write) {
    SqliteFile& file = FileOf(store);
    auto* connection = new SqlConnection;
    if (write) {
        // Waits for the process's write transaction or backup under way. A thread that has a write
        // unit open must not begin another: it would wait for itself.
        connection->writing = std::unique_lock<std::mutex>(file.lock);
        connection->db = file.db;
        // IMMEDIATE takes the file's write lock now, waiting up to the busy timeout for another
        // process. A plain BEGIN would take it at the first write, which can fail as busy after
        // the unit has already read and decided.
        connection->open = Exec(file.db, "BEGIN IMMEDIATE");
    } else {
        connection->db = BorrowReader(file);
        // One snapshot for the unit's reads.
        connection->open = connection->db != nullptr && Exec(connection->db, "BEGIN");
    }
    // For a write, deleting the connection unlocks the mutex; a reader that was borrowed but could
    // not begin goes back to the pool first.
    if (!connection->open) {
        if (!write && connection->db != nullptr)
            GiveBackReader(file, connection->db);
        delete connection;
        return nullptr;
    }
    return connection;
}

// When COMMIT fails, open stays true and SqliteFinish rolls the work back. A second call after a
// success returns false.
bool SqliteCommit(SqlConnection* connection) {
    bool committed = connection->open && Exec(connection->db, "COMMIT");
    if (committed)
        connection->open = false;
    return committed;
}

bool SqliteFinish(Store& store, SqlConnection* connection) {
    // Whatever was not committed is undone. A read unit normally ends here too: its snapshot must
    // end before the reader is pooled, as an old one also keeps the WAL from being fully
    // checkpointed.
    if (connection->open)
        Exec(connection->db, "ROLLBACK");
    // Only a write unit owns the mutex, so this tells a pooled reader from the shared writer,
    // which must never enter the pool.
    if (!connection->writing.owns_lock())
        GiveBackReader(FileOf(store), connection->db);
    // Unlocks the writer's mutex, so it comes after the ROLLBACK: the next writer would otherwise
    // find a transaction still open on the same handle.
    delete connection;
    return false;  // a file is never lost as a connection is
}

// Prepares, binds, steps to the end and finalizes on each call, with all rows copied out, so the
// result outlives the statement. A statement that cannot be prepared gives ok false and no rows.
SqlResult SqliteRun(SqlConnection* connection, const char* sql,
                    const std::vector<SqlValue>& values) {
    SqlResult result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection->db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return result;
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1: values[0] is ?1. A number used twice in the SQL, such
        // as ?1 in ApprovedBefore, is bound once.
        int at = static_cast<int>(i) + 1;
        const SqlValue& value = values[i];
        switch (value.kind) {
            case SqlValue::Null:
                sqlite3_bind_null(statement, at);
                break;
            case SqlValue::Integer:
                sqlite3_bind_int64(statement, at, value.integer);
                break;
            case SqlValue::Real:
                sqlite3_bind_double(statement, at, value.real);
                break;
            case SqlValue::Text:
                // SQLITE_TRANSIENT makes SQLite take its own copy. An empty string still has a
                // non-null data(), so it is bound as empty text and not as NULL.
                sqlite3_bind_text(statement, at, value.text.data(),
                                  static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
                break;
            case SqlValue::Bytes:
                // The kind matters in comparisons: to SQLite a blob never equals a text of the
                // same bytes, so what was stored as Bytes must be looked up as Bytes.
                sqlite3_bind_blob(statement, at, value.text.data(),
                                  static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
                break;
        }
    }
    int step = SQLITE_ROW;
    // Stepping goes on until there is no further row, even where one is expected: QueueRun's
    // INSERT with RETURNING gives its id as a row and is complete only at SQLITE_DONE.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<SqlValue> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            SqlValue value;
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                    // The cast picks the int64_t constructor: SQLite's own 64-bit type may be a
                    // different one of the same size, which would leave the call ambiguous.
                    value = SqlValue(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
                    break;
                case SQLITE_FLOAT:
                    value = SqlValue(sqlite3_column_double(statement, column));
                    break;
                case SQLITE_TEXT:
                    value = SqlValue(std::string(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
                    break;
                case SQLITE_BLOB: {
                    const auto* bytes =
                        static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                    // For an empty blob SQLite returns a null pointer and a length of 0, which
                    // makes an empty vector.
                    value = SqlValue(std::vector<unsigned char>(
                        bytes, bytes + sqlite3_column_bytes(statement, column)));
                    break;
                }
                // A NULL column stays a default SqlValue, whose kind is Null.
                default:
                    break;
            }
            row.push_back(std::move(value));
        }
        result.rows.push_back(std::move(row));
    }
    // An error partway, such as a busy file or a broken constraint, leaves the rows read so far in
    // the result with ok false, so ok has to be looked at before the rows.
    result.ok = step == SQLITE_DONE;
    // Counts the connection's latest INSERT, UPDATE or DELETE: 0 when ON CONFLICT DO NOTHING kept
    // the old row. A SELECT does not reset it, so it says nothing about a read.
    result.changed = sqlite3_changes(connection->db);
    sqlite3_finalize(statement);
    return result;
}

// One read transaction copies every page: in WAL mode the server's writers
// go on meanwhile, and the copy is the database as it stood at its start.
// Into FILE.partial, synced, then renamed over FILE.
bool SqliteBackUp(Store& store, const std::string& file, std::string& reason) {
    SqliteFile& source = FileOf(store);
    std::string partial = file + ".partial";
    // What an interrupted backup left behind is cleared away, so the copy starts from an empty
    // file; that there is none is no error.
    std::remove(partial.c_str());
    sqlite3* copy = nullptr;
    bool copied = sqlite3_open(partial.c_str(), &copy) == SQLITE_OK;
    if (copied) {
        // The copy reads through the writer's own handle, so this process's write transactions
        // wait until it is done. Other processes do not share this mutex.
        std::lock_guard<std::mutex> hold(source.lock);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source.db, "main");
        // A count of -1 copies all the pages in one step, which is what keeps them in one read
        // transaction.
        copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        // Finish comes first in the condition so that it runs after a failed step too and frees
        // the backup. It returns SQLITE_OK for a null backup, hence the earlier result is kept
        // with it.
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    // SQLite leaves a backup's errors on the destination's handle, so the text is taken from copy,
    // before it is closed below.
    if (!copied)
        reason = file + ": " + (copy != nullptr ? sqlite3_errmsg(copy) : "cannot be made");
    copied = sqlite3_close(copy) == SQLITE_OK && copied;
    // The data is forced to disk before the rename. Otherwise a crash could leave the final name
    // on a file whose contents never arrived.
    int fd = copied ? open(partial.c_str(), O_RDONLY) : -1;
    copied = fd >= 0 && fsync(fd) == 0 && copied;
    if (fd >= 0)
        close(fd);
    // The partial file lies in the same directory, so the rename replaces an older backup in one
    // step: a reader of that name finds the old copy or the new one, whole.
    if (copied && std::rename(partial.c_str(), file.c_str()) != 0) {
        reason = file + ": " + std::strerror(errno);
        copied = false;
    } else if (!copied && reason.empty()) {
        // Reached when the close, the reopening or the sync failed, none of which sets a reason of
        // its own.
        reason = file + ": the copy could not be written whole";
    }
    // After any failure, the rename's included, the partial file goes and an earlier backup under
    // the final name stays as it was.
    if (!copied)
        std::remove(partial.c_str());
    return copied;
}

// The columns of a moderated run, in the store's order.
#define MODERATED_RUN                                                                   \
    "SELECT runs.id, players.name, games.mode, runs.status, runs.reason, games.score, " \
    "games.played_ms, games.held_rank, games.held_board, games.hand FROM runs "         \
    "JOIN players ON players.id = runs.player JOIN games ON games.run = runs.id "

// The SQL of every statement, in Sql's order (server/store/store_engine.h).
const char* const kSqliteSql[] = {
    // AddTicket
    "INSERT INTO tickets (id, seed, issued_ms, expires_ms, daily) "
    "VALUES (?1, ?2, ?3, ?4, ?5)",
    // ReadTicket
    "SELECT seed, issued_ms, expires_ms, used, min_frames, daily FROM tickets "
    "WHERE id = ?1",
    // ReadTicketToUse: the write transaction (BEGIN IMMEDIATE) holds the file.
    "SELECT seed, issued_ms, expires_ms, used, min_frames, daily FROM tickets "
    "WHERE id = ?1",
    // LockSkeleton: one writer at a time already.
    nullptr,
    // LookalikeOwner
    "SELECT key_hash FROM players WHERE skeleton = ?1 ORDER BY id LIMIT 1",
    // AddPlayer
    "INSERT INTO players (name, key_hash, skeleton) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (name) DO NOTHING",
    // PlayerNamed
    "SELECT id, key_hash FROM players WHERE name = ?1",
    // UseTicket
    "UPDATE tickets SET used = 1 WHERE id = ?1",
    // QueueRun
    "INSERT INTO runs (ticket, player, replay, submitted_ms, status, next_ticket, waited_ms) "
    "VALUES (?1, ?2, ?3, ?4, 'queued', ?5, ?6) RETURNING id",
    // AddFollowOn
    "INSERT INTO tickets (id, seed, issued_ms, expires_ms, min_frames, root, daily) "
    "SELECT ?1, seed, issued_ms, expires_ms, ?2, CASE WHEN root = '' THEN id ELSE root END, "
    "daily FROM tickets WHERE id = ?3",
    // PickQueuedRun
    "SELECT runs.id, tickets.seed, runs.replay, runs.submitted_ms, tickets.min_frames, "
    "CASE WHEN tickets.root = '' THEN tickets.id ELSE tickets.root END, runs.waited_ms, "
    "tickets.daily, CASE WHEN tickets.root = '' THEN 1 ELSE 0 END "
    "FROM runs JOIN tickets ON tickets.id = runs.ticket "
    "WHERE runs.status = 'queued' AND runs.lease_until_ms <= ?1 ORDER BY runs.id LIMIT 1",
    // LeaseRun
    "UPDATE runs SET lease_until_ms = ?1 WHERE id = ?2",
    // RenewLease
    "UPDATE runs SET lease_until_ms = ?1 WHERE id = ?2 AND status = 'queued'",
    // VerdictUnhurried: every write waits for the disk.
    nullptr,
    // CountVerification
    "UPDATE runs SET verifications = verifications + 1 WHERE id = ?1",
    // SetVerdict
    "UPDATE runs SET status = ?1, reason = ?2 WHERE id = ?3 AND status = 'queued'",
    // AddGame
    "INSERT INTO games (run, mode, score, played_ms, ranked, held_rank, held_board, hand) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
    // CountScore
    "INSERT INTO score_counts (mode, score, games) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (mode, score) DO UPDATE SET games = games + excluded.games",
    // RankedAboveAllTime
    "SELECT min(coalesce(sum(games), 0), ?3) FROM score_counts WHERE mode = ?1 AND score > ?2",
    // RankedAboveInPeriod
    "SELECT count(*) FROM (SELECT 1 FROM games INDEXED BY games_by_period "
    "WHERE mode = ?1 AND ranked = 1 AND played_ms >= ?4 AND score > ?2 LIMIT ?3)",
    // BestApproved
    "SELECT coalesce(max(g.score), -1) FROM runs r JOIN games g ON g.run = r.id "
    "WHERE r.player = (SELECT player FROM runs WHERE id = ?1) AND g.mode = ?2 "
    "AND r.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = r.id AND m.action = 'approve')",
    // LatestDecision
    "SELECT m.action FROM moderation m JOIN runs r ON r.id = m.run "
    "WHERE r.player = (SELECT player FROM runs WHERE id = ?1) ORDER BY m.id DESC LIMIT 1",
    // RunOwner
    "SELECT runs.status, runs.reason, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.id = ?1",
    // RunStandings
    "SELECT g.mode, g.score, g.ranked, g.held_rank, g.held_board, "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
    " WHERE c.mode = g.mode AND c.score > g.score), "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c "
    " WHERE c.mode = g.mode AND c.score < g.score), "
    "(SELECT coalesce(sum(c.games), 0) FROM score_counts c WHERE c.mode = g.mode) "
    "FROM games g WHERE g.run = ?1",
    // TopOfAllTime
    "SELECT players.name, g.score, g.played_ms, g.run FROM games g INDEXED BY games_by_score "
    "JOIN runs ON runs.id = g.run JOIN players ON players.id = runs.player "
    "WHERE g.mode = ?1 AND g.ranked = 1 ORDER BY g.score DESC, g.played_ms, g.id LIMIT ?2",
    // TopOfPeriod
    "SELECT players.name, g.score, g.played_ms, g.run FROM games g INDEXED BY games_by_period "
    "JOIN runs ON runs.id = g.run JOIN players ON players.id = runs.player "
    "WHERE g.mode = ?1 AND g.ranked = 1 AND g.played_ms >= ?3 "
    "ORDER BY g.score DESC, g.played_ms, g.id LIMIT ?2",
    // SameSubmission
    "SELECT runs.id, runs.next_ticket, runs.replay, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.ticket = ?1 OR runs.next_ticket = ?1",
    // RunReplay
    "SELECT runs.replay, runs.status, players.key_hash FROM runs "
    "JOIN players ON players.id = runs.player WHERE runs.id = ?1",
    // QueuedRuns
    "SELECT count(*), coalesce(min(submitted_ms), 0) FROM runs WHERE status = 'queued'",
    // RankedByMode
    "SELECT mode, sum(games) FROM score_counts GROUP BY mode ORDER BY mode",
    // TicketRoot
    "SELECT CASE WHEN root = '' THEN id ELSE root END, expires_ms FROM tickets WHERE id = ?1",
    // StartsOfRun
    "SELECT count(*) FROM game_starts WHERE ticket = ?1",
    // NoteStart
    "INSERT INTO game_starts (ticket, frame, at_ms) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING",
    // FindStart
    "SELECT at_ms FROM game_starts WHERE ticket = ?1 AND frame = ?2",
    // AddModerator
    "INSERT INTO moderators (name, token_hash, added_ms) VALUES (?1, ?2, ?3)",
    // ModeratorByToken
    "SELECT id, name FROM moderators WHERE token_hash = ?1",
    // HeldRuns
    MODERATED_RUN
    "WHERE runs.status = ?1 ORDER BY games.held_rank, games.score DESC, runs.id LIMIT ?2",
    // RunsOfStatus
    MODERATED_RUN "WHERE runs.status = ?1 ORDER BY runs.id DESC LIMIT ?2",
    // ApprovedBefore
    MODERATED_RUN
    "WHERE runs.player = (SELECT player FROM runs WHERE id = ?1) AND runs.id < ?1 "
    "AND runs.status = 'ranked' AND EXISTS (SELECT 1 FROM moderation m "
    "WHERE m.run = runs.id AND m.action = 'approve') ORDER BY runs.id DESC LIMIT ?2",
    // RunToModerate
    "SELECT status FROM runs WHERE id = ?1",
    // GameOfRun
    "SELECT mode, score, ranked FROM games WHERE run = ?1",
    // SetRunStatus
    "UPDATE runs SET status = ?1, reason = ?2 WHERE id = ?3",
    // SetGameRanked
    "UPDATE games SET ranked = ?1 WHERE run = ?2",
    // AddDecision
    "INSERT INTO moderation (run, moderator, action, reason, at_ms) VALUES (?1, ?2, ?3, ?4, ?5)",
    // NamesWithoutSkeleton
    "SELECT id, name FROM players WHERE skeleton = ''",
    // SetSkeleton
    "UPDATE players SET skeleton = ?1 WHERE id = ?2",
    // TakeSharedToken, SharedTokensLeft, ForgetSharedBuckets: one process
    // serves a file, its rate limits in its memory.
    nullptr,
    nullptr,
    nullptr,
    // AddSetting
    "INSERT INTO settings (name, value) VALUES (?1, ?2) ON CONFLICT (name) DO NOTHING",
    // ReadSetting
    "SELECT value FROM settings WHERE name = ?1",
    // DailyPlayed
    "SELECT count(*) FROM daily_entries WHERE day = ?1 AND mode = ?2 "
    "AND player = (SELECT player FROM runs WHERE id = ?3)",
    // AddDailyEntry
    "INSERT INTO daily_entries (day, mode, player, run) "
    "SELECT ?1, ?2, player, id FROM runs WHERE id = ?3 ON CONFLICT DO NOTHING",
    // RankedAboveOnDaily
    "SELECT count(*) FROM (SELECT 1 FROM daily_entries d JOIN games g ON g.run = d.run "
    "WHERE d.day = ?1 AND d.mode = ?2 AND g.ranked = 1 AND g.score > ?3 LIMIT ?4) "
    "AS better",
    // DailyBoard
    "SELECT players.name, g.score, g.played_ms, g.run FROM daily_entries d "
    "JOIN games g ON g.run = d.run JOIN players ON players.id = d.player "
    "WHERE d.day = ?1 AND d.mode = ?2 AND g.ranked = 1 "
    "ORDER BY g.score DESC, g.played_ms, g.id LIMIT ?3",
    // DailyOfRun
    "SELECT day FROM daily_entries WHERE run = ?1",
    // DailyDaysOfKey
    "SELECT day FROM daily_entries WHERE player = (SELECT player FROM runs WHERE id = ?1) "
    "GROUP BY day ORDER BY day DESC LIMIT 400",
    // DailyStanding
    "SELECT coalesce(sum(CASE WHEN g.score > ?3 THEN 1 ELSE 0 END), 0), count(*) "
    "FROM daily_entries d JOIN games g ON g.run = d.run "
    "WHERE d.day = ?1 AND d.mode = ?2 AND g.ranked = 1",
};
#undef MODERATED_RUN
// Catches a statement left out or added, and a forgotten comma, which would join two neighbours
// into one string. Two entries in the wrong order pass it: the order has to be kept by hand, each
// nullptr holding its place.
static_assert(sizeof kSqliteSql / sizeof kSqliteSql[0] == static_cast<size_t>(Sql::Count),
              "a statement of every name");

}  // namespace

// Filled by position, in StoreEngine's order. SqliteOpen and SqliteBackUp have the same signature,
// so the compiler would not notice those two swapped.
const StoreEngine kSqliteEngine = {
    "sqlite:",    kSqliteSql,   SqliteOpen, SqliteClose,  SqliteBegin,
    SqliteCommit, SqliteFinish, SqliteRun,  SqliteBackUp,
};
