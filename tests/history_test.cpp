// Every game kept: the history line appended when a score is saved, a line
// torn by a crash, a history that cannot be written, and --stats.
#include "history/history.h"

#include <sys/stat.h>

#include <fstream>

#include "history/stats.h"
#include "history/stats_page.h"
#include "tests/support/game_fixture.h"

namespace {

// Reads the bytes as they stand, so line ends and a missing final newline count in the
// comparisons. A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class HistoryTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Each test starts from empty score tables, so a new score can be looked for at a fixed
        // rank, as score[0] of n.dat is below.
        WriteEmptyScoreFiles();
    }

    // Two sets of five, a hit every second frame (the second set from its
    // fourth frame, after the two white frames of its layout), then a miss.
    static MouseTimeline TwoSetsAndAMiss() {
        MouseTimeline mouse;
        mouse.Click(kModeClickFrame, kNormalButtonX, kNormalButtonY);
        for (int hit = 0; hit < 5; ++hit)
            mouse.Click(kFirstPlayFrame + 5 + 2 * hit, RowTileX(hit), kRowTileY);
        // The frame of the fifth hit: 5 + 2 * 4 = 13 after the first play frame. The second set's
        // clicks are counted from it, so a change to the loop above must change this number too.
        int fifth = kFirstPlayFrame + 13;
        for (int hit = 0; hit < 5; ++hit)
            mouse.Click(fifth + 4 + 2 * hit, RowTileX(hit), kRowTileY);
        // The tenth hit fell at fifth + 12. With the same three-frame gap as before, the third set
        // is shown at fifth + 15, so this click meets a fresh set with no hit in it.
        mouse.Click(fifth + 16, RowTileX(3), kRowTileY);  // tile 4 when 1 is next
        return mouse;
    }
};

TEST_F(HistoryTest, EachSavedGameAppendsOneLineWithItsTimes) {
    // The score is hits less misses, 10 - 1 = 9. Of the two sets the faster is kept: 9 frames at
    // 60 a second are 150 ms, against about 217 ms for 13.
    ASSERT_EQ(RunGame(NormalGame(TwoSetsAndAMiss(), kFirstResultsFrame + 2)), 0);
    // The first set was shown 13 frames before its fifth hit, the second 9
    // (shown from the fifth hit's frame + 3, the tenth hit at + 12): 150 ms.
    // 20 frames from the first hit to the tenth, 9 intervals: 37 ms.
    // Each line names the game's replay, kept as a player's is.
    const std::string first =
        "2026-12-15T20:30:00,normal,9,10,1,150,37,20261215-203000-normal-9.replay\n";
    EXPECT_EQ(ReadText("history.csv"), std::string(kHistoryHeader) + first);

    // A second game in the same directory must leave the first line untouched. Both carry the same
    // date and time, so only the score in the replay's name tells the two files apart.
    ASSERT_EQ(RunGame(NormalGame(NormalGameClicks(1, 0), kFirstResultsFrame + 2)), 0);
    EXPECT_EQ(ReadText("history.csv"),
              std::string(kHistoryHeader) + first +
                  "2026-12-15T20:30:00,normal,1,1,0,,,20261215-203000-normal-1.replay\n")
        << "one hit: no set, no interval";
    EXPECT_EQ(ReadTable("n.dat").score[0], 9) << "the score files as ever";
    EXPECT_EQ(ReadTable("n.dat").score[1], 1);
}

