/*
 * Turns a Progress into text, mode by mode: a line of figures, then a chart beneath it. Scores
 * stand oldest first, so the recent games are the tail of the vector, and Mean and Chart work on
 * index ranges of it without copying. The overload for raw entries gathers them with ProgressOf
 * first and then takes the same path.
 */
#include "history/stats.h"

#include <algorithm>
#include <cstdio>

#include "platform/logic/decimal_text.h"

namespace {

constexpr size_t kRecent = 10;      // the games a mean and a trend are taken over
constexpr size_t kChartGames = 40;  // the chart's width

const char* const kBlocks[8] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

double Mean(const std::vector<int>& scores, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += scores[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

// The latest scores, each a block from lowest to highest among them.
std::string Chart(const std::vector<int>& scores) {
    // The comparison comes first because the sizes are unsigned: 5 - 40 would wrap to a huge
    // index.
    size_t from = scores.size() > kChartGames ? scores.size() - kChartGames : 0;
    // Both iterators are dereferenced below, so the scores must not be empty; ModeLines returns
    // early for a mode without games.
    auto [low, high] = std::minmax_element(scores.begin() + static_cast<long>(from), scores.end());
    std::string chart;
    for (size_t i = from; i < scores.size(); ++i) {
        // Integer division rounds down, so only the highest score gets the full block: from 10 to
        // 80, a 45 gives 35 * 7 / 70 = 3. Equal scores take level 3 and avoid dividing by zero.
        int level = *high == *low ? 3 : (scores[i] - *low) * 7 / (*high - *low);
        chart += kBlocks[level];
    }
    return chart;
}

std::string ModeLines(const ModeInfo& info, const ModeProgress& progress) {
    const std::vector<int>& scores = progress.scores;
    long long hits = progress.hits, misses = progress.misses;
    int bestSet = -1;
    for (const GamePoint& set : progress.fastestSets) {
        if (bestSet < 0 || set.value < bestSet)
            bestSet = set.value;
    }
    char name[16];
    // Pads the name to nine columns, matching the nine spaces that indent the chart below.
    std::snprintf(name, sizeof name, "%-9s", info.name);
    if (scores.empty())
        return std::string(name) + "no games yet\n";
    size_t n = scores.size();
    size_t recentFrom = n > kRecent ? n - kRecent : 0;
    std::string line = std::string(name) + std::to_string(n) + (n == 1 ? " game" : " games") +
                       ", best " + std::to_string(*std::max_element(scores.begin(), scores.end())) +
                       ", mean of the last " + std::to_string(n - recentFrom) + " " +
                       OneDecimal(Mean(scores, recentFrom, n));
    // The trend: the last ten against the ten before them.
    if (recentFrom > 0) {
        // The earlier group may be shorter than ten: with 13 games, the last 10 are set against
        // the first 3.
        size_t earlierFrom = recentFrom > kRecent ? recentFrom - kRecent : 0;
        double change = Mean(scores, recentFrom, n) - Mean(scores, earlierFrom, recentFrom);
        // A minus sign comes with the number itself, so only the plus is added; changes within
        // 0.05 either way get the level arrow.
        line += ", trend " + std::string(change > 0 ? "+" : "") + OneDecimal(change) +
                (change > 0.05    ? " ↑"
                 : change < -0.05 ? " ↓"
                                  : " →");
    } else {
        line += ", trend after " + std::to_string(kRecent + 1) + " games";
    }
    if (hits + misses > 0) {
        line += ", accuracy " +
                OneDecimal(100.0 * static_cast<double>(hits) / static_cast<double>(hits + misses)) +
                " %";
    }
    if (bestSet >= 0)
        line += ", fastest set " + std::to_string(bestSet) + " ms";
    return line + "\n         " + Chart(scores) + "\n";
}

}  // namespace

std::string FormatStats(const Progress& progress) {
    std::string text = "ミルタフ: " + std::to_string(progress.games) +
                       (progress.games == 1 ? " game" : " games") + " in the history\n";
    for (int i = 0; i < kModeCount; ++i)
        text += ModeLines(kModes[i], progress.modes[i]);
    return text;
}

std::string FormatStats(const std::vector<HistoryEntry>& history) {
    return FormatStats(ProgressOf(history));
}
