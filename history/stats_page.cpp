/*
 * Builds the progress page as one string of HTML with its styles and SVG charts inside it, so it
 * needs no script or other file. For each mode, FormatStatsPage turns the scores into numbered
 * points and passes them to Chart, then does the same with the fastest sets if there are any.
 * Chart has Summarise thin the points, scales them to the drawing area and writes the axes, the
 * line and the dots. Chart needs at least one point, which its caller checks before each call.
 */
#include "history/stats_page.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/logic/decimal_text.h"

namespace {

constexpr int kWidth = 640, kHeight = 200;  // a chart's drawing area
// The margins leave a plotting area of 580 by 160: x from 48 to 628, y from 12 to 172.
constexpr int kLeft = 48, kBottom = 28, kTop = 12, kRight = 12;
// Beyond this many games a chart shows means of runs of games, so the page
// stays small and quick to open however long the history.
constexpr size_t kMostPoints = 300;

using Point = GamePoint;

// At most kMostPoints points: runs of consecutive games by their mean (at
// the run's last game), each told in its dot's title.
struct Shown {
    Point point;
    std::string label;
};
std::vector<Shown> Summarise(const std::vector<Point>& points, const char* unit) {
    std::vector<Shown> shown;
    // Rounded up, so the limit holds: 300 points give runs of 1, while 301 give runs of 2 and 151
    // dots. No points give 0, but then the loop below does not run.
    size_t per = (points.size() + kMostPoints - 1) / kMostPoints;
    for (size_t from = 0; from < points.size(); from += per) {
        size_t to = std::min(points.size(), from + per);
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += points[i].value;
        double mean = sum / static_cast<double>(to - from);
        // The cast cuts towards zero, so half is added away from zero first: 12.5 becomes 13 and
        // -12.5 becomes -13. The label keeps the mean to one decimal.
        Point last{points[to - 1].game, static_cast<int>(mean + (mean < 0 ? -0.5 : 0.5))};
        std::string label =
            to - from == 1
                ? std::to_string(last.game) + "回目: " + std::to_string(last.value) + " " + unit
                : std::to_string(points[from].game) + "–" + std::to_string(last.game) +
                      "回目: 平均 " + OneDecimal(mean) + " " + unit;
        shown.push_back(Shown{last, label});
    }
    return shown;
}

// A line with a dot per game (or per run of games), value axis from the
// lowest to the highest.
std::string Chart(const std::vector<Point>& all, const char* title, const char* unit,
                  const char* colour) {
    std::vector<Shown> shown = Summarise(all, unit);
    std::vector<Point> points;
    for (const Shown& s : shown)
        points.push_back(s.point);
    // The last point's game number, not the count of points: fastest sets skip the games in which
    // no set was finished.
    int games = points.back().game;
    auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                           [](Point a, Point b) { return a.value < b.value; });
    // The axis takes in 0 unless all values are negative, and top stays at least 1 above bottom,
    // so y() never divides by zero. If every value is 0, it runs from 0 to 1.
    int bottom = std::min(0, low->value), top = std::max(high->value, bottom + 1);
    // Game 1 falls at 48 and the last game at 628. A lone first game goes to the middle, 338, as
    // games - 1 would be a zero divisor.
    auto x = [&](int game) {
        return kLeft + (games == 1 ? (kWidth - kLeft - kRight) / 2.0
                                   : (game - 1) * double(kWidth - kLeft - kRight) / (games - 1));
    };
    // SVG's y grows downwards, so the top value maps to 12 and the bottom one to 172.
    auto y = [&](int value) {
        return kTop + (top - value) * double(kHeight - kTop - kBottom) / (top - bottom);
    };
    std::string caption = std::string(title) + " (" + unit + ")";
    // Fewer dots than games means runs were merged. The run length repeats the formula in
    // Summarise, and the two must change together; the last run can be shorter than the caption
    // says.
    if (shown.size() < all.size())
        caption +=
            "、1点は" + std::to_string((all.size() + kMostPoints - 1) / kMostPoints) + "回の平均";
    std::string svg = "<figure><figcaption>" + caption + "</figcaption><svg viewBox=\"0 0 " +
                      std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      "\" role=\"img\" aria-label=\"" + title + "\">";
    // Axes, with the top and bottom values and the number of games.
    svg += "<path class=\"axis\" d=\"M" + OneDecimal(kLeft) + " " + OneDecimal(kTop) + "V" +
           OneDecimal(kHeight - kBottom) + "H" + OneDecimal(kWidth - kRight) + "\"/>";
    svg += "<text x=\"" + OneDecimal(kLeft - 6) + "\" y=\"" + OneDecimal(y(top) + 4) +
           "\" class=\"end\">" + std::to_string(top) + "</text>";
    svg += "<text x=\"" + OneDecimal(kLeft - 6) + "\" y=\"" + OneDecimal(y(bottom) + 4) +
           "\" class=\"end\">" + std::to_string(bottom) + "</text>";
    svg += "<text x=\"" + OneDecimal(kWidth - kRight) + "\" y=\"" + OneDecimal(kHeight - 8) +
           "\" class=\"end\">" + std::to_string(games) + "回" + "</text>";
    std::string line;
    std::string dots;
    for (const Shown& s : shown) {
        const Point& p = s.point;
        // The path starts with a move to the first point, and each later point adds a straight
        // line.
        line += (line.empty() ? "M" : "L") + OneDecimal(x(p.game)) + " " + OneDecimal(y(p.value));
        dots += "<circle cx=\"" + OneDecimal(x(p.game)) + "\" cy=\"" + OneDecimal(y(p.value)) +
                "\" r=\"3\"><title>" + s.label + "</title></circle>";
    }
    // The group's colour reaches both line and dots; the .line style turns the fill off again, or
    // the path would be drawn as a filled shape. The dots follow the line so that they lie on top
    // of it.
    svg += "<g style=\"stroke:" + std::string(colour) + ";fill:" + colour +
           "\"><path class=\"line\" d=\"" + line + "\"/>" + dots + "</g></svg></figure>\n";
    return svg;
}