TEST_F(HistoryTest, ALineTornByACrashIsSkippedAndTheNextStartsAfreshLine) {
    const std::string kept = "2026-12-14T09:00:00,hard,7,8,1,2100,400,\n";
    // A full line has eight fields. The last, the replay's name, may be empty, and the line still
    // counts.
    const std::string torn = "2026-12-14T09:01:00,hard,1";
    std::ofstream("history.csv", std::ios::binary) << kHistoryHeader << kept << torn;
    ASSERT_EQ(RunGame(NormalGame(NormalGameClicks(2, 0), kFirstResultsFrame + 2)), 0);
    std::string text = ReadText("history.csv");
    const std::string added =
        "2026-12-15T20:30:00,normal,2,2,0,,33,20261215-203000-normal-2.replay\n";
    // The torn text stays in the file and is only closed with a newline. Without that the new game
    // would be glued to it and both would be lost as one garbled line.
    EXPECT_EQ(text, std::string(kHistoryHeader) + kept + torn + "\n" + added);
    std::vector<HistoryEntry> entries = ParseHistory(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mode, kHardMode);
    EXPECT_EQ(entries[0].fastestSetMs, 2100);
    EXPECT_EQ(entries[1].score, 2);
    // An empty time field is read as -1, which keeps "no set finished" apart from a time of 0 ms.
    EXPECT_EQ(entries[1].fastestSetMs, -1);
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenIsToldAndTheGameGoesOn) {
    ASSERT_EQ(mkdir("history.csv", 0755), 0);  // opening it for writing fails
    ::testing::internal::CaptureStderr();
    int exitCode = RunGame(NormalGame(NormalGameClicks(3, 0), kFirstResultsFrame + 30));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 0);
    // The whole of stderr is compared, so a second message or a repeated one would fail here as
    // well.
    EXPECT_EQ(said,
              "ミルタフ: the game was not added to the history: history.csv: Is a directory\n");
    EXPECT_EQ(ReadTable("n.dat").score[0], 3) << "the score saved all the same";
    EXPECT_NE(FirstFrameWithText("3ポイント（2026年12月15日）", kFirstResultsFrame), -1)
        << "and the results shown";
}

struct GarbledLine {
    const char* name;
    const char* line;
};

// Each bad line stands between the header and a good line. One entry scoring -2 therefore shows
// that the header and the bad line were passed over and that reading went on after them.
TEST(HistoryFile, GarbledLinesAreSkipped) {
    const GarbledLine kLines[] = {
        {"too few fields", "2026-12-14T09:00:00,hard,7,8,1,2100,400\n"},
        {"too many fields", "2026-12-14T09:00:00,hard,7,8,1,2100,400,,\n"},
        {"bad date", "2026-12-14 09:00:00,hard,7,8,1,2100,400,\n"},
        {"unknown mode", "2026-12-14T09:00:00,easy,7,8,1,2100,400,\n"},
        {"score not a number", "2026-12-14T09:00:00,hard,7x,8,1,2100,400,\n"},
        {"empty score", "2026-12-14T09:00:00,hard,,8,1,2100,400,\n"},
        {"negative hits", "2026-12-14T09:00:00,hard,7,-8,1,2100,400,\n"},
        {"huge number", "2026-12-14T09:00:00,hard,99999999999,8,1,2100,400,\n"},
        {"binary", "\x01\x02\xff,,,,,,,\n"},
    };
    // A score may be below zero (3 hits less 5 misses), though a negative count of hits is
    // refused. No bad line carries -2, so the score tells which line survived.
    const std::string good = "2026-12-14T09:00:00,kusomuzu,-2,3,5,,120,\n";
    for (const GarbledLine& garbled : kLines) {
        std::vector<HistoryEntry> entries =
            ParseHistory(std::string(kHistoryHeader) + garbled.line + good);
        ASSERT_EQ(entries.size(), 1u) << garbled.name;
        EXPECT_EQ(entries[0].score, -2) << garbled.name;
    }
    // This text has no header: a file that begins straight with a game is read too.
    EXPECT_EQ(ParseHistory("2026-12-14T09:00:00,hard,7,8,1,2100,400,\r\n").size(), 1u)
        << "a line ended by CR LF (edited on Windows)";
    EXPECT_TRUE(ParseHistory("").empty());
}

// All entries share one date, so their order in the vector is what makes a game earlier or later.
// The score is taken as given, not worked out from hits and misses.
HistoryEntry Game(int mode, int score, int hits, int misses, int fastestSetMs = -1) {
    HistoryEntry entry;
    entry.year = 2026;
    entry.month = 12;
    entry.day = 1;
    entry.mode = mode;
    entry.score = score;
    entry.hits = hits;
    entry.misses = misses;
    entry.fastestSetMs = fastestSetMs;
    return entry;
}

