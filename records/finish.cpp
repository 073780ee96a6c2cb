// The 終了 banner, the score entered in its table, and the game's records kept.
#include "core/play_notes.h"
#include "core/scenes.h"
#include "platform/platform.h"
#include "records/game_records.h"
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
    int score = game.hits - game.misses;
    if (game.notes != nullptr)
        game.notes->scored(game.notes->to, game, score);
    int rank = InsertScore(TableOfMode(game, game.mode), score, date.year, date.month, date.day);
    if (rank != 0)
        game.newRank = rank;
    if (game.playBack != nullptr)
        return;  // a replay keeps nothing
    KeepGameRecords(game, date);
}
