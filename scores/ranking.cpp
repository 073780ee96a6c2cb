#include "app/buttons.h"
#include "app/scenes.h"
#include "platform/platform.h"
#include "scores/score_file.h"

namespace {

struct RankingColumn {
    int x;
    int mode;
    const char* heading;
};

// Normal, hard and kusomuzu from left to right; pictures at x, the score line
// 20 pixels to the right of them, the date line flush with them.
const RankingColumn kColumns[3] = {
    {40, kNormalMode, "ノーマルモード"},
    {240, kHardMode, "ハードモード"},
    {440, kKusomuzuMode, "くそむずモード"},
};

void DrawTables(Game& game) {
    for (const RankingColumn& column : kColumns) {
        DrawTextDefault(column.x + 10, 70, column.heading, game.black, 0);
    }
    for (const RankingColumn& column : kColumns) {
        for (int r = 0; r < 3; ++r)
            DrawImageAt(column.x, 90 + 125 * r, game.rankImage[r], 0);
    }
    for (int r = 0; r < 3; ++r) {
        for (const RankingColumn& column : kColumns) {
            const ScoreTable& table = TableOfMode(game, column.mode);
            if (table.score[r] == 0)
                continue;  // an empty place
            int x = column.x;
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
    if (UpdateButton(game, mouse, 480, 10, 150, 50) == ButtonChosen) {
        game.scene = Title;
        PlaySoundHandle(game.selectSound, 1, 1);
    }
    DrawImageAt(480, 10, game.toTitleImage, 0);
    SetDrawTint(255, 255, 255);
    EndFrameLatch(game, mouse);
}
