/*
 * Puts the ticket rule and the name skeletons between the interface and the store. JudgeTicket
 * alone decides whether a ticket serves; FindTicket applies it early, and QueueRun hands it to the
 * store with the run.
 */
#include "server/rules/records.h"

#include "server/rules/player_names.h"

bool OpenRecords(Store& store, const std::string& database, std::string& reason) {
    if (!OpenStore(store, database, reason))
        return false;
    if (FillNameSkeletons(store, NameSkeleton))
        return true;
    reason = "cannot give the players' names their skeletons";
    CloseStore(store);
    return false;
}

// Used is tested first, so a ticket both used and expired reports Used. The bound is strict: with
// minFrames 600, a game ending on frame 600 is refused and one ending on 601 passes.
TicketState JudgeTicket(const TicketRow& row, int64_t nowMs, int64_t frames) {
    if (row.used || frames <= row.minFrames)
        return TicketState::Used;
    if (nowMs >= row.expiresMs)
        return TicketState::Expired;
    return TicketState::Usable;
}

TicketState FindTicket(Store& store, const std::string& id, int64_t nowMs, uint32_t& seed,
                       int64_t& issuedMs, std::string* daily) {
    TicketRow row;
    switch (ReadTicket(store, id, row)) {
        case TicketRead::Unknown:
            return TicketState::Unknown;
        case TicketRead::Unavailable:
            return TicketState::Unavailable;
        case TicketRead::Found:
            break;
    }
    // Filled in even when the verdict below is Used or Expired; an unknown or unavailable ticket
    // leaves the outputs untouched.
    seed = row.seed;
    issuedMs = row.issuedMs;
    if (daily != nullptr)
        *daily = row.daily;
    // INT64_MAX lets the frame rule pass, as the game's end is not known yet.
    return JudgeTicket(row, nowMs, INT64_MAX);
}

Submission QueueRun(Store& store, const std::string& ticket, const std::string& name,
                    const std::string& keyHash, const std::vector<unsigned char>& replay,
                    int64_t nowMs, const FollowOn& followOn, int64_t& runId, int64_t waitedMs) {
    return StoreRun(store, ticket, name, NameSkeleton(name), keyHash, replay, nowMs, followOn,
                    JudgeTicket, runId, waitedMs);
}

NameClaim ClaimPlayerName(Store& store, const std::string& name, const std::string& keyHash) {
    return ClaimName(store, name, NameSkeleton(name), keyHash);
}
