/*
 * Writes an ended game's records in a fixed order, replay, outbox, score table, history, and takes
 * back what this call added if the table cannot be saved.
 */
#include "records/game_records.h"

#include <vector>

#include "history/history.h"
#include "history/progress.h"
#include "online/online_run.h"
#include "online/outbox.h"
#include "replay/replay_folder.h"
#include "scores/score_file.h"

bool KeepGameRecords(Game& game, const LocalDate& date, const KeptAlready& already) {
    std::string replay = already.replay;
    std::string outboxEntry;
    // A replay kept earlier is neither written nor queued again, so `outboxEntry` then stays
    // empty.
    if (replay.empty()) {
        std::vector<unsigned char> replayBytes;
        replay = KeepReplayOfGame(game, date, &replayBytes);
        // Into the outbox before the score: a crash after the score's save
        // loses no game for the world rankings.
        if (game.online != nullptr)
            outboxEntry = QueueGameForWorld(*game.online, replay, replayBytes);
    }
    // With `already.table` set the save is skipped and cannot fail, so the history line is still
    // appended.
    if (!already.table && !SaveScoreTable(game, game.mode)) {
        if (already.replay.empty())
            ForgetKeptReplay(replay);
        TakeOutOfOutbox(outboxEntry);
        game.fatalExitCode = kScoreFileExitCode;
        return false;
    }
    AppendGameToHistory(game, date, replay);
    ShowProgressIfBesideTheGame();
    return true;
}
