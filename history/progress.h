// A player's progress, shown: `mirutafu --stats` and the page beside the
// game where the system has room for one (the browser).
#pragma once

// Reads the game directory's history and prints its stats (stats.h), or
// writes its page (stats_page.h) to `htmlPath`, whole or not at all; the
// exit code.
int RunStatsCommand(const char* htmlPath = nullptr);

// Where the system shows a page beside the game, shows the history's page
// as it is now; elsewhere nothing.
void ShowProgressIfBesideTheGame();
