/*
 * Turns the noted dailies into requests to the server, and the answers into text or HTML.
 * DailyQuestions and ReadDailyAnswers share one order, a standing for each game and then the
 * newest game's race, so one cannot change without the other. ReadDailyAnswers builds a DailyView,
 * and the two formatters only read it. Names and reasons stay unescaped until the HTML formatter
 * or the chart puts them into markup.
 */
#include "online/daily_view.h"

#include <algorithm>
#include <cstdio>

#include "core/modes.h"
#include "history/html_text.h"
#include "online/server_reasons.h"
#include "platform/logic/decimal_text.h"

namespace {

// A mode missing from this program's table shows by its raw name, so HTML callers escape the
// result.
std::string ModeTitle(const std::string& mode) {
    const ModeInfo* info = FindModeNamed(mode.c_str());
    return info != nullptr ? info->title : mode;
}

// Its standing on its day's board, in words.
std::string Describe(const DailyGame& game, bool html) {
    std::string score = std::to_string(game.noted.score);
    if (!game.asked)
        return score + (html ? " 点（順位は未確認）" : " (rank not known now)");
    const RunStanding& standing = game.standing;
    if (standing.status == "queued")
        return score + (html ? " 点: 確認待ち" : ": waiting for its verification");
    std::string why = standing.reason.empty() ? "" : " (" + WithJapanese(standing.reason) + ")";
    // Tested after "queued", so a waiting game is not called practice. An empty dailyDay means the
    // server did not count the game for a day's board.
    if (standing.dailyDay.empty())
        return score + (html ? " 点: 練習" : ": practice") + why;
    if (standing.dailyRank > 0)
        return html ? score + " 点: デイリー " + std::to_string(standing.dailyRank) + " 位 / " +
                          std::to_string(standing.dailyOf) + " 人"
                    : score + ": daily rank " + std::to_string(standing.dailyRank) + " of " +
                          std::to_string(standing.dailyOf);
    return score + ": " + standing.status + why;
}

constexpr int kWidth = 640, kHeight = 220;
constexpr int kLeft = 40, kBottom = 28, kTop = 12, kRight = 12;
constexpr int kGameMs = 30000;

// Hits so far against the game's time: a step up at each hit.
std::string HitsLine(const std::vector<int>& hitsMs, int top, const char* colour,
                     const std::string& who) {
    // The plot is 640 - 40 - 12 = 588 wide, so 15000 ms lands at 40 + 294 = 334. A hit later than
    // 30 s is held at the right edge.
    auto x = [](int ms) {
        return kLeft + std::min(ms, kGameMs) * double(kWidth - kLeft - kRight) / kGameMs;
    };
    // SVG's y grows downwards: with `top` 20, no hits lie at 192, 5 hits at 12 + 15 * 9 = 147 and
    // 20 hits at 12. `top` must not be 0.
    auto y = [top](int hits) {
        return kTop + (top - hits) * double(kHeight - kTop - kBottom) / top;
    };
    std::string path = "M" + OneDecimal(x(0)) + " " + OneDecimal(y(0));
    // Hits at 3000 and 6000 ms with `top` 2 go right to 98.8, up to 102, right to 157.6, up to 12.
    // The times must ascend, or the line runs back to the left.
    for (size_t i = 0; i < hitsMs.size(); ++i)
        path += "H" + OneDecimal(x(hitsMs[i])) + "V" + OneDecimal(y(int(i) + 1));
    path += "H" + OneDecimal(x(kGameMs));
    return "<path class=\"line\" style=\"stroke:" + std::string(colour) + "\" d=\"" + path +
           "\"><title>" + EscapeHtml(who) + ": " + std::to_string(hitsMs.size()) +
           " 回当たり</title></path>";
}

std::string RaceChart(const DailyRace& race) {
    size_t most = std::max(race.hitsMs.size(), race.firstHitsMs.size());
    // One scale for both lines, so their heights compare; at least 1, as HitsLine divides by it
    // even when neither game has a hit.
    int top = std::max(1, int(most));
    std::string first =
        race.hasFirst ? race.firstName + " さん (1 位, " + std::to_string(race.firstScore) + " 点)"
                      : "";
    std::string svg = "<figure><figcaption>" + EscapeHtml(race.day) + " のデイリー (" +
                      EscapeHtml(ModeTitle(race.mode)) + "): 30 秒の当たりの数、あなた (" +
                      std::to_string(race.score) + " 点, 青)" +
                      (race.hasFirst ? "と " + EscapeHtml(first) + " (赤)" : std::string()) +
                      "</figcaption><svg viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) + "\" role=\"img\" aria-label=\"デイリーの競争\">";
    svg += "<path class=\"axis\" d=\"M" + OneDecimal(kLeft) + " " + OneDecimal(kTop) + "V" +
           OneDecimal(kHeight - kBottom) + "H" + OneDecimal(kWidth - kRight) + "\"/>";
    svg += "<text x=\"" + OneDecimal(kLeft - 6) + "\" y=\"" + OneDecimal(kTop + 4) +
           "\" class=\"end\">" + std::to_string(top) + "</text>";
    svg += "<text x=\"" + OneDecimal(kWidth - kRight) + "\" y=\"" + OneDecimal(kHeight - 8) +
           "\" class=\"end\">30 秒</text>";
    if (race.hasFirst)
        svg += HitsLine(race.firstHitsMs, top, "#c8283c", first);
    svg += HitsLine(race.hitsMs, top, "#2a6fe0", "あなた");
    svg += "</svg></figure>\n";
    if (race.hasFirst && race.firstRun == race.run)
        svg += "<p>この日の 1 位はあなたです。</p>\n";
    return svg;
}

}  // namespace

