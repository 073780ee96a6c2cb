// The dailies a player played, for `mirutafu --stats` and its page: each
// with its place on its day's board as the server has it, the streak as it
// stands today, and the latest daily game's race against the day's first.
#pragma once

#include <string>
#include <vector>

#include "online/dailies.h"
#include "online/world_exchanges.h"

// Shown: the latest dailies, newest first.
constexpr size_t kDailiesShown = 10;

struct DailyGame {
    DailyNoted noted;
    bool asked = false;  // the server told its standing
    RunStanding standing;
};

struct DailyView {
    std::vector<DailyGame> games;
    int streak = 0;      // as it stands today (0: broken, or none known)
    bool raced = false;  // the latest daily game's race was told
    DailyRace race;
};

// The questions the view needs (each noted game's standing, the latest's
// race), and the view from their answers (given in the same order).
std::vector<HttpRequest> DailyQuestions(const std::vector<DailyNoted>& latest,
                                        const std::string& server, const std::string& key);
DailyView ReadDailyAnswers(const std::vector<DailyNoted>& latest,
                           const std::vector<HttpAnswer>& answers, const std::string& today);

// In words for --stats; as a section of the progress page (escaped), its
// race an SVG chart of each game's hits over its 30 seconds.
std::string FormatDailyView(const DailyView& view);
std::string FormatDailyViewHtml(const DailyView& view);
