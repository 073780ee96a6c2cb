// A game recorded as the platform records it, written to a replay file, read
// back and played again: the same frames, drawn the same way, and the same
// score, in every mode.
#include <gtest/gtest.h>

#include <random>

#include "platform/replay.h"
#include "tests/game_fixture.h"

namespace {

struct ModeCase {
    const char* name;
    int buttonX, buttonY;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

bool SameDraw(const DrawCall& a, const DrawCall& b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.image == b.image && a.text == b.text &&
           a.font == b.font && a.colour == b.colour && a.tint[0] == b.tint[0] &&
           a.tint[1] == b.tint[1] && a.tint[2] == b.tint[2];
}

class ReplayExactnessTest : public GameTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        WriteEmptyScoreFiles();
    }
};

TEST_P(ReplayExactnessTest, AReplayedGameDrawsTheSameFramesAndReachesTheSameScore) {
    const ModeCase& mode = GetParam();
    // A player who chooses the mode, then clicks the next tile it sees and,
    // now and then, anywhere (a miss when it lands on another tile).
    std::mt19937 hand(99);
    bool chosen = false;
    int decidedFrame = -1;
    MouseState decided;
    Script recording;
    recording.seed = 4242;
    recording.keepReplays = true;
    recording.closeAfterFrame = 2400;
    recording.mouse = [&](int frame) {
        if (frame == decidedFrame)
            return decided;
        decidedFrame = frame;
        decided = MouseState{0, decided.x, decided.y};
        if (frame % 3 != 0 || Recorded().frames.empty())
            return decided;  // released between clicks
        const PresentedFrame& last = Recorded().frames.back();
        if (!chosen && DrawsPicture(last, "ノーマルモード")) {
            chosen = true;
            decided = MouseState{1, mode.buttonX, mode.buttonY};
        } else if (chosen && Recorded().keptScores.empty()) {
            MouseState at{1, static_cast<int>(hand() % 640), static_cast<int>(hand() % 480)};
            if (hand() % 8 != 0)
                NextTileToClick(last, at);
            decided = at;
        }
        return decided;
    };
    ASSERT_EQ(RunGame(recording), 0);
    ASSERT_EQ(Recorded().replays.size(), 1u) << "one game scored and kept";
    const std::vector<PresentedFrame> played = Recorded().frames;
    const int score = Recorded().keptScores[0], keptOn = Recorded().keptOnFrames[0];
    EXPECT_GT(score, 20) << "tiles were hit";

    Replay replay;
    std::string reason;
    const std::vector<unsigned char>& bytes = Recorded().replays[0];
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), replay, reason)) << reason;
    EXPECT_EQ(replay.score, score);
    std::vector<MouseState> inputs;
    ReplayCursor cursor;
    ReplayInput input;
    while (NextReplayFrame(replay, cursor, input))
        inputs.push_back(MouseState{input.buttons, input.x, input.y});
    ASSERT_EQ(inputs.size(), static_cast<size_t>(keptOn + 1)) << "every frame up to the score";

    WriteEmptyScoreFiles();
    Script again;
    again.seed = replay.seed;
    again.date = LocalDate{replay.date[0], replay.date[1], replay.date[2],
                           replay.date[3], replay.date[4], replay.date[5]};
    again.closeAfterFrame = keptOn;
    again.mouse = [&](int frame) {
        return frame < static_cast<int>(inputs.size()) ? inputs[static_cast<size_t>(frame)]
                                                       : MouseState{};
    };
    ASSERT_EQ(RunGame(again), 0);
    ASSERT_EQ(Recorded().keptScores, std::vector<int>{score});
    ASSERT_GE(Recorded().frames.size(), static_cast<size_t>(keptOn + 1));
    for (int f = 0; f <= keptOn; ++f) {
        const auto& a = played[static_cast<size_t>(f)].draws;
        const auto& b = Recorded().frames[static_cast<size_t>(f)].draws;
        ASSERT_EQ(a.size(), b.size()) << "frame " << f;
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(SameDraw(a[i], b[i])) << "frame " << f << ", draw " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplayExactnessTest,
                         ::testing::Values(ModeCase{"normal", kNormalButtonX, kNormalButtonY},
                                           ModeCase{"hard", kHardButtonX, kHardButtonY},
                                           ModeCase{"kusomuzu", kKusomuzuButtonX,
                                                    kKusomuzuButtonY}),
                         CaseName());

}  // namespace
