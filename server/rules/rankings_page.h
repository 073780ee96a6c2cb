// The rankings as a page of its own: server-rendered, every text escaped,
// nothing fetched from elsewhere.
#pragma once

#include <string>
#include <vector>

#include "history/html_text.h"
#include "server/store/store.h"

// Milliseconds since 1970 as strftime's `format` has them in UTC.
std::string FormatUtc(int64_t ms, const char* format);

struct ModeRanking {
    std::string mode;   // the API's name
    std::string title;  // the game's own title of the mode
    std::vector<RankingEntry> entries;
};
std::string RankingsPage(const std::string& period, const std::vector<ModeRanking>& modes);
