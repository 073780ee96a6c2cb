#include "records/interrupted_game.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "history/history.h"
#include "platform/system/system_files.h"
#include "records/game_records.h"
#include "replay/replay_commands.h"
#include "replay/replay_folder.h"
#include "scores/score_file.h"

namespace {

// The score files' temporary copies of a save a crash cut short (and of
// their making at the start, ".new" before its copy was a save's).
void RemoveStaleTemporaryFiles() {
    for (const ModeInfo& mode : kModes) {
        RemoveStaleTemporaryOf(mode.scoreFile);
        RemoveFile((std::string(mode.scoreFile) + ".new").c_str());
    }
    PruneReplays();  // the replays' own, among others
}

std::string NewestReplay() {
    std::string newest;
    for (const std::string& name : ListDirectory(kReplayFolder)) {
        std::string mode;
        int score = 0;
        if (ParseReplayFileName(name, mode, score) && name > newest)
            newest = name;
    }
    return newest;
}

bool SameTable(const ScoreTable& a, const ScoreTable& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The mode's table as its file holds it now; false if it cannot be read.
bool ReadTableOnDisk(const ModeInfo& mode, ScoreTable& table) {
    std::string bytes, reason;
    if (!ReadFileWhole(mode.scoreFile, kReplayScoreFileMax, bytes, reason))
        return false;
    table = ScoreTable{};
    DecodeScoreTable(reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<int>(std::min<size_t>(bytes.size(), kScoreFileBytes)), table);
    return true;
}

}  // namespace

void CompleteInterruptedGame(GameRunner runGame) {
    RemoveStaleTemporaryFiles();
    std::string newest = NewestReplay();
    if (newest.empty())
        return;
    bool recorded = false;
    std::string reason;
    if (!ReadHistory([&](const HistoryEntry& entry) { recorded |= entry.replay == newest; },
                     reason))
        return;  // unreadable: told when the game is next added to it
    if (recorded)
        return;

    Replay replay;
    std::string path = std::string(kReplayFolder) + "/" + newest, name;
    int date[6];
    ReplayReached reached;
    const ModeInfo* mode = nullptr;
    if (!ParseReplayFileDate(newest, date) || !LoadReplay(path.c_str(), replay, name) ||
        RunReplay(replay, replay.input.frames, reached, runGame) != 0 || !reached.scored ||
        reached.score != replay.score || (mode = FindMode(reached.atScore.mode)) == nullptr) {
        std::fprintf(stderr, "ミルタフ: %s: the game it holds cannot be completed\n", path.c_str());
        return;
    }
    // Its table as it stood before the game and after it, dated as it was
    // saved; the file is brought to the second only from the first.
    Game& game = reached.atScore;
    ScoreTable before = TableOfMode(game, game.mode);
    ScoreTable after = before;
    InsertScore(after, reached.score, date[0], date[1], date[2]);
    ScoreTable onDisk;
    KeptAlready already;
    already.replay = newest;
    already.table =
        !ReadTableOnDisk(*mode, onDisk) || !SameTable(onDisk, before) || SameTable(before, after);
    TableOfMode(game, game.mode) = after;
    LocalDate savedOn{date[0], date[1], date[2], date[3], date[4], date[5]};
    if (!KeepGameRecords(game, savedOn, already))
        return;
    std::fprintf(stderr, "ミルタフ: the last game, cut short by a crash, was completed from %s\n",
                 path.c_str());
}
