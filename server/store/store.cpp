// The store's calls, handed to the engine the database's name chose.
#include "server/store/store.h"

#include <cstring>

#include "server/store/store_backend.h"

namespace {

// The call's result, its failure counted (the database did not answer).
template <typename Result>
Result Counted(Store& store, Result result, bool failed) {
    if (failed)
        ++store.failures;
    return result;
}

}  // namespace

bool OpenStore(Store& store, const std::string& given, std::string& reason) {
    // libpq takes both schemes; the backends know one.
    std::string database = given.rfind("postgres://", 0) == 0
                               ? "postgresql://" + given.substr(std::strlen("postgres://"))
                               : given;
    for (const StoreBackend* backend : {&kSqliteStore, &kPostgresStore}) {
        if (database.rfind(backend->prefix, 0) == 0) {
            store.backend = backend;
            return backend->open(store, database, reason);
        }
    }
    reason = database + ": not sqlite:PATH or postgresql://...";
    return false;
}

void CloseStore(Store& store) {
    if (store.backend != nullptr)
        store.backend->close(store);
}

void PlaceRankedGame(GameStanding& standing, int64_t higher, int64_t lower, int64_t all) {
    standing.rank = static_cast<int>(higher) + 1;
    standing.percentile =
        all > 0 ? 100.0 * static_cast<double>(lower) / static_cast<double>(all) : 0.0;
}

void RankInOrder(std::vector<RankingEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        bool tied = i > 0 && entries[i].score == entries[i - 1].score;
        entries[i].rank = tied ? entries[i - 1].rank : static_cast<int>(i) + 1;
    }
}

bool AddTicket(Store& store, const std::string& id, uint32_t seed, int64_t issuedMs,
               int64_t expiresMs) {
    bool added = store.backend->addTicket(store, id, seed, issuedMs, expiresMs);
    return Counted(store, added, !added);
}

bool FillNameSkeletons(Store& store, std::string (*skeleton)(const std::string& name)) {
    return store.backend->fillSkeletons(store, skeleton);
}

TicketRead ReadTicket(Store& store, const std::string& id, TicketRow& row) {
    TicketRead read = store.backend->readTicket(store, id, row);
    return Counted(store, read, read == TicketRead::Unavailable);
}

Submission StoreRun(Store& store, const std::string& ticket, const std::string& name,
                    const std::string& skeleton, const std::string& keyHash,
                    const std::vector<unsigned char>& replay, int64_t nowMs,
                    const FollowOn& followOn, TicketRule rule, int64_t& runId, int64_t waitedMs) {
    Submission submission = store.backend->storeRun(store, ticket, name, skeleton, keyHash, replay,
                                                    nowMs, followOn, rule, runId, waitedMs);
    return Counted(store, submission, submission == Submission::Failed);
}

NameClaim ClaimName(Store& store, const std::string& name, const std::string& skeleton,
                    const std::string& keyHash) {
    NameClaim claim = store.backend->claimName(store, name, skeleton, keyHash);
    return Counted(store, claim, claim == NameClaim::Unavailable);
}

SubmittedRunLookup FindSameSubmission(Store& store, const std::string& ticket,
                                      const std::string& keyHash,
                                      const std::vector<unsigned char>& replay, int64_t& runId,
                                      std::string& nextTicket) {
    SubmittedRunLookup found =
        store.backend->findSameSubmission(store, ticket, keyHash, replay, runId, nextTicket);
    return Counted(store, found, found == SubmittedRunLookup::Unavailable);
}

bool TakeQueuedRun(Store& store, int64_t nowMs, int64_t leaseMs, QueuedRun& run) {
    return store.backend->takeQueuedRun(store, nowMs, leaseMs, run);
}

bool RenewLease(Store& store, int64_t runId, int64_t untilMs) {
    bool renewed = store.backend->renewLease(store, runId, untilMs);
    return Counted(store, renewed, !renewed);
}

bool FinishRun(Store& store, int64_t runId, const Verdict& verdict) {
    bool finished = store.backend->finishRun(store, runId, verdict);
    return Counted(store, finished, !finished);
}

int64_t RankedAbove(Store& store, const std::string& mode, int64_t sinceMs, int score, int limit) {
    int64_t count = store.backend->rankedAbove(store, mode, sinceMs, score, limit);
    return Counted(store, count, count < 0);
}

bool KeyRecordOf(Store& store, int64_t runId, const std::string& mode, KeyRecord& record) {
    bool found = store.backend->keyRecordOf(store, runId, mode, record);
    return Counted(store, found, !found);
}

