#include <string>
#include <vector>

#include "core/scenes.h"
#include "history/history.h"
#include "history/progress.h"
#include "online/online_run.h"
#include "online/outbox.h"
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
    int score = game.hits - game.misses;
    if (game.reached != nullptr) {
        game.reached->scored = true;
        game.reached->score = score;
        game.reached->atScore = game;
        game.reached->atScoreLog = game.reached->playing;
    }
    int rank = InsertScore(TableOfMode(game, game.mode), score, date.year, date.month, date.day);
    if (rank != 0)
        game.newRank = rank;
    if (game.playBack != nullptr)
        return;  // a replay keeps nothing
    // The replay first: it is the journal from which a game interrupted by a
    // crash is completed at the next start (replay/replay_recovery.h).
    std::vector<unsigned char> replayBytes;
    std::string replay = KeepReplayOfGame(game, date, &replayBytes);
    // Into the outbox before the score: a crash after the score's save loses
    // no game for the world rankings.
    std::string outboxEntry =
        game.online != nullptr ? QueueGameForWorld(*game.online, replay, replayBytes) : "";
    if (!SaveScoreTable(game, game.mode)) {
        ForgetKeptReplay(replay);  // the game is in none of the records
        TakeOutOfOutbox(outboxEntry);
        game.fatalExitCode = kScoreFileExitCode;
        return;
    }
    AppendGameToHistory(game, date, replay);
    ShowProgressIfBesideTheGame();
}
