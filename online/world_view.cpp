/*
 * Gathers the player's standing in the world rankings and words it as plain text or as HTML.
 * ReadSentGames picks each mode's best and last game from the local notes; GatherWorldView adds
 * the outbox's state, asks the server about those games and the recent dailies in one batch, and
 * fills in the answers. What could not be asked or answered stays in the view as a noted score and
 * a short explanation, so both formatters work from a WorldView alone, without network or files.
 */
#include "online/world_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "history/html_text.h"
#include "online/dailies.h"
#include "online/online_run.h"
#include "online/online_settings.h"
#include "online/server_reasons.h"
#include "platform/logic/decimal_text.h"
#include "platform/logic/japan_days.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"

SentGamesNoted ReadSentGames() {
    SentGamesNoted view;
    bool first = true;
    auto takeLine = [&](const std::string& line) {
        if (first) {
            first = false;
            return;  // the header
        }
        // Without a comma, comma1 + 1 wraps to 0 and the second search merely starts at the front;
        // both results are tested before use.
        size_t comma1 = line.find(','), comma2 = line.find(',', comma1 + 1);
        if (comma1 == std::string::npos || comma2 == std::string::npos)
            return;
        // A line reads run, mode, score: "12,MODE,87" is run 12 with 87 points. Text that is no
        // number becomes 0 and is dropped by the check on `run`.
        int64_t run = std::atoll(line.substr(0, comma1).c_str());
        const ModeInfo* mode = FindModeNamed(line.substr(comma1 + 1, comma2 - comma1 - 1).c_str());
        int index = mode != nullptr ? ModeIndex(mode->mode) : -1;
        if (run <= 0 || index < 0)
            return;
        SentGame game;
        game.run = run;
        game.score = std::atoi(line.substr(comma2 + 1).c_str());
        // Run 0 marks a mode with no game yet, so even a first game of 0 points is taken. On equal
        // scores the earlier line stays the best.
        if (view.best[index].run == 0 || game.score > view.best[index].score)
            view.best[index] = game;
        // Overwritten by every valid line, so the file must list its games oldest first.
        view.last[index] = game;
        view.newestMode = index;
    };
    ForEachNotedLine(kSentGamesFile, 200, takeLine);
    return view;
}

namespace {

// "#12 (上位 3.4%)" style words for a standing.
std::string DescribeStanding(const SentGame& game, bool html) {
    if (!game.asked)
        return std::to_string(game.score) +
               (html ? " 点（順位は未確認）" : " (rank not known now)");
    const RunStanding& standing = game.standing;
    std::string score = std::to_string(game.score);
    // A "ranked" answer without a rank falls through to the plain wording at the end, so no rank 0
    // is shown.
    if (standing.status == "ranked" && standing.rank > 0) {
        if (html)
            return score + " 点: 世界 " + std::to_string(standing.rank) + " 位（" +
                   OneDecimal(standing.percentile) + "% より上）";
        return score + ": world rank " + std::to_string(standing.rank) + ", better than " +
               OneDecimal(standing.percentile) + "%";
    }
    if (standing.status == "queued")
        return score + (html ? " 点: 確認待ち" : ": waiting for its verification");
    std::string why = standing.reason.empty() ? "" : " (" + WithJapanese(standing.reason) + ")";
    return score + ": " + standing.status + why;
}

}  // namespace