const char* ModeColour(int mode) {
    switch (mode) {
        case kNormalMode:
            return "#2a6fe0";
        case kHardMode:
            return "#e0701a";
        default:
            return "#c8283c";
    }
}

}  // namespace

std::string FormatStatsPage(const Progress& progress, const std::string& moreSections) {
    // The classes axis, line, end and none styled here are the ones written by Chart and the loop
    // below; renaming one means changing both places.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>ミルタフ: 成績</title>\n<style>\n"
        "body{font-family:sans-serif;margin:2em auto;padding:0 1.2em;max-width:720px;color:#222;"
        "background:#fff}\n"
        "h2{margin-top:1.6em;border-bottom:2px solid #ddd}\n"
        "figure{margin:1em 0}figcaption{font-size:.9em;color:#555}\n"
        "svg{width:100%;height:auto;font-size:11px}\n"
        ".axis{stroke:#999;fill:none}.line{fill:none;stroke-width:2}\n"
        "text{fill:#555}.end{text-anchor:end}p.none{color:#777}\n"
        "</style>\n</head>\n<body>\n<h1>ミルタフ</h1>\n<p>これまでのゲーム: " +
        std::to_string(progress.games) + "回</p>\n";
    for (int i = 0; i < kModeCount; ++i) {
        const ModeInfo& info = kModes[i];
        const int mode = info.mode;
        const ModeProgress& played = progress.modes[i];
        std::vector<Point> scores;
        for (size_t game = 0; game < played.scores.size(); ++game)
            scores.push_back(Point{static_cast<int>(game + 1), played.scores[game]});
        const std::vector<Point>& sets = played.fastestSets;
        page += "<section id=\"" + std::string(info.name) + "\">\n<h2>" + info.title + "</h2>\n";
        if (scores.empty()) {
            page += "<p class=\"none\">まだゲームがありません。</p>\n</section>\n";
            continue;
        }
        page += Chart(scores, "得点（ゲームごと）", "ポイント", ModeColour(mode));
        // A mode can have scores and still no finished set, and Chart cannot take an empty list.
        if (!sets.empty())
            page += Chart(sets, "5枚を取る最速のセット（ゲームごと、低いほど速い）", "ms",
                          ModeColour(mode));
        page += "</section>\n";
    }
    // `moreSections` goes in as it stands, so it must already be HTML with any foreign text
    // escaped.
    return page + moreSections + "</body>\n</html>\n";
}

std::string FormatStatsPage(const std::vector<HistoryEntry>& history) {
    return FormatStatsPage(ProgressOf(history));
}
