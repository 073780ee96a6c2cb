// A page beside the game, where the system has one (the browser's).
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

#include <cstdint>
#include <string>

// Where a page can be shown beside the game (the browser's page, next to its
// canvas), and the showing of it: a whole HTML page. Elsewhere false and
// nothing.
bool ShowsPageBesideTheGame();
void ShowPageBesideTheGame(const std::string& page);

// A watched run's hand on each frame shown: where the pointer stands on the
// field (640 x 480) and whether a button is down, and the frame's place in
// the run (`frame`, from `first`, where watching began, to `last`, the
// record's end). The browser's page draws it on a layer over the canvas;
// elsewhere nothing.
struct WatchedHand {
    int64_t frame = 0, first = 0, last = 0;
    int x = 0, y = 0;
    bool pressed = false;
};
void ShowWatchedHand(const WatchedHand& hand);

// A question the page beside the game may ask it by `name` (the browser's
// page calls Module._mirutafu_ask, also while the game waits for a frame,
// which Module.ccall cannot): the answer to the
// text `asked`, computed at once (it may not wait for a frame or a file to
// be stored). Up to eight names; elsewhere they are kept and never asked.
using PageQuestionAnswer = std::string (*)(const std::string& asked);
void AnswerPageQuestion(const char* name, PageQuestionAnswer answer);