WorldView GatherWorldView(int waitMs) {
    WorldView view;
    OnlineSettings settings;
    std::string reason, key;
    // Read before the settings, so that a player who has not joined still sees games left in the
    // outbox.
    view.waiting = static_cast<int>(WaitingEntries().size());
    view.refused = RefusedGames();
    if (ReadOnlineSettings(settings, reason) != SettingsState::Online)
        return view;
    view.joined = true;
    view.name = settings.name;
    view.server = settings.server;
    SentGamesNoted sent = ReadSentGames();
    for (int i = 0; i < kModeCount; ++i) {
        view.best[i] = sent.best[i];
        view.last[i] = sent.last[i];
    }
    // Without the key nothing can be asked. The view keeps the noted scores, which are then shown
    // as not known.
    if (!LoadOrMakePlayerKey(key, reason)) {
        view.unanswered = std::string(kPlayerKeyFile) + ": " + reason;
        return view;
    }
    // Every question at once (as the slots allow); their answers as they
    // come, up to the deadline.
    std::vector<SentGame*> games;
    std::vector<HttpRequest> questions;
    for (int i = 0; i < kModeCount; ++i) {
        for (SentGame* game : {&view.best[i], &view.last[i]}) {
            // The last game is often the best: asked about once.
            if (game->run == 0 || (game == &view.last[i] && game->run == view.best[i].run))
                continue;
            // The pointers lead into view.best and view.last, so answers land in the view
            // directly. Both lists grow together: answer i belongs to games[i].
            games.push_back(game);
            questions.push_back(RunRequest(settings.server, game->run, key));
        }
    }
    std::vector<DailyNoted> dailies = ReadDailies();
    // Turned round before the cut, so the entries kept are those from the end of the notes; min
    // keeps resize from adding empty ones.
    std::reverse(dailies.begin(), dailies.end());
    dailies.resize(std::min(dailies.size(), kDailiesShown));
    std::vector<HttpRequest> dailyQuestions = DailyQuestions(dailies, settings.server, key);
    // The dailies' questions must follow the games', because the answers are told apart by
    // position alone.
    questions.insert(questions.end(), dailyQuestions.begin(), dailyQuestions.end());
    std::vector<HttpAnswer> answers =
        AskEach(questions, MonotonicNs() + static_cast<int64_t>(waitMs) * 1000000);
    for (size_t i = 0; i < games.size(); ++i) {
        // Each failure replaces the note before it, so one explanation is shown however many
        // questions failed. Games that were answered keep their standing.
        if (answers[i].status == 0 && answers[i].error == kNoAnswerInTime)
            view.unanswered = "no answer from " + settings.server + " in time";
        else if (ReadRunStanding(answers[i], games[i]->standing, reason))
            games[i]->asked = true;
        else
            view.unanswered = settings.server + ": " + reason;
    }
    // With 6 games and 4 dailies, answers 0 to 5 were used above and 6 to 9 go to the dailies.
    view.dailies = ReadDailyAnswers(
        dailies, std::vector<HttpAnswer>(answers.begin() + games.size(), answers.end()),
        JapanDay(WallClockMs()));
    // The last game was not asked about when it is also the best, so it takes over the answer
    // here, once all have been read.
    for (int i = 0; i < kModeCount; ++i) {
        if (view.last[i].run != 0 && view.last[i].run == view.best[i].run)
            view.last[i] = view.best[i];
    }
    return view;
}

std::string FormatWorldView(const WorldView& view) {
    std::string text;
    if (!view.joined) {
        if (view.waiting == 0 && view.refused.empty())
            return "";
        text = "\nWorld rankings: not joined (mirutafu --online NAME)\n";
    } else {
        text = "\nWorld rankings: " + view.name + " at " + view.server + "\n";
        for (int i = 0; i < kModeCount; ++i) {
            text += std::string("  ") + kModes[i].name + ": ";
            // No best means no last either: ReadSentGames sets both from the same line.
            if (view.best[i].run == 0) {
                text += "no game sent yet\n";
                continue;
            }
            text += "best " + DescribeStanding(view.best[i], false) + "; last " +
                    DescribeStanding(view.last[i], false) + "\n";
        }
        text += FormatDailyView(view.dailies);
        if (!view.unanswered.empty())
            text += "  (" + view.unanswered + ")\n";
    }
    text += "  outbox: " + std::to_string(view.waiting) + " waiting to be sent, " +
            std::to_string(view.refused.size()) + " refused\n";
    for (const RefusedGame& game : view.refused)
        text += "  refused: " + game.entry + ": " + WithJapanese(game.reason) + "\n";
    return text;
}

std::string FormatWorldViewHtml(const WorldView& view) {
    if (!view.joined && view.waiting == 0 && view.refused.empty())
        return "";
    std::string html = "<section id=\"world\">\n<h2>世界ランキング</h2>\n";
    if (view.joined) {
        html += "<p>" + EscapeHtml(view.name) + "（" + EscapeHtml(view.server) + "）</p>\n<ul>\n";
        for (int i = 0; i < kModeCount; ++i) {
            html += std::string("<li>") + kModes[i].title + ": ";
            // The whole wording is escaped after it is built, since it can contain the server's
            // reason.
            html += view.best[i].run == 0
                        ? std::string("まだ送ったゲームがありません")
                        : "最高 " + EscapeHtml(DescribeStanding(view.best[i], true)) + "、前回 " +
                              EscapeHtml(DescribeStanding(view.last[i], true));
            html += "</li>\n";
        }
        html += "</ul>\n";
        if (!view.unanswered.empty())
            html += "<p class=\"none\">" + EscapeHtml(view.unanswered) + "</p>\n";
        html += FormatDailyViewHtml(view.dailies);
    }
    html += "<p>送信待ち: " + std::to_string(view.waiting) +
            " 件、拒否: " + std::to_string(view.refused.size()) + " 件</p>\n";
    // Entry names come from the directory and reasons from files, so both are escaped as well.
    for (const RefusedGame& game : view.refused)
        html += "<p class=\"none\">" + EscapeHtml(game.entry) + ": " +
                EscapeHtml(WithJapanese(game.reason)) + "</p>\n";
    return html + "</section>\n";
}
