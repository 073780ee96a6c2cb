// The finish banner, the score's entry and save, and the results screen.
#include <sys/stat.h>

#include "tests/support/game_fixture.h"

namespace {

// Plays scripted normal-mode games through to the results screen and checks what was drawn, which
// sounds started and what reached the disk. A mouse timeline and a closing frame go through
// NormalGame into RunGame; FindText, FindImage and EntryLines then read the recorded frames, while
// ReadTable, ReadFile and InodeOf look at the files. A table planted with WriteTable has to be in
// place before RunGame. Frame numbers count from the start of the run, not of the screen.
const char* const kSelect = "音源/ミルタフ/選択音.ogg";

// Tells whether a file was replaced, not what it holds: a save that renames a new file into place
// gives the name another inode even when the bytes are the same. Take it before and after the run
// and compare.
ino_t InodeOf(const std::string& name) {
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_ino;
}

class ResultsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        WriteEmptyScoreFiles();
    }

    // The entry lines of the results screen on `frame`: (y, colour) by text.
    std::vector<const DrawCall*> EntryLines(int frame) {
        // The pointers lead into the recording, so they are good only until the next run replaces
        // it. Draw order is kept, and the tests rely on it being top to bottom.
        std::vector<const DrawCall*> lines;
        for (const DrawCall& call : Recorded().frames.at(static_cast<size_t>(frame)).draws) {
            // Entry lines are told from other text by their x alone; if the column moved away from
            // 180, the list would come back empty.
            if (call.kind == DrawCall::Text && call.x == 180)
                lines.push_back(&call);
        }
        return lines;
    }
};

TEST_F(ResultsTest, BannerShowsFor99FramesThenTheScoreEntersAndIsSavedOnce) {
    ino_t hardInode = InodeOf("h.dat");
    ino_t kusomuzuInode = InodeOf("k.dat");
    EXPECT_EQ(RunGame(NormalGame(NormalGameClicks(2, 0), kFirstResultsFrame + 2)), 0);
    for (int f = kFirstFinishFrame; f <= kLastFinishFrame; ++f) {
        const DrawCall* banner = FindText(f, "終了");
        ASSERT_NE(banner, nullptr) << f;
        EXPECT_EQ(banner->x, 100);
        EXPECT_EQ(banner->y, 100);
        EXPECT_EQ(banner->colour, 0x00c800u);
    }
    EXPECT_TRUE(FrameIsBlank(kLastFinishFrame + 1));
    EXPECT_EQ(FirstFrameWithText("終了", kLastFinishFrame + 1), -1);
    ScoreTable saved = ReadTable("n.dat");
    EXPECT_EQ(saved.score[0], 2);
    EXPECT_EQ(saved.year[0], 2026);
    EXPECT_EQ(saved.month[0], 12);
    EXPECT_EQ(saved.day[0], 15);
    EXPECT_EQ(saved.year[1], 0);
    EXPECT_EQ(InodeOf("h.dat"), hardInode) << "only the mode's file is written";
    EXPECT_EQ(InodeOf("k.dat"), kusomuzuInode);
    EXPECT_EQ(DirectoryListing(),
              (std::vector<std::string>{"h.dat", "history.csv", "k.dat", "n.dat", "replays"}));
    std::vector<const DrawCall*> lines = EntryLines(kFirstResultsFrame);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->text, "2ポイント（2026年12月15日）");
}

TEST_F(ResultsTest, ClosingDuringTheBannerLeavesTheFilesUntouched) {
    ino_t inode = InodeOf("n.dat");
    // The save falls on kLastFinishFrame, so closing one frame earlier is the latest end that must
    // leave the file alone.
    EXPECT_EQ(RunGame(NormalGame(NormalGameClicks(2, 0), kLastFinishFrame - 1)), 0);
    EXPECT_EQ(InodeOf("n.dat"), inode);
    // Three entries with a score, year, month and day of 4 bytes each make 3 * 4 * 4 = 48.
    EXPECT_EQ(ReadFile("n.dat"), std::vector<unsigned char>(48, 0));
}

TEST_F(ResultsTest, ZeroScoreRewritesTheEmptyTable) {
    ino_t inode = InodeOf("n.dat");
    EXPECT_EQ(RunGame(NormalGame(NormalGameClicks(0, 0), kFirstResultsFrame)), 0);
    // The inode changes although the bytes stay zero: the table is written even when the score
    // earns no place.
    EXPECT_NE(InodeOf("n.dat"), inode);
    EXPECT_EQ(ReadFile("n.dat"), std::vector<unsigned char>(48, 0));
    EXPECT_NE(FindText(kFirstResultsFrame, " 今回の得点:0ポイント"), nullptr);
    EXPECT_TRUE(EntryLines(kFirstResultsFrame).empty());
}

// One game against a planted table of 3, 2 and 1. The score is hits less misses; rank counts from
// 1, with 0 for no place.
struct RankCase {
    const char* name;
    int hits, misses;
    int rank;
    std::vector<std::string> lines;  // entry lines, top first
};

