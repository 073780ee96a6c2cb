// The server's pages for people: the rankings as a page of its own
// (server-rendered, every text escaped, nothing fetched from elsewhere) and
// the page of an address that holds nothing.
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
// `day`: the daily's day shown ("YYYY-MM-DD", with links to the days beside
// it, never past `today`), for the period "daily".
std::string RankingsPage(const std::string& period, const std::vector<ModeRanking>& modes,
                         const std::string& day = "", const std::string& today = "");
// The rankings page's script (/local-times.js): its times in the reader's zone.
extern const char* const kLocalTimesScript;

// A person's mistyped address: what to do, in Japanese.
std::string NotFoundPage();
// /robots.txt: the interface and the moderators' page kept out of indexes.
extern const char* const kRobotsText;
