/*
 * Decides whether a verified game waits for a moderator. HoldAtTheTop asks the store for the key's
 * record and the rank the game would take on each board, then hands both to DecideHold, which
 * works from its arguments alone. A lookup that fails ends the matter before `decision` is
 * written.
 */
#include "server/rules/top_watch.h"

#include "server/rules/boards.h"
#include "server/rules/run_rules.h"

HoldDecision DecideHold(const ServerLimits& limits, const std::string& mode, int score,
                        const KeyRecord& key, const WouldStand& stand) {
    HoldDecision decision;
    int ceiling = ModeCeiling(limits, mode);
    // The first board that fits is the one named, so the order matters. With a top of 10, rank 10
    // enters and 11 does not; a top of 0 lets none in, as ranks begin at 1.
    if (stand.allTime <= limits.heldTopOfAllTime) {
        decision.board = "all";
        decision.rank = stand.allTime;
    } else if (stand.week <= limits.heldTopOfWeek) {
        decision.board = "week";
        decision.rank = stand.week;
    } else if (stand.day <= limits.heldTopOfDay) {
        decision.board = "day";
        decision.rank = stand.day;
    } else if (stand.daily > 0 && stand.daily <= limits.heldTopOfDay) {
        // The daily's top, as today's: the day's one board for the world.
        decision.board = "daily";
        decision.rank = stand.daily;
    } else {
        decision.rank = stand.allTime;
    }
    // Held until shown otherwise: each return below leaves with its reason. The ceiling and the
    // watched key come before trust, so an approved score excuses neither.
    decision.held = true;
    if (score > ceiling) {
        decision.reason = "a moderator looks at it before it is ranked (above " + mode +
                          "'s ceiling of " + std::to_string(ceiling) + ")";
        return decision;
    }
    if (key.watched) {
        decision.reason =
            "a moderator looks at every game of a key whose game a moderator refused or removed";
        return decision;
    }
    // A negative best means no approved game to trust. Whole numbers keep the margin exact: after
    // an approved 1000, a score of 1100 passes and 1101 does not.
    bool trusted =
        key.bestApproved >= 0 && score * 100 <= key.bestApproved * (100 + kTrustedMarginPercent);
    if (!decision.board.empty() && !trusted) {
        decision.reason = "a moderator looks at every game that enters the top";
        return decision;
    }
    // Board and rank stay filled in for a trusted game, so they mean a hold only when `held` is
    // set.
    decision.held = false;
    return decision;
}

bool HoldAtTheTop(ServerState& state, int64_t runId, const std::string& mode, int score,
                  int64_t playedMs, const std::string& daily, HoldDecision& decision) {
    KeyRecord key;
    if (!KeyRecordOf(state.store, runId, mode, key))
        return false;
    // Each board counted no further than one past its top: the cost is the
    // same however many games lie below.
    struct Board {
        const char* period;
        int top;
        int* rank;
    };
    WouldStand stand;
    const ServerLimits& limits = state.limits;
    for (const Board& board : {Board{"all", limits.heldTopOfAllTime, &stand.allTime},
                               Board{"week", limits.heldTopOfWeek, &stand.week},
                               Board{"day", limits.heldTopOfDay, &stand.day}}) {
        // A negative count is a failed lookup; 0 is a real answer and gives rank 1.
        int64_t above =
            RankedAbove(state.store, mode, PeriodStartMs(board.period, playedMs), score, board.top);
        if (above < 0)
            return false;
        *board.rank = static_cast<int>(above) + 1;
    }
    // Without a daily the rank stays 0, which DecideHold takes as no daily game.
    if (!daily.empty()) {
        int64_t above = RankedAboveOnDaily(state.store, daily, mode, score, limits.heldTopOfDay);
        if (above < 0)
            return false;
        stand.daily = static_cast<int>(above) + 1;
    }
    decision = DecideHold(limits, mode, score, key, stand);
    return true;
}