class ResultsRankTest : public ResultsTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(ResultsRankTest, ShowsTheNewEntryInRedAndCongratulates) {
    const RankCase& c = GetParam();
    ScoreTable table{};
    const int scores[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k) {
        table.score[k] = scores[k];
        table.year[k] = 2025;
        table.month[k] = k + 1;
        table.day[k] = 10 + k;
    }
    WriteTable("n.dat", table);
    EXPECT_EQ(RunGame(NormalGame(NormalGameClicks(c.hits, c.misses), kFirstResultsFrame)), 0);
    int score = c.hits - c.misses;
    EXPECT_NE(FindText(kFirstResultsFrame, " 今回の得点:" + std::to_string(score) + "ポイント"),
              nullptr)
        << c.name;
    std::vector<const DrawCall*> lines = EntryLines(kFirstResultsFrame);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k]->text, c.lines[k]) << c.name;
        EXPECT_EQ(lines[k]->y, 145 + 110 * static_cast<int>(k));
        unsigned int expected = static_cast<int>(k) + 1 == c.rank ? 0xc80000u : 0u;
        EXPECT_EQ(lines[k]->colour, expected) << c.name << " line " << k;
    }
    const DrawCall* congratulation =
        FindText(kFirstResultsFrame, "おめでとう！" + std::to_string(c.rank) + "位に入賞だ！");
    if (c.rank == 0) {
        EXPECT_EQ(FirstFrameWithText("おめでとう！1位に入賞だ！"), -1);
    } else {
        ASSERT_NE(congratulation, nullptr) << c.name;
        EXPECT_EQ(congratulation->x, 20);
        EXPECT_EQ(congratulation->y, 440);
    }
    const DrawCall* heading = FindText(kFirstResultsFrame, "ノーマルモードランキング");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->colour, 0x960000u);
}

// A tie goes below the older entry: a 3 against 3, 2, 1 comes second, moves the 2 to third and
// drops the 1. For the same reason a 1 gets no place, as it would come fourth. In the negative
// case 3 hits and 5 misses make -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsRankTest,
    ::testing::Values(RankCase{"first",
                               4,
                               0,
                               1,
                               {"4ポイント（2026年12月15日）", "3ポイント（2025年1月10日）",
                                "2ポイント（2025年2月11日）"}},
                      RankCase{"equal to the top is second",
                               3,
                               0,
                               2,
                               {"3ポイント（2025年1月10日）", "3ポイント（2026年12月15日）",
                                "2ポイント（2025年2月11日）"}},
                      RankCase{"third",
                               2,
                               0,
                               3,
                               {"3ポイント（2025年1月10日）", "2ポイント（2025年2月11日）",
                                "2ポイント（2026年12月15日）"}},
                      RankCase{"none",
                               1,
                               0,
                               0,
                               {"3ポイント（2025年1月10日）", "2ポイント（2025年2月11日）",
                                "1ポイント（2025年3月12日）"}},
                      RankCase{"negative",
                               3,
                               5,
                               0,
                               {"3ポイント（2025年1月10日）", "2ポイント（2025年2月11日）",
                                "1ポイント（2025年3月12日）"}}),
    CaseName());

struct ButtonCase {
    int x, y;
    bool toTitleHovered, retryHovered;
};

class ResultsButtonTest : public ResultsTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ResultsButtonTest, BoxesIncludeTheirEdges) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    mouse.At(kFirstResultsFrame, 0, GetParam().x, GetParam().y);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstResultsFrame)), 0);
    const DrawCall* toTitle = FindImage(kFirstResultsFrame, "画像/ミルタフ/タイトルへ.jpg");
    const DrawCall* retry = FindImage(kFirstResultsFrame, "画像/ミルタフ/リトライ.jpg");
    ASSERT_NE(toTitle, nullptr);
    ASSERT_NE(retry, nullptr);
    // A hovered button is drawn with 100 in its second tint channel. Comparing truth values checks
    // the unlit state as well as the lit one.
    EXPECT_EQ(toTitle->tint[1] == 100, GetParam().toTitleHovered);
    EXPECT_EQ(retry->tint[1] == 100, GetParam().retryHovered);
    for (const DrawCall& call : Recorded().frames[kFirstResultsFrame].draws) {
        if (call.kind == DrawCall::Image && call.image != toTitle->image &&
            call.image != retry->image) {
            EXPECT_EQ(call.tint[1], 255) << "rank pictures are never tinted";
        }
    }
}

// The upper box runs from (450, 310) to (600, 360) and the lower from (450, 410) to (600, 460),
// corners included. One pixel further, at x 601 or y 361 and 461, the pointer is outside.
INSTANTIATE_TEST_SUITE_P(
    Edges, ResultsButtonTest,
    ::testing::Values(ButtonCase{600, 360, true, false}, ButtonCase{601, 360, false, false},
                      ButtonCase{600, 361, false, false}, ButtonCase{450, 310, true, false},
                      ButtonCase{450, 410, false, true}, ButtonCase{600, 460, false, true},
                      ButtonCase{600, 461, false, false}));

