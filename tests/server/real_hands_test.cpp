// The model of the hand never refuses a person: hands that move as people
// do (minimum-jerk movements that stop short or overshoot and correct, a
// person's spread of times, bowed paths with a tremor) at one to four times
// a person's ordinary pace, their pointer reaching the game 9 to 1000
// times a second, in every mode (drifting tiles too), played by the game's
// own code and judged as the server judges them. And a game has one hand,
// whatever each press says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_implementation.h"
#include "server/rules/hand_figures.h"
#include "server/rules/verification.h"
#include "tests/support/hand_games.h"

namespace {

class RealHandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mirutafu-hands-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }
    std::string Folder() { return root_ + "/game-" + std::to_string(games_++); }
    std::string root_;
    int games_ = 0;
};

TEST_F(RealHandsTest, PeopleAreRankedAtEveryPaceAndSamplingRateInEveryMode) {
    const uint32_t kSeeds[] = {11, 12};
    for (const HandMode& mode : kHandModes) {
        for (double rate : kSampleRates) {
            for (double times : kPaceTimes) {
                for (uint32_t seed : kSeeds) {
                    JudgedGame game =
                        PlayAndJudge(mode, seed, OrdinaryPerson(times, rate), Folder());
                    EXPECT_EQ(game.status, "rankable")
                        << mode.name << ", " << rate << " Hz, " << times << "x, seed " << seed
                        << ": " << game.score << ", " << game.reason;
                    EXPECT_GT(game.score, 5) << mode.name << " played at all";
                }
            }
        }
    }
}

// A program whose presses say finger on some and mouse on the others (the
// finger's figures are the faster): the game is judged by the mouse's
// figures throughout, as one that is a mouse's all through.
TEST_F(RealHandsTest, AGameHasOneHandAndAMixedOneIsJudgedAsTheStricter) {
    HandPace finger = PaceNearTheFloors(kTouchHand, 1.05, 0.2, false);
    finger.finger = true;
    for (const HandMode& mode : kHandModes) {
        Replay replay;
        ASSERT_TRUE(
            RecordHandGame(AimingHand(mode.buttonX, mode.buttonY, mode.tileSize, 22, finger), 22,
                           Folder(), replay));
        UsePlatform(kHeadlessPlatform);  // as the server plays it again
        VerifiedRun byFinger = VerifyRun(EncodeReplay(replay), 22, UINT64_MAX);
        EXPECT_STREQ(byFinger.hand.hand, "finger") << mode.name;
        EXPECT_EQ(byFinger.unranked, "") << mode.name << ": a finger at its own floors";
        int presses = 0;
        for (InputRun& run : replay.input.runs) {
            if (run.input.buttons != 0 && presses++ % 2 == 1)
                run.input.touch = false;
        }
        VerifiedRun mixed = VerifyRun(EncodeReplay(replay), 22, UINT64_MAX);
        EXPECT_STREQ(mixed.hand.hand, "mixed") << mode.name;
        EXPECT_EQ(mixed.score, byFinger.score) << "the game never sees the hand";
        EXPECT_NE(mixed.unranked, "") << mode.name << ": judged by the mouse's figures, "
                                      << mixed.score << " is far under them";
    }
}

}  // namespace
