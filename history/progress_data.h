// What the stats and the progress page take from the history, game by game:
// a few numbers a game, gathered as the history is read, so that a long
// history costs little memory.
#pragma once

#include <cstddef>
#include <vector>

#include "core/modes.h"
#include "history/history.h"

struct GamePoint {
    int game;  // the mode's game number, 1 for its first
    int value;
};

struct ModeProgress {
    std::vector<int> scores;             // game by game
    std::vector<GamePoint> fastestSets;  // of the games that finished a set
    long long hits = 0, misses = 0;
};

struct Progress {
    size_t games = 0;
    ModeProgress modes[kModeCount];  // in kModes' order
};

void AddGame(Progress& progress, const HistoryEntry& entry);
Progress ProgressOf(const std::vector<HistoryEntry>& history);
