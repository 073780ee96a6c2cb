// What each database engine provides behind store.h: one table of its
// operations, as the platform's implementations fill theirs.
#pragma once

#include "server/store/store.h"

struct StoreBackend {
    const char* prefix;  // of the database's name: "sqlite:", "postgresql://"
    bool (*open)(Store& store, const std::string& database, std::string& reason);
    void (*close)(Store& store);
    bool (*addTicket)(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
                      int64_t expiresMs);
    TicketRead (*readTicket)(Store& store, const std::string& id, TicketRow& row);
    Submission (*storeRun)(Store& store, const std::string& ticket, const std::string& name,
                           const std::string& skeleton, const std::string& keyHash,
                           const std::vector<unsigned char>& replay, int64_t nowMs,
                           const FollowOn& followOn, TicketRule rule, int64_t& runId,
                           int64_t waitedMs);
    NameClaim (*claimName)(Store& store, const std::string& name, const std::string& skeleton,
                           const std::string& keyHash);
    SubmittedRunLookup (*findSameSubmission)(Store& store, const std::string& ticket,
                                             const std::string& keyHash,
                                             const std::vector<unsigned char>& replay,
                                             int64_t& runId, std::string& nextTicket);
    bool (*takeQueuedRun)(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run);
    bool (*renewLease)(Store& store, int64_t runId, int64_t untilMs);
    bool (*finishRun)(Store& store, int64_t runId, const Verdict& verdict);
    int64_t (*rankedAbove)(Store& store, const std::string& mode, int64_t sinceMs, int score,
                           int limit);
    bool (*keyRecordOf)(Store& store, int64_t runId, const std::string& mode, KeyRecord& record);
    RunLookup (*lookUpRun)(Store& store, int64_t runId, const std::string& keyHash,
                           RunState& state);
    bool (*topGames)(Store& store, const std::string& mode, int64_t sinceMs, int count,
                     std::vector<RankingEntry>& entries);
    ReplayLookup (*runReplay)(Store& store, int64_t runId, StoredReplay& stored);
    int64_t (*queuedRunCount)(Store& store, int64_t& oldestSubmittedMs);
    bool (*rankedGamesByMode)(Store& store, std::vector<std::pair<std::string, int64_t>>& counts);
    StartNote (*noteGameStart)(Store& store, const std::string& ticket, int64_t frame,
                               int64_t nowMs, int perRunMax);
    StartLookup (*findGameStart)(Store& store, const std::string& rootTicket, int64_t frame,
                                 int64_t& atMs);
    bool (*addModerator)(Store& store, const std::string& name, const std::string& tokenHash,
                         int64_t nowMs);
    ModeratorLookup (*findModerator)(Store& store, const std::string& tokenHash, int64_t& id,
                                     std::string& name);
    bool (*runsWithStatus)(Store& store, const std::string& status, int count,
                           std::vector<ModeratedRun>& runs);
    bool (*approvedGamesBefore)(Store& store, int64_t runId, int count,
                                std::vector<ModeratedRun>& runs);
    // `from`: the statuses the action applies to; `to`: the run's status
    // after it, `ranked` its game's.
    Moderation (*moderateRun)(Store& store, int64_t runId, int64_t moderatorId,
                              const std::string& action, const std::string& reason,
                              const std::vector<std::string>& from, const std::string& to,
                              bool ranked, int64_t nowMs);
    // Null where buckets are not shared.
    SharedToken (*takeSharedToken)(Store& store, const std::string& bucket,
                                   const std::string& address, double perSecond, double burst,
                                   int64_t nowMs, int& retryAfterSeconds);
    void (*forgetSharedBuckets)(Store& store, int64_t beforeMs);
    // Gives every player kept without a skeleton theirs, made by `skeleton`.
    bool (*fillSkeletons)(Store& store, std::string (*skeleton)(const std::string& name));
    bool (*backUp)(Store& store, const std::string& file, std::string& reason);
};

// Ranks given to a board read best first (score down, earlier first): equal
// scores share the rank of the first of them. Every better score of the
// period comes before a game, so the board itself counts them.
void RankInOrder(std::vector<RankingEntry>& entries);

extern const StoreBackend kSqliteStore;    // store_sqlite.cpp
extern const StoreBackend kPostgresStore;  // store_postgres.cpp
