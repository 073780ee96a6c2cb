// Where the game runs with no page beside it (the desktops, the null
// system): nothing to show there and no page to ask or tell.
#include "platform/system/system_page.h"

bool ShowsPageBesideTheGame() {
    return false;
}

void ShowPageBesideTheGame(const std::string&) {}

void ShowWatchedHand(const WatchedHand&) {}

void AnswerPageQuestion(const char*, PageQuestionAnswer) {}

void TellProgramEnded(int) {}
