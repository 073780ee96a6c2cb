#include "app/scenes.h"
#include "history/history.h"
#include "history/progress.h"
#include "platform/platform.h"
#include "replay/replay_folder.h"
#include "scores/score_file.h"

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
    if (game.playBack != nullptr) {
        // A replay keeps nothing: it only notes what its game came to.
        if (game.reached != nullptr)
            *game.reached = ReplayReached{true, game.hits - game.misses};
        return;
    }
    AppendGameToHistory(game, date, KeepReplayOfGame(game, date));
    ShowProgressIfBesideTheGame();
}
