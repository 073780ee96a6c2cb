// A player's progress from the history, in words: `mirutafu --stats`. Pure.
#pragma once

#include <string>
#include <vector>

#include "history/history.h"
#include "history/progress_data.h"

// Per mode: games played, best, mean of the last 10, the trend against the
// 10 before, accuracy, and a one-line chart of the latest scores.
std::string FormatStats(const Progress& progress);
std::string FormatStats(const std::vector<HistoryEntry>& history);