TEST_F(ResultsTest, ButtonHeldFromPlayDoesNotChoose) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    // The press begins on the last play frame, at a point inside the retry box, and is still down
    // when the results appear. Only a new press may choose, so the one select sound is the mode
    // choice's.
    mouse.At(kLastPlayFrame, 1, 500, 430);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstResultsFrame + 5)), 0);
    EXPECT_EQ(CountSoundStarts(kSelect), 1);
    EXPECT_NE(FindText(kFirstResultsFrame + 5, " 今回の得点:0ポイント"), nullptr);
}

TEST_F(ResultsTest, RetryRunsTheCountdownAfterFiveWhiteFramesWithTheSameTiles) {
    MouseTimeline mouse = NormalGameClicks(2, 0);
    int retryFrame = kFirstResultsFrame + 3;
    mouse.Click(retryFrame, 500, 430);
    int countdown = retryFrame + 6;
    int secondPlay = countdown + 86 + 3;
    mouse.Click(secondPlay + 5, RowTileX(0), kRowTileY);
    // The banner starts 1802 frames after play does and lasts 99; the frame after it is blank, so
    // the results come at secondPlay + 1902.
    int secondResults = secondPlay + 1800 + 2 + 99 + 1;
    EXPECT_EQ(RunGame(NormalGame(mouse, secondResults)), 0);
    EXPECT_EQ(SoundsStartedOn(retryFrame), std::vector<std::string>{kSelect});
    for (int f = retryFrame + 1; f < countdown; ++f)
        EXPECT_TRUE(FrameIsBlank(f)) << f;
    EXPECT_NE(FindText(countdown, "3"), nullptr);
    EXPECT_EQ(Recorded().imageLoads.size(), 15u) << "nothing loaded again";
    EXPECT_NE(FindImage(secondPlay, "画像/ミルタフ/b1.jpg"), nullptr);
    EXPECT_NE(FindText(secondResults, " 今回の得点:1ポイント"), nullptr);
    std::vector<const DrawCall*> lines = EntryLines(secondResults);
    ASSERT_EQ(lines.size(), 2u);
    // The first game's 2 stays on top in black and the second game's 1, from its single tile hit,
    // is red below it: the table carries over between games of one run.
    EXPECT_EQ(lines[0]->colour, 0u);
    EXPECT_EQ(lines[1]->colour, 0xc80000u);
    EXPECT_NE(FindText(secondResults, "おめでとう！2位に入賞だ！"), nullptr);
}

TEST_F(ResultsTest, BackToTitleRestoresTheButtonsAfterThreeWhiteFrames) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    int clickFrame = kFirstResultsFrame + 3;
    mouse.Click(clickFrame, 500, 330);
    EXPECT_EQ(RunGame(NormalGame(mouse, clickFrame + 5)), 0);
    for (int f = clickFrame + 1; f <= clickFrame + 3; ++f)
        EXPECT_TRUE(FrameIsBlank(f)) << f;
    int title = clickFrame + 4;
    ASSERT_NE(FindText(title, "ミルタフ"), nullptr);
    const DrawCall* kusomuzu = FindImage(title, "画像/ミルタフ/くそむず.jpg");
    ASSERT_NE(kusomuzu, nullptr);
    EXPECT_EQ(kusomuzu->x, 450);
    EXPECT_EQ(kusomuzu->y, 410);
    // The pointer was last sent to (500, 330), above this button's top edge at 410, so the picture
    // must be drawn without the hover tint.
    EXPECT_EQ(kusomuzu->tint[1], 255);
}

TEST_F(ResultsTest, FailedSaveEndsWithOneAndKeepsTheOldFile) {
    std::vector<unsigned char> old(48, 0);
    // A directory in the temporary file's place cannot be opened for writing, not even by root, so
    // the save fails whoever runs the test. Removing write permission would not stop root.
    ASSERT_EQ(mkdir("n.dat.tmp", 0755), 0);
    ::testing::internal::CaptureStderr();
    int code = RunGame(NormalGame(NormalGameClicks(2, 0), kFirstResultsFrame + 5));
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kScoreFileExitCode);
    EXPECT_EQ(ReadFile("n.dat"), old);
    EXPECT_NE(message.find("n.dat"), std::string::npos) << message;
    // The frame of the save is never presented: no results screen.
    EXPECT_EQ(Recorded().frames.size(), static_cast<size_t>(kLastFinishFrame));
    EXPECT_EQ(Recorded().endPlatformCalls, 0);
}

TEST_F(ResultsTest, HostileTableValuesPrintWhole) {
    ScoreTable table{};
    table.score[0] = INT32_MAX;
    table.year[0] = INT32_MIN;
    table.month[0] = -1;
    table.day[0] = INT32_MAX;
    table.score[1] = 5;
    WriteTable("n.dat", table);
    EXPECT_EQ(RunGame(NormalGame(NormalGameClicks(0, 0), kFirstResultsFrame)), 0);
    std::vector<const DrawCall*> lines = EntryLines(kFirstResultsFrame);
    // The third slot is all zero and gets no line, while the second is shown for its score of 5
    // although its date is zero.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->text, "2147483647ポイント（-2147483648年-1月2147483647日）");
    EXPECT_EQ(lines[1]->text, "5ポイント（0年0月0日）");
}

}  // namespace
