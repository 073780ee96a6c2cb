/*
 * Folds history entries one by one into per-mode totals; an entry whose mode is not known changes
 * nothing, not even the overall count.
 */
#include "history/progress_data.h"

void AddGame(Progress& progress, const HistoryEntry& entry) {
    int index = ModeIndex(entry.mode);
    if (index < 0)
        return;
    ModeProgress& mode = progress.modes[index];
    progress.games += 1;
    mode.scores.push_back(entry.score);
    mode.hits += entry.hits;
    mode.misses += entry.misses;
    if (entry.fastestSetMs >= 0) {
        // Taken after the score is pushed, so a mode's first game is 1.
        int game = static_cast<int>(mode.scores.size());
        mode.fastestSets.push_back(GamePoint{game, entry.fastestSetMs});
    }
}

Progress ProgressOf(const std::vector<HistoryEntry>& history) {
    Progress progress;
    for (const HistoryEntry& entry : history)
        AddGame(progress, entry);
    return progress;
}
