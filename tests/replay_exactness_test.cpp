// A game recorded as the platform records it, kept by the game as a replay
// file, read back and played again: on the scripted platform the same frames,
// drawn the same way, and the same score; on the headless platform (what
// --verify and the server run) the same random draws, sound starts and
// score; in every mode.
#include <gtest/gtest.h>

#include "app/game_main.h"
#include "history/history.h"
#include "platform/headless/headless_platform.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_folder.h"
#include "tests/support/game_fixture.h"

namespace {

// Three runs of one game are set against each other. A scripted hand plays it live and the game
// keeps its replay file; the decoded record then drives the scripted platform a second time, and
// last the headless platform through RunReplay. Each run is checked against results saved from the
// ones before, so the order matters: recordings are copied before the next run, and the platform
// is switched only once the scripted runs are done. The history file and replay folder carry over
// from run to run, and their counts are part of what is checked.
struct ModeCase {
    const char* name;
    int buttonX, buttonY;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

// Exact equality, with no tolerance. A field added to DrawCall goes uncompared until it is listed
// here.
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
    Script recording;
    recording.seed = 4242;
    recording.keepReplays = true;
    // The score must be saved before this frame, or no replay is kept and the count below fails.
    recording.closeAfterFrame = 2400;
    // The condition turns false once the history file exists, the sign that the game has been
    // saved.
    recording.mouse = TileClickingHand(mode.buttonX, mode.buttonY, 99,
                                       [this] { return !FileExists(kHistoryFile); });
    ASSERT_EQ(RunGame(recording), 0);
    // A copy, since Recorded() is read again after the second run and then gives that run's
    // frames.
    const Recording played = Recorded();

    std::vector<std::string> kept;
    for (const std::string& name : ListDirectory(kReplayFolder)) {
        std::string found;
        int ignored = 0;
        if (ParseReplayFileName(name, found, ignored))
            kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u) << "one game scored and kept";
    Replay replay;
    std::string name;
    ASSERT_TRUE(LoadReplay((std::string(kReplayFolder) + "/" + kept[0]).c_str(), replay, name));
    const int score = replay.score;
    // A game without clicks scores 0 however it is replayed, so a low score here would make the
    // later comparisons prove little.
    EXPECT_GT(score, 20) << "tiles were hit";
    ASSERT_GT(replay.input.frames, 0u);
    // One frame of the record per frame drawn, from the first frame step on
    // (frame 1) up to the one that saved the score.
    const int keptOn = static_cast<int>(replay.input.frames);
    // Runs are unrolled to one state per frame, so that a frame number can index them.
    std::vector<MouseState> inputs;
    InputCursor cursor;
    FrameInput input;
    while (NextFrameInput(replay.input, cursor, input))
        inputs.push_back(MouseState{input.buttons, input.x, input.y});

    // The scripted platform, given the recorded hand.
    WriteEmptyScoreFiles();
    Script again;
    // Seed and clock come from the record and not from the first script, so the test also shows
    // that both were recorded.
    again.seed = replay.input.seed;
    again.date = LocalDate{replay.input.date[0], replay.input.date[1], replay.input.date[2],
                           replay.input.date[3], replay.input.date[4], replay.input.date[5]};
    again.closeAfterFrame = keptOn;
    // Frame 1 takes inputs[0]. With 2200 recorded frames, frame 2200 takes inputs[2199]; frame 0
    // and frames past the end get an idle mouse.
    again.mouse = [&](int frame) {
        return frame >= 1 && frame <= static_cast<int>(inputs.size())
                   ? inputs[static_cast<size_t>(frame - 1)]
                   : MouseState{};
    };
    ASSERT_EQ(RunGame(again), 0);
    std::string history, reason;
    ASSERT_TRUE(ReadFileWhole(kHistoryFile, 1 << 20, history, reason)) << reason;
    std::vector<HistoryEntry> games = ParseHistory(history);
    ASSERT_EQ(games.size(), 2u) << "the recorded game and the one played again";
    EXPECT_EQ(games[0].score, score);
    EXPECT_EQ(games[1].score, score);
    ASSERT_GE(Recorded().frames.size(), static_cast<size_t>(keptOn + 1));
    // Frame 0 is drawn before the record begins, so keptOn + 1 frames are compared. The assertions
    // stop at the first difference, as every later frame could differ because of it.
    for (int f = 0; f <= keptOn; ++f) {
        const auto& a = played.frames[static_cast<size_t>(f)].draws;
        const auto& b = Recorded().frames[static_cast<size_t>(f)].draws;
        ASSERT_EQ(a.size(), b.size()) << "frame " << f;
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(SameDraw(a[i], b[i])) << "frame " << f << ", draw " << i;
    }
    const Recording replayedByScript = Recorded();

    // The headless platform, fed the replay as --verify feeds it.
    UsePlatform(kHeadlessPlatform);
    ReplayReached reached;
    ASSERT_EQ(RunReplay(replay, replay.input.frames, reached, GameMain), 0);
    EXPECT_TRUE(reached.scored);
    EXPECT_EQ(reached.score, score);
    const HeadlessRun& headless = HeadlessRunSoFar();
    EXPECT_EQ(headless.frames, static_cast<uint64_t>(keptOn + 1));
    ASSERT_EQ(headless.randomDraws.size(), replayedByScript.randoms.size());
    // The live game ran on past its save and may have drawn more numbers, so only its opening
    // draws are compared. The scripted replay ended at the same frame as this run, so there the
    // counts must be equal.
    ASSERT_LE(headless.randomDraws.size(), played.randoms.size());
    for (size_t i = 0; i < headless.randomDraws.size(); ++i)
        ASSERT_EQ(headless.randomDraws[i], played.randoms[i].value) << "draw " << i;
    // Sounds carry their frame, so those started after the save can be dropped by it.
    std::vector<SoundStart> playedSounds;
    for (const SoundStart& start : played.sounds) {
        if (start.frame <= keptOn)
            playedSounds.push_back(start);
    }
    ASSERT_EQ(headless.soundStarts.size(), playedSounds.size());
    for (size_t i = 0; i < playedSounds.size(); ++i) {
        EXPECT_EQ(headless.soundStarts[i].frame, static_cast<uint64_t>(playedSounds[i].frame))
            << "sound " << i;
        EXPECT_EQ(headless.soundStarts[i].sound, playedSounds[i].sound) << "sound " << i;
    }
    EXPECT_EQ(ListDirectory(kReplayFolder).size(), 1u) << "a replay played back keeps nothing";
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplayExactnessTest,
                         ::testing::Values(ModeCase{"normal", kNormalButtonX, kNormalButtonY},
                                           ModeCase{"hard", kHardButtonX, kHardButtonY},
                                           ModeCase{"kusomuzu", kKusomuzuButtonX,
                                                    kKusomuzuButtonY}),
                         CaseName());

}  // namespace
