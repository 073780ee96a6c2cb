// A player's progress from the history: `mirutafu --stats`.
#pragma once

#include <string>
#include <vector>

#include "scores/history.h"

// Per mode: games played, best, mean of the last 10, the trend against the
// 10 before, accuracy, and a one-line chart of the latest scores.
std::string FormatStats(const std::vector<HistoryEntry>& history);

// Reads the game directory's history and prints FormatStats, or writes the
// page of stats_page.h to `htmlPath` (whole or not at all); the exit code.
int RunStatsCommand(const char* htmlPath = nullptr);

// Where the system shows progress beside the game (the browser), shows the
// page of the history as it is now; elsewhere nothing.
void ShowProgressIfBesideTheGame();