TEST(Stats, AnEmptyHistory) {
    EXPECT_EQ(FormatStats(std::vector<HistoryEntry>{}),
              "ミルタフ: 0 games in the history\n"
              "normal   no games yet\n"
              "hard     no games yet\n"
              "kusomuzu no games yet\n");
}

TEST(Stats, AShortHistoryHasNoTrendYet) {
    std::vector<HistoryEntry> history = {Game(kHardMode, 5, 6, 1, 1500),
                                         Game(kHardMode, 9, 9, 0, 1200)};
    // Mean (5 + 9) / 2 = 7.0; accuracy 15 hits in 16 clicks, 93.75 shown as 93.8. The fastest set
    // is the smallest time, not the latest.
    EXPECT_EQ(FormatStats(history),
              "ミルタフ: 2 games in the history\n"
              "normal   no games yet\n"
              "hard     2 games, best 9, mean of the last 2 7.0, trend after 11 games, "
              "accuracy 93.8 %, fastest set 1200 ms\n"
              "         ▁█\n"
              "kusomuzu no games yet\n");
}

TEST(Stats, ALongHistoryShowsTheTrendAndTheLatestFortyScores) {
    std::vector<HistoryEntry> history;
    for (int i = 0; i < 45; ++i)  // scores 0 to 44: the last 10 average 39.5, the 10 before 29.5
        history.push_back(Game(kNormalMode, i, i + 1, 1));
    history.push_back(Game(kKusomuzuMode, 3, 3, 0));
    // Accuracy is taken over all 45 games, not the last ten: 1035 hits in 1080 clicks, 95.8 %. No
    // game has a set time, so the line ends there.
    std::string text = FormatStats(history);
    EXPECT_NE(text.find("normal   45 games, best 44, mean of the last 10 39.5, trend +10.0 ↑, "
                        "accuracy 95.8 %\n"),
              std::string::npos)
        << text;
    // 40 blocks, rising from the lowest to the highest of scores 5 to 44.
    std::string chart = text.substr(text.find("         ▁") + 9);
    chart = chart.substr(0, chart.find('\n'));
    EXPECT_EQ(chart.size(), 40u * 3) << "forty blocks of three bytes";
    EXPECT_EQ(chart.substr(0, 3), "▁");
    EXPECT_EQ(chart.substr(chart.size() - 3), "█");
    EXPECT_NE(text.find("kusomuzu 1 game, best 3, mean of the last 1 3.0"), std::string::npos);
}

// The search moves on by one character, so overlapping matches would each count: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count += 1;
    return count;
}

TEST(StatsPage, ChartsEachModesScoresAndFastestSets) {
    std::vector<HistoryEntry> history;
    for (int i = 0; i < 12; ++i)
        history.push_back(Game(kNormalMode, 10 + i, 11 + i, 1, 3000 - 50 * i));
    history.push_back(Game(kHardMode, -3, 1, 4));  // no set finished, below zero
    // The twelfth normal game has i = 11: score 10 + 11 = 21 and fastest set 3000 - 50 * 11 = 2450
    // ms.
    std::string page = FormatStatsPage(history);
    // Searching backwards from position 0 can match only there, so this checks how the page
    // starts.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(Occurrences(page, "<svg"), 3u) << "normal: scores and sets; hard: scores";
    EXPECT_EQ(Occurrences(page, "</svg>"), 3u);
    EXPECT_EQ(Occurrences(page, "<circle"), 12u + 12u + 1u) << "a dot per game and chart";
    EXPECT_NE(page.find("12回目: 21 ポイント"), std::string::npos);
    EXPECT_NE(page.find("12回目: 2450 ms"), std::string::npos);
    EXPECT_NE(page.find(">-3</text>"), std::string::npos) << "the axis reaches below zero";
    EXPECT_NE(page.find("まだゲームがありません。"), std::string::npos) << "kusomuzu";
    EXPECT_EQ(page.find("http"), std::string::npos) << "nothing fetched from outside";
    // With no games at all, each of the three modes gets the notice in place of its charts.
    EXPECT_EQ(Occurrences(FormatStatsPage(std::vector<HistoryEntry>{}), "まだゲームがありません。"),
              3u);
}

}  // namespace
