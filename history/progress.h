// A player's progress, shown: `mirutafu --stats` and the page beside the
// game where the system has room for one (the browser).
#pragma once

#include <string>

// Reads the game directory's history and prints its stats (stats.h), or
// writes its page (stats_page.h) to `htmlPath`, whole or not at all; the
// exit code. `moreText` and `moreHtml` follow the history's (the world
// rankings, shown by the caller).
int RunStatsCommand(const char* htmlPath = nullptr, const std::string& moreText = "",
                    const std::string& moreHtml = "");

// Where the system shows a page beside the game, shows the history's page
// as it is now; elsewhere nothing.
void ShowProgressIfBesideTheGame();
