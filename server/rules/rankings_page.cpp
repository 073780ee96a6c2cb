#include "server/rules/rankings_page.h"

#include <ctime>

std::string FormatUtc(int64_t ms, const char* format) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::string RankingsPage(const std::string& period, const std::vector<ModeRanking>& modes) {
    const char* const kPeriods[][2] = {{"day", "今日"}, {"week", "今週"}, {"all", "すべて"}};
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>ミルタフ 世界ランキング</title><style>"
        "body{font-family:sans-serif;margin:1em;}table{border-collapse:collapse;margin:0 2em 2em 0;"
        "display:inline-table;vertical-align:top}td,th{padding:.2em .6em;border-bottom:1px solid "
        "#ccc}"
        "td.n{text-align:right}</style></head><body><h1>ミルタフ 世界ランキング</h1><p>";
    for (const auto& choice : kPeriods) {
        if (period == choice[0])
            page += std::string("<b>") + choice[1] + "</b> ";
        else
            page += std::string("<a href=\"?period=") + choice[0] + "\">" + choice[1] + "</a> ";
    }
    page += "(日付は UTC: 今日は UTC の 0 時から、今週は月曜の 0 時から)</p>\n";
    for (const ModeRanking& mode : modes) {
        page += "<table><caption>" + EscapeHtml(mode.title) +
                "</caption><tr><th>順位</th><th>名前</th><th>スコア</th><th>日時 (UTC)</th>"
                "<th>リプレイ</th></tr>\n";
        for (const RankingEntry& entry : mode.entries) {
            page += "<tr><td class=\"n\">" + std::to_string(entry.rank) + "</td><td>" +
                    EscapeHtml(entry.name) + "</td><td class=\"n\">" + std::to_string(entry.score) +
                    "</td><td>" + FormatUtc(entry.playedMs, "%Y-%m-%d %H:%M") +
                    "</td><td><a href=\"/?watch=" + std::to_string(entry.run) +
                    "\">見る</a> <a href=\"/api/v1/replays/" + std::to_string(entry.run) +
                    "\" download>↓</a></td></tr>\n";
        }
        if (mode.entries.empty())
            page += "<tr><td colspan=\"5\">まだだれもいません</td></tr>\n";
        page += "</table>\n";
    }
    page += "</body></html>\n";
    return page;
}