RunLookup LookUpRun(Store& store, int64_t runId, const std::string& keyHash, RunState& state) {
    RunLookup found = store.backend->lookUpRun(store, runId, keyHash, state);
    return Counted(store, found, found == RunLookup::Unavailable);
}

bool TopGames(Store& store, const std::string& mode, int64_t sinceMs, int count,
              std::vector<RankingEntry>& entries) {
    bool found = store.backend->topGames(store, mode, sinceMs, count, entries);
    return Counted(store, found, !found);
}

ReplayLookup RunReplay(Store& store, int64_t runId, StoredReplay& stored) {
    ReplayLookup found = store.backend->runReplay(store, runId, stored);
    return Counted(store, found, found == ReplayLookup::Unavailable);
}

int64_t QueuedRunCount(Store& store, int64_t* oldestSubmittedMs) {
    int64_t oldest = 0;
    int64_t count = store.backend->queuedRunCount(store, oldest);
    if (oldestSubmittedMs != nullptr)
        *oldestSubmittedMs = oldest;
    return Counted(store, count, count < 0);
}

bool RankedGamesByMode(Store& store, std::vector<std::pair<std::string, int64_t>>& counts) {
    bool read = store.backend->rankedGamesByMode(store, counts);
    return Counted(store, read, !read);
}

bool BackUpStore(Store& store, const std::string& file, std::string& reason) {
    return store.backend->backUp(store, file, reason);
}

bool AddModerator(Store& store, const std::string& name, const std::string& tokenHash,
                  int64_t nowMs) {
    return store.backend->addModerator(store, name, tokenHash, nowMs);
}

ModeratorLookup FindModerator(Store& store, const std::string& tokenHash, int64_t& id,
                              std::string& name) {
    ModeratorLookup found = store.backend->findModerator(store, tokenHash, id, name);
    return Counted(store, found, found == ModeratorLookup::Unavailable);
}

bool RunsWithStatus(Store& store, const std::string& status, int count,
                    std::vector<ModeratedRun>& runs) {
    return store.backend->runsWithStatus(store, status, count, runs);
}

bool ApprovedGamesBefore(Store& store, int64_t runId, int count, std::vector<ModeratedRun>& runs) {
    return store.backend->approvedGamesBefore(store, runId, count, runs);
}

Moderation ModerateRun(Store& store, int64_t runId, int64_t moderatorId, const std::string& action,
                       const std::string& reason, int64_t nowMs) {
    // What each decision applies to and leaves: written once for both engines.
    if (action == "approve")
        return store.backend->moderateRun(store, runId, moderatorId, action, "", {"held"}, "ranked",
                                          true, nowMs);
    if (action == "refuse")
        return store.backend->moderateRun(store, runId, moderatorId, action,
                                          "refused by a moderator: " + reason, {"held"}, "refused",
                                          false, nowMs);
    if (action == "remove")
        return store.backend->moderateRun(store, runId, moderatorId, action,
                                          "removed by a moderator: " + reason, {"held", "ranked"},
                                          "removed", false, nowMs);
    return Moderation::NotApplicable;
}

SharedToken TakeSharedToken(Store& store, const std::string& bucket, const std::string& address,
                            double perSecond, double burst, int64_t nowMs, int& retryAfterSeconds) {
    if (store.backend->takeSharedToken == nullptr)
        return SharedToken::NotShared;
    SharedToken token = store.backend->takeSharedToken(store, bucket, address, perSecond, burst,
                                                       nowMs, retryAfterSeconds);
    return Counted(store, token, token == SharedToken::Unavailable);
}

void ForgetSharedBuckets(Store& store, int64_t beforeMs) {
    if (store.backend->forgetSharedBuckets != nullptr)
        store.backend->forgetSharedBuckets(store, beforeMs);
}

StartNote NoteGameStart(Store& store, const std::string& ticket, int64_t frame, int64_t nowMs,
                        int perRunMax) {
    StartNote note = store.backend->noteGameStart(store, ticket, frame, nowMs, perRunMax);
    return Counted(store, note, note == StartNote::Unavailable);
}

StartLookup FindGameStart(Store& store, const std::string& rootTicket, int64_t frame,
                          int64_t& atMs) {
    StartLookup found = store.backend->findGameStart(store, rootTicket, frame, atMs);
    return Counted(store, found, found == StartLookup::Unavailable);
}
