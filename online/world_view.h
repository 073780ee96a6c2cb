// The player's place in the world, for `mirutafu --stats` and the progress
// page: each mode's world rank and percentile of the player's best game and
// of the last, as the server has them, and the outbox's state.
#pragma once

#include <string>
#include <vector>

#include "core/modes.h"
#include "online/daily_view.h"
#include "online/outbox.h"
#include "online/world_exchanges.h"

struct SentGame {
    int64_t run = 0;
    int score = 0;
    bool asked = false;  // the server was asked about it
    RunStanding standing;
};

struct WorldView {
    bool joined = false;
    std::string name, server;
    int waiting = 0;  // games in the outbox
    std::vector<RefusedGame> refused;
    SentGame best[kModeCount], last[kModeCount];  // run 0: none sent
    DailyView dailies;
    std::string unanswered;  // why the server could not be asked, or ""
};

// The sent games' notes (kSentGamesFile): each mode's best (the earliest
// of equals) and last, and the mode of the newest of all (-1: none).
struct SentGamesNoted {
    SentGame best[kModeCount], last[kModeCount];
    int newestMode = -1;
};
SentGamesNoted ReadSentGames();

// Reads the settings, the outbox and the sent games, and asks the server
// (for up to `waitMs`) where they stand. Offline: `joined` false, and only
// the outbox is read (a game left there from an earlier time online).
WorldView GatherWorldView(int waitMs);

// In words for --stats; as a section of the progress page (escaped).
std::string FormatWorldView(const WorldView& view);
std::string FormatWorldViewHtml(const WorldView& view);
