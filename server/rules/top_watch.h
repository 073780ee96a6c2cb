// The top of every board waits for a moderator: a game that would enter a
// mode's world top 10 of all time or of this week, or today's top 3 (the
// sizes are the server's limits), is held
// until one has watched it, whatever its score; so is every game above the
// mode's ceiling, and every game of a key whose game a moderator refused or
// removed, until one approves a later one. A key with an approved game is
// trusted up to 10 % above its best approved score in that mode, as record
// boards trust a runner they have verified.
#pragma once

#include <string>

#include "server/rules/server_state.h"

constexpr int kTrustedMarginPercent = 10;

// The rank a game would take on each board: 1 plus the ranked games above
// it, counted no further than one past the board's top.
struct WouldStand {
    int allTime = 0, week = 0, day = 0;
    int daily = 0;  // on the day's daily board; 0: not a daily game
};

struct HoldDecision {
    bool held = false;
    std::string reason;  // why it waits (shown to its owner)
    std::string board;   // the highest board it would enter: "all", "week", "day", "daily" or ""
    int rank = 0;        // the rank it would take there (on "all" when it enters none)
};

// Pure: the rule, given the standing and the key's record.
HoldDecision DecideHold(const ServerLimits& limits, const std::string& mode, int score,
                        const KeyRecord& key, const WouldStand& stand);

// The rule asked of the store for a ranked-to-be game of the run `runId`
// played at `playedMs` (the daily game of `daily`, when not empty); false
// when the database did not answer.
bool HoldAtTheTop(ServerState& state, int64_t runId, const std::string& mode, int score,
                  int64_t playedMs, const std::string& daily, HoldDecision& decision);
