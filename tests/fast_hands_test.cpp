// A fast hand on the real program: clicks that follow a hold within one
// frame, clicks made on the move, and five tiles clicked within a few
// milliseconds. Each chain is repeated so that a frame boundary falls at
// different points of it.
#include <cstdio>
#include <string>

#include "tests/support/real_window_fixture.h"

namespace {

// An xdotool pause of `ms` milliseconds.
std::string SleepFor(int ms) {
    char words[32];
    std::snprintf(words, sizeof words, "sleep %d.%03d", ms / 1000, ms % 1000);
    return words;
}

class FastHandsTest : public RealWindowTest {
protected:
    std::string window_;

    void OpenTitle() {
        StartGame();
        window_ = FindWindow();
        ASSERT_FALSE(window_.empty());
        ASSERT_TRUE(IsTitle(WaitFor(window_, IsTitle, 10)));
    }

    std::string At(int x, int y) {
        return "mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y);
    }

    // Runs one xdotool chain; then expects the ranking screen and goes back.
    void ExpectRankingAfter(const std::string& chain, int attempt) {
        X("xdotool " + chain);
        ASSERT_TRUE(IsRanking(WaitFor(window_, IsRanking, 3)))
            << "the click on ランキング was lost, attempt " << attempt;
        ClickAt(window_, kRankingToTitleX, kRankingToTitleY);
        ASSERT_TRUE(IsTitle(WaitFor(window_, IsTitle, 3)));
    }
};

TEST_F(FastHandsTest, AClickRightAfterAHoldChoosesTheButton) {
    OpenTitle();
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Held on an empty spot, released, then a click on ランキング 4 ms
        // later: all between two frames, or across one, as it falls.
        std::string sleepBefore = SleepFor(attempt * 3);
        ExpectRankingAfter(At(600, 110) + " mousedown 1 sleep 0.2 " + sleepBefore + " mouseup 1 " +
                               At(kRankingButtonX, kRankingButtonY) +
                               " mousedown 1 sleep 0.004 mouseup 1",
                           attempt);
    }
}

TEST_F(FastHandsTest, AClickOnTheMoveCountsWhereTheButtonWentDown) {
    OpenTitle();
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::string sleepBefore = SleepFor(attempt * 3);
        ExpectRankingAfter(At(600, 110) + " " + sleepBefore + " " +
                               At(kRankingButtonX, kRankingButtonY) + " mousedown 1 mouseup 1 " +
                               At(5, 475),  // away, onto no button of either screen
                           attempt);
    }
}

TEST_F(FastHandsTest, FiveTilesClickedWithinMillisecondsScoreFiveHitsEach) {
    OpenTitle();
    ClickAt(window_, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window_, IsCountdown, 5)));
    const int kSets = 5;
    for (int set = 0; set < kSets; ++set) {
        int x[5], y[5];
        Screenshot shot = WaitFor(
            window_,
            [&](const Screenshot& s) {
                for (int n = 1; n <= 5; ++n) {
                    if (!FindTile(s, n, x[n - 1], y[n - 1]))
                        return false;
                }
                return true;
            },
            5);
        ASSERT_GT(shot.width, 0) << "no full set of tiles, set " << set;
        std::string chain;
        for (int n = 0; n < 5; ++n) {
            chain += At(x[n], y[n]) + " mousedown 1 mouseup 1 ";
            if (set > 0)
                chain += SleepFor(set) + " ";
        }
        X("xdotool " + chain);
        // A fresh set appears only after the fifth hit: tile 5 moves.
        Screenshot after = WaitFor(
            window_,
            [&](const Screenshot& s) {
                int x5 = 0, y5 = 0;
                return FindTile(s, 5, x5, y5) && (x5 != x[4] || y5 != y[4]);
            },
            3);
        ASSERT_GT(after.width, 0) << "set " << set << " was not finished by its five clicks";
    }
    MoveTo(window_, 5, 475);
    ASSERT_TRUE(IsBanner(WaitFor(window_, IsBanner, 40)));
    ASSERT_TRUE(IsResults(WaitFor(window_, IsResults, 5)));
    // Every click a hit, none a miss: the game's score is the 25 tiles.
    ASSERT_EQ(ReadText(work_ + "/n.dat").size(), 48u);
    EXPECT_EQ(ScoreField("n.dat", 0), kSets * 5);
}

}  // namespace
