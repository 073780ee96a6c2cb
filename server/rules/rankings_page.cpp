/*
 * Builds the server's HTML for people as plain strings and holds two fixed texts, a script and the
 * robots rules. RankingsPage and NotFoundPage both start from PageStart, which leaves the main
 * element open, and append until they close it themselves. Times go out in UTC through FormatUtc,
 * inside time elements whose datetime attribute the script reads to rewrite the visible text in
 * the browser. Without the script the page still reads correctly, in UTC. Nothing is kept between
 * calls.
 */
#include "server/rules/rankings_page.h"

#include <ctime>

#include "server/rules/daily.h"

// Whole seconds only: the division drops the milliseconds, so 1999 ms formats as second 1. The
// result must fit in 64 bytes with its terminator, since strftime leaves the buffer unspecified
// when it does not; the longest format used here gives 20 characters. gmtime_r fills a local
// struct, where gmtime would share one between threads.
std::string FormatUtc(int64_t ms, const char* format) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

namespace {

// What every page of the server's begins with: its language, its title, the
// common look (links and buttons large enough for a finger).
std::string PageStart(const char* title) {
    // The title goes in as it stands, without escaping, so it must be a fixed text such as the
    // callers here pass, not a player's or a request's.
    return std::string(
               "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>") +
           title +
           "</title><style>"
           "body{font-family:sans-serif;margin:1em;color:#222}table{border-collapse:collapse;"
           "margin:0 2em 2em 0;display:inline-table;vertical-align:top}td,th{padding:.2em .6em;"
           "border-bottom:1px solid #ccc}td.n{text-align:right}caption{font-weight:bold;"
           "text-align:left}a.go{display:inline-block;min-width:44px;min-height:44px;"
           "line-height:44px;text-align:center}</style></head><body><main>";
}

}  // namespace

// Times are written in UTC and marked up as such; the page's script
// (kLocalTimesScript) shows them in the reader's own zone.
std::string RankingsPage(const std::string& period, const std::vector<ModeRanking>& modes,
                         const std::string& day, const std::string& today) {
    // Each pair is the query's value and its label. The period that matches is drawn bold instead
    // of as a link; a value that matches none leaves all four as links.
    const char* const kPeriods[][2] = {
        {"daily", "デイリー"}, {"day", "今日"}, {"week", "今週"}, {"all", "すべて"}};
    std::string page = PageStart("ミルタフ 世界ランキング") + "<h1>ミルタフ 世界ランキング</h1><p>";
    for (const auto& choice : kPeriods) {
        if (period == choice[0])
            page += std::string("<b>") + choice[1] + "</b> ";
        else
            page += std::string("<a class=\"go\" href=\"?period=") + choice[0] + "\">" + choice[1] +
                    "</a> ";
    }
    // The script replaces only the word inside the zone span. The sentences on when a day and a
    // week begin name UTC themselves, so they stay true after the times are turned local.
    page +=
        "(日時は <span class=\"zone\">UTC</span>。今日は UTC の 0 時 (日本時間 9 時) から、"
        "今週は月曜の UTC 0 時から。デイリーは日本時間の一日)</p>\n";
    if (period == "daily") {
        // The day shown, between the days beside it (none after today).
        std::string before = DayBeside(day, -1), after = DayBeside(day, 1);
        page += "<p><a class=\"go\" href=\"?period=daily&amp;date=" + before + "\">← " + before +
                "</a> <b>" + EscapeHtml(day) + " のデイリー</b>";
        // Comparing the strings orders the dates because YYYY-MM-DD has fixed width and runs from
        // year to day: "2024-09-30" sorts before "2024-10-01". With `today` left empty the test
        // fails and no later day is linked.
        if (day < today)
            page += " <a class=\"go\" href=\"?period=daily&amp;date=" + after + "\">" + after +
                    " →</a>";
        page += "</p>\n";
    }
    for (const ModeRanking& mode : modes) {
        page += "<table><caption>" + EscapeHtml(mode.title) +
                "</caption><tr><th>順位</th><th>名前</th><th>スコア</th><th>日時</th>"
                "<th>リプレイ</th></tr>\n";
        for (const RankingEntry& entry : mode.entries) {
            std::string run = std::to_string(entry.run);
            // The name is text and must be escaped; the rank, score and run number come from
            // to_string and hold only digits or a sign. The time is written twice: the attribute
            // in the ISO form with T and Z, which the browser parses as UTC, and the visible text
            // to the minute.
            page += "<tr><td class=\"n\">" + std::to_string(entry.rank) + "</td><td>" +
                    EscapeHtml(entry.name) + "</td><td class=\"n\">" + std::to_string(entry.score) +
                    "</td><td><time datetime=\"" + FormatUtc(entry.playedMs, "%Y-%m-%dT%H:%M:%SZ") +
                    "\">" + FormatUtc(entry.playedMs, "%Y-%m-%d %H:%M") +
                    "</time></td><td><a class=\"go\" href=\"/?watch=" + run +
                    "\">見る</a> <a class=\"go\" href=\"/api/v1/replays/" + run +
                    "\" download aria-label=\"リプレイのファイル (" + run + ")\">↓</a></td></tr>\n";
        }
        // The cell spans the five headings above, so a column added or removed must change this
        // number too.
        if (mode.entries.empty())
            page += "<tr><td colspan=\"5\">まだだれもいません</td></tr>\n";
        page += "</table>\n";
    }
    // Placed after the tables because the script runs as soon as it is loaded and looks up the
    // time elements once.
    page += "</main><script src=\"/local-times.js\"></script></body></html>\n";
    return page;
}

// A datetime that does not parse gives NaN, and its element then keeps the UTC text the server
// wrote. The selectors depend on the datetime attribute and the zone class that RankingsPage
// writes.
const char* const kLocalTimesScript =
    "// Each time of the page in the reader's own zone.\n"
    "for (const time of document.querySelectorAll('time[datetime]')) {\n"
    "  const at = new Date(time.dateTime);\n"
    "  if (!Number.isNaN(at.getTime()))\n"
    "    time.textContent = at.toLocaleString('ja-JP', { year: 'numeric', month: '2-digit',\n"
    "      day: '2-digit', hour: '2-digit', minute: '2-digit' });\n"
    "}\n"
    "for (const zone of document.querySelectorAll('.zone'))\n"
    "  zone.textContent = 'あなたの地域の時刻 (' +\n"
    "    Intl.DateTimeFormat().resolvedOptions().timeZone + ')';\n";

std::string NotFoundPage() {
    return PageStart("ページが見つかりません - ミルタフ") +
           "<h1>ページが見つかりません</h1><p>このアドレスには何もありません。"
           "アドレスが正しいか確かめてください。</p><p><a class=\"go\" "
           "href=\"/\">ミルタフで遊ぶ</a> "
           "<a class=\"go\" href=\"/rankings\">世界ランキングを見る</a></p></main></body></html>\n";
}

const char* const kRobotsText =
    "# The game and its rankings are for everyone; the interface and the\n"
    "# moderators' page are not pages to index.\n"
    "User-agent: *\n"
    "Disallow: /api/\n"
    "Disallow: /moderation\n";
