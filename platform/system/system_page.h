// A page beside the game, where the system has one (the browser's).
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

#include <string>

// Where a page can be shown beside the game (the browser's page, next to its
// canvas), and the showing of it: a whole HTML page. Elsewhere false and
// nothing.
bool ShowsPageBesideTheGame();
void ShowPageBesideTheGame(const std::string& page);
