#include "app/scenes.h"
#include "platform/platform.h"
#include "scores/history.h"
#include "scores/score_file.h"
#include "scores/stats.h"

namespace {

constexpr int kBannerEnd = 100;  // entered at 1, so the banner shows on 99 frames

}  // namespace

void StepFinish(Game& game) {
    if (game.sceneFrames < kBannerEnd) {
        DrawTextWithFont(100, 100, "終了", MakeColor(0, 200, 0), game.bigFont, 0, 0);
    }
    game.sceneFrames += 1;
    if (game.sceneFrames == kBannerEnd) {
        game.sceneFrames = 0;
        game.scene = Results;
    }
    LocalDate date{};
    GetLocalDate(&date);
    if (game.scene != Results)
        return;
    int rank = InsertScore(TableOfMode(game, game.mode), game.hits - game.misses, date.year,
                           date.month, date.day);
    if (rank != 0)
        game.newRank = rank;
    if (!SaveScoreTable(game, game.mode)) {
        game.fatalExitCode = kScoreFileExitCode;
        return;
    }
    char replay[128];
    KeepReplay(game.mode, ModeName(game.mode), game.hits - game.misses, replay, sizeof replay);
    AppendGameToHistory(game, date, replay);
    ShowProgressIfBesideTheGame();
}
