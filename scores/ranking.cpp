#include "core/buttons.h"
#include "core/scenes.h"
#include "core/sounds.h"
#include "platform/platform.h"
#include "scores/score_file.h"

namespace {

// Normal, hard and kusomuzu from left to right (kModes' order); pictures at
// x, the score line 20 pixels to the right of them, the date line flush
// with them.
const int kColumnX[kModeCount] = {40, 240, 440};

void DrawTables(Game& game) {
    for (int c = 0; c < kModeCount; ++c) {
        DrawTextDefault(kColumnX[c] + 10, 70, kModes[c].title, game.black, 0);
    }
    for (int c = 0; c < kModeCount; ++c) {
        for (int r = 0; r < 3; ++r)
            DrawImageAt(kColumnX[c], 90 + 125 * r, game.rankImage[r], 0);
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < kModeCount; ++c) {
            const ScoreTable& table = TableOfMode(game, kModes[c].mode);
            if (table.score[r] == 0)
                continue;  // an empty place
            int x = kColumnX[c];
            DrawFormattedText(x + 20, 170 + 125 * r, game.black, "%dポイント", table.score[r]);
            DrawFormattedText(x, 195 + 125 * r, game.black, "(%d年%d月%d日)", table.year[r],
                              table.month[r], table.day[r]);
        }
    }
}

}  // namespace

void StepRanking(Game& game) {
    DrawTables(game);
    MouseInput mouse = ReadMouse(game);
    if (PictureButton(game, mouse, 480, 10, game.toTitleImage)) {
        game.scene = Title;
        PlayEffect(game.selectSound);
    }
    EndFrameLatch(game, mouse);
}
