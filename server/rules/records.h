// The rules the store's two engines share, put above them: when a ticket
// serves a submission, and what a name's look-alikes are. The interface
// opens, reads tickets and queues runs through these.
#pragma once

#include <string>
#include <vector>

#include "server/store/store.h"

// The store opened, its migrations applied, and every name kept without a
// skeleton given one.
bool OpenRecords(Store& store, const std::string& database, std::string& reason);

// A found ticket at `nowMs`, for a game that ends on `frames` (INT64_MAX
// before its replay is read): used when it served a game, or when the game
// does not end after the frames a follow-on ticket requires; expired after
// its lifetime; otherwise usable.
TicketState JudgeTicket(const TicketRow& row, int64_t nowMs, int64_t frames);

// The ticket of a submission: its seed and when it was issued (and the day
// of a daily run's), or a refusal.
TicketState FindTicket(Store& store, const std::string& id, int64_t nowMs, uint32_t& seed,
                       int64_t& issuedMs, std::string* daily = nullptr);

// The run queued under its ticket for the player's name and key (the name
// held by the oldest key among the names that look the same).
Submission QueueRun(Store& store, const std::string& ticket, const std::string& name,
                    const std::string& keyHash, const std::vector<unsigned char>& replay,
                    int64_t nowMs, const FollowOn& followOn, int64_t& runId, int64_t waitedMs = -1);

// The player's name taken for the key before a game is sent (held by the
// oldest key among the names that look the same).
NameClaim ClaimPlayerName(Store& store, const std::string& name, const std::string& keyHash);
