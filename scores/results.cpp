/*
 * Draws the sheet shown after a game and handles its two picture buttons, one frame per
 * StepResults call. The sheet is rebuilt each frame from the game's state, including the rank
 * StepFinish left in newRank. A button sets the next scene.
 */
#include <string>

#include "core/buttons.h"
#include "core/scenes.h"
#include "core/sounds.h"
#include "core/title_buttons.h"
#include "platform/platform.h"
#include "scores/score_file.h"

namespace {

// "ノーマルモードランキング": the mode's table, under its title.
std::string HeadingOfMode(int mode) {
    const ModeInfo* info = FindMode(mode);
    // An unknown mode takes the first title, matching TableOfMode, which falls back to the normal
    // table.
    return std::string(info != nullptr ? info->title : kModes[0].title) + "ランキング";
}

void DrawScoreSheet(Game& game) {
    DrawFormattedText(30, 30, game.black, " 今回の得点:%dポイント", game.hits - game.misses);
    for (int k = 0; k < 3; ++k)
        DrawImageAt(30, 120 + 100 * k, game.rankImage[k], 0);
    DrawTextWithFont(70, 70, HeadingOfMode(game.mode).c_str(), MakeColor(150, 0, 0),
                     game.headingFont, 0, 0);
    const ScoreTable& table = TableOfMode(game, game.mode);
    for (int k = 0; k < 3; ++k) {
        if (table.score[k] <= 0)
            continue;
        // Ranks count from 1 and rows from 0: newRank 2 reddens row k = 1.
        unsigned int colour = k + 1 == game.newRank ? game.red : game.black;
        DrawFormattedText(180, 145 + 110 * k, colour, "%dポイント（%d年%d月%d日）", table.score[k],
                          table.year[k], table.month[k], table.day[k]);
    }
    if (game.newRank >= 1 && game.newRank <= 3) {
        DrawFormattedText(20, 440, game.black, "おめでとう！%d位に入賞だ！", game.newRank);
    }
}

}  // namespace

void StepResults(Game& game) {
    // Drawn before the buttons are handled, because retry clears `hits`, from which the sheet
    // computes the score.
    DrawScoreSheet(game);
    MouseInput mouse = ReadMouse(game);
    if (PictureButton(game, mouse, 450, 310, game.toTitleImage)) {
        game.scene = Title;
        LoadTitlePictures(game);
        PlaceTitleButtons(game);
        PlayEffect(game.selectSound);
    }
    if (PictureButton(game, mouse, 450, 410, game.retryImage)) {
        game.scene = Countdown;
        game.hits = 0;  // the countdown's frame counter
        PlayEffect(game.selectSound);
    }
    EndFrameLatch(game, mouse);
}