// `latest` must be newest first, the reverse of what ReadDailies gives, because front() is the
// game whose race is asked. Ten games make eleven questions, the race at index 10.
std::vector<HttpRequest> DailyQuestions(const std::vector<DailyNoted>& latest,
                                        const std::string& server, const std::string& key) {
    std::vector<HttpRequest> questions;
    for (const DailyNoted& daily : latest)
        questions.push_back(RunRequest(server, daily.run, key));
    if (!latest.empty())
        questions.push_back(RaceRequest(server, latest.front().run, key));
    return questions;
}

DailyView ReadDailyAnswers(const std::vector<DailyNoted>& latest,
                           const std::vector<HttpAnswer>& answers, const std::string& today) {
    DailyView view;
    std::string reason;
    for (size_t i = 0; i < latest.size() && i < answers.size(); ++i) {
        DailyGame game;
        game.noted = latest[i];
        // A failed answer only leaves `asked` false, which Describe shows as rank unknown; the
        // other games are still read.
        game.asked = ReadRunStanding(answers[i], game.standing, reason);
        view.games.push_back(game);
    }
    // The streak of the latest daily game the server counts as one.
    for (const DailyGame& game : view.games) {
        // Practice games and games without an answer are passed over. The newest one that counts
        // decides, even if StreakNow gives 0 for it.
        if (game.asked && !game.standing.dailyDay.empty()) {
            view.streak = StreakNow(game.standing.dailyDay, game.standing.dailyStreak, today);
            break;
        }
    }
    if (!latest.empty() && answers.size() > latest.size())
        view.raced = ReadRace(answers[latest.size()], view.race, reason);
    return view;
}

std::string FormatDailyView(const DailyView& view) {
    if (view.games.empty())
        return "  dailies: none played yet (mirutafu --daily)\n";
    std::string text = "  dailies: a streak of " + std::to_string(view.streak) + " day" +
                       (view.streak == 1 ? "" : "s") + "\n";
    for (const DailyGame& game : view.games)
        text +=
            "    " + game.noted.day + " " + game.noted.mode + " " + Describe(game, false) + "\n";
    if (view.raced && view.race.hasFirst)
        text += "    the day's first: " + view.race.firstName + ", " +
                std::to_string(view.race.firstScore) + " (" +
                std::to_string(view.race.firstHitsMs.size()) + " hits against your " +
                std::to_string(view.race.hitsMs.size()) + ")\n";
    return text;
}

std::string FormatDailyViewHtml(const DailyView& view) {
    std::string html = "<section id=\"dailies\">\n<h3>デイリー</h3>\n";
    if (view.games.empty())
        return html +
               "<p class=\"none\">まだデイリーを遊んでいません (mirutafu "
               "--daily)。</p>\n</section>\n";
    html += "<p>連続 " + std::to_string(view.streak) + " 日</p>\n<ul>\n";
    for (const DailyGame& game : view.games)
        html += "<li>" + EscapeHtml(game.noted.day) + " " + EscapeHtml(ModeTitle(game.noted.mode)) +
                ": " + EscapeHtml(Describe(game, true)) + "</li>\n";
    html += "</ul>\n";
    // The chart needs no first: without one it draws the player's line alone, while the text
    // version leaves the race out.
    if (view.raced)
        html += RaceChart(view.race);
    return html + "</section>\n";
}
