// The history as a self-contained web page: `mirutafu --stats --html FILE`.
#pragma once

#include <string>
#include <vector>

#include "history/history.h"
#include "history/progress_data.h"

// One page, no outside resources: per mode an SVG chart of the scores game
// by game and one of the fastest sets.
// `moreSections`: HTML sections that follow the modes' (already escaped).
std::string FormatStatsPage(const Progress& progress, const std::string& moreSections = "");
std::string FormatStatsPage(const std::vector<HistoryEntry>& history);
