// What each database engine provides below the store (server/store/store.cpp
// writes every transaction once, above them): connections for a unit of work,
// a statement run with its values, and the SQL of every statement the store
// names, in a table of the engine's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/store/store.h"

// A value handed to a statement, or read from a row.
struct SqlValue {
    enum Kind { Null, Integer, Real, Text, Bytes } kind = Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // a Text's characters, a Bytes' bytes

    SqlValue() = default;
    SqlValue(int value) : kind(Integer), integer(value) {}
    SqlValue(int64_t value) : kind(Integer), integer(value) {}
    SqlValue(double value) : kind(Real), real(value) {}
    SqlValue(const char* value) : kind(Text), text(value) {}
    SqlValue(std::string value) : kind(Text), text(std::move(value)) {}
    SqlValue(const std::vector<unsigned char>& bytes)
        : kind(Bytes), text(bytes.begin(), bytes.end()) {}
};

struct SqlResult {
    bool ok = false;
    std::vector<std::vector<SqlValue>> rows;
    int64_t changed = 0;  // rows a write changed

    int64_t Int(size_t row, size_t column) const;
    double Real(size_t row, size_t column) const;
    std::string Text(size_t row, size_t column) const;
    std::vector<unsigned char> Bytes(size_t row, size_t column) const;
};

// Every statement the store runs. Each engine's table holds its SQL for
// each, in this order, with the values in the order given here; nullptr
// where the engine needs none (the store then goes on as if it had run).
enum class Sql {
    AddTicket,             // id, seed, issued, expires, daily
    ReadTicket,            // id -> seed, issued_ms, expires_ms, used, min_frames, daily
    ReadTicketToUse,       // as ReadTicket, the row held until the transaction ends
    LockSkeleton,          // skeleton: names that look the same are claimed one at a time
    LookalikeOwner,        // skeleton -> key_hash of the oldest
    AddPlayer,             // name, key_hash, skeleton (nothing when the name is kept)
    PlayerNamed,           // name -> id, key_hash
    UseTicket,             // id
    QueueRun,              // ticket, player, replay, now, next ticket, waited -> id
    AddFollowOn,           // new id, frames, ticket
    PickQueuedRun,         // now -> id, seed, replay, submitted, min_frames, root, waited,
                           //        daily, first game
    LeaseRun,              // until, id
    RenewLease,            // until, id (a run still queued)
    VerdictUnhurried,      // (a lost verdict is given again: no wait for the disk)
    CountVerification,     // id
    SetVerdict,            // status, reason, id (a run still queued)
    AddGame,               // run, mode, score, played, ranked, held_rank, held_board, hand
    CountScore,            // mode, score, change
    RankedAboveAllTime,    // mode, score, limit -> count
    RankedAboveInPeriod,   // mode, score, limit, since -> count
    BestApproved,          // run, mode -> best score of the key's approved games, or -1
    LatestDecision,        // run -> the latest moderator's action on the key's games
    RunOwner,              // run -> status, reason, key_hash
    RunStandings,          // run -> mode, score, ranked, held_rank, held_board, higher, lower, all
    TopOfAllTime,          // mode, count -> name, score, played, run
    TopOfPeriod,           // mode, count, since -> name, score, played, run
    SameSubmission,        // ticket -> id, next_ticket, replay, key_hash
    RunReplay,             // run -> replay, status, key_hash
    QueuedRuns,            // -> count, oldest submitted
    RankedByMode,          // -> mode, games
    TicketRoot,            // ticket -> root, expires
    StartsOfRun,           // root -> count
    NoteStart,             // root, frame, now (the first word for a frame stands)
    FindStart,             // root, frame -> at_ms
    AddModerator,          // name, token_hash, now
    ModeratorByToken,      // token_hash -> id, name
    HeldRuns,              // status, count -> a moderated run's columns
    RunsOfStatus,          // status, count -> a moderated run's columns
    ApprovedBefore,        // run, count -> a moderated run's columns
    RunToModerate,         // run -> status, the row held until the transaction ends
    GameOfRun,             // run -> mode, score, ranked
    SetRunStatus,          // status, reason, run
    SetGameRanked,         // ranked, run
    AddDecision,           // run, moderator, action, reason, now
    NamesWithoutSkeleton,  // -> id, name
    SetSkeleton,           // skeleton, id
    TakeSharedToken,       // bucket, address, burst, now, per second -> a row when taken
    SharedTokensLeft,      // bucket, address, burst, now, per second -> tokens
    ForgetSharedBuckets,   // before
    AddSetting,            // name, value (nothing when kept)
    ReadSetting,           // name -> value
    DailyPlayed,           // day, mode, run -> count of the key's entries
    AddDailyEntry,         // day, mode, run (nothing when the key has one)
    RankedAboveOnDaily,    // day, mode, score, limit -> count
    DailyBoard,            // day, mode, count -> name, score, played, run
    DailyOfRun,            // run -> day
    DailyDaysOfKey,        // run -> day, the latest first
    DailyStanding,         // day, mode, score -> ranked daily games above it, all of them
    Count
};

// A connection held for one unit of work (the engine's own kind).
struct SqlConnection;

struct StoreEngine {
    const char* prefix;      // of the database's name: "sqlite:", "postgresql://"
    const char* const* sql;  // Sql::Count statements
    bool (*open)(Store& store, const std::string& database, std::string& reason);
    void (*close)(Store& store);
    // A connection for a write transaction (begun; one at a time where the
    // engine has one writer) or for reads; null when none can be had.
    SqlConnection* (*begin)(Store& store, bool write);
    bool (*commit)(SqlConnection* connection);
    // Rolled back if still open and given back; true when the connection
    // was lost (the work may be done again on another).
    bool (*finish)(Store& store, SqlConnection* connection);
    SqlResult (*run)(SqlConnection* connection, const char* sql,
                     const std::vector<SqlValue>& values);
    // A consistent copy in `file`, or false with the reason.
    bool (*backUp)(Store& store, const std::string& file, std::string& reason);
};

extern const StoreEngine kSqliteEngine;    // store_sqlite.cpp
extern const StoreEngine kPostgresEngine;  // store_postgres.cpp
