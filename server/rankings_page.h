// The rankings as a page of its own: server-rendered, every text escaped,
// nothing fetched from elsewhere.
#pragma once

#include <string>
#include <vector>

#include "server/store.h"

std::string EscapeHtml(const std::string& text);
// "2026-12-16 09:05 UTC" for milliseconds since 1970.
std::string UtcDateTime(int64_t ms);

struct ModeRanking {
    std::string mode;   // the API's name
    std::string title;  // the game's own title of the mode
    std::vector<RankingEntry> entries;
};
std::string RankingsPage(const std::string& period, const std::vector<ModeRanking>& modes);
