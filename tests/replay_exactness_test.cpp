// A game recorded as the platform records it, kept by the game as a replay
// file, read back and played again: on the scripted platform the same frames,
// drawn the same way, and the same score; on the headless platform (what
// --verify and the server run) the same random draws, sound starts and
// score; in every mode.
#include <gtest/gtest.h>

#include <random>

#include "app/game_main.h"
#include "history/history.h"
#include "platform/headless/headless_platform.h"
#include "platform/run_options.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_folder.h"
#include "tests/support/game_fixture.h"

namespace {

// Plays each mode with a scripted clicking hand, then checks that the recorded input alone
// reproduces the run. The first test decodes the saved replay into a scripted hand for a second
// run, then gives the same replay to the headless platform through RunReplay. The second test
// takes the record from memory and returns it through FeedInput. Recorded() describes the latest
// scripted run, so a run's results are copied before the next one starts, and the score tables are
// emptied again before each scripted rerun.
struct ModeCase {
    const char* name;
    int buttonX, buttonY;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the mode's name for a
// failing case instead of the struct's raw bytes.
void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

// Global because the noting function has no object to store into. It outlives a test, so it is
// cleared before the headless run.
std::vector<int> gHeadlessDraws;
void NoteHeadlessDraw(int, int value) {
    gHeadlessDraws.push_back(value);
}

// Exact equality, with no tolerance in position or tint. A DrawCall member that is not compared
// here can differ without failing either test.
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
    recording.closeAfterFrame = 2400;
    // The condition turns false once the history file exists, that is, after the first score is
    // saved, so the run should hold one finished game although it goes on to frame 2400.
    recording.mouse = TileClickingHand(mode.buttonX, mode.buttonY, 99,
                                       [this] { return !FileExists(kHistoryFile); });
    ASSERT_EQ(RunGame(recording), 0);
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
    EXPECT_GT(score, 20) << "tiles were hit";
    ASSERT_GT(replay.input.frames, 0u);
    // One frame of the record per frame drawn, from the first frame step on
    // (frame 1) up to the one that saved the score.
    const int keptOn = static_cast<int>(replay.input.frames);
    std::vector<MouseState> inputs;
    InputCursor cursor;
    FrameInput input;
    while (NextFrameInput(replay.input, cursor, input))
        inputs.push_back(MouseState{input.buttons, input.x, input.y});

    // The scripted platform, given the recorded hand.
    WriteEmptyScoreFiles();
    Script again;
    again.seed = replay.input.seed;
    again.date = LocalDate{replay.input.date[0], replay.input.date[1], replay.input.date[2],
                           replay.input.date[3], replay.input.date[4], replay.input.date[5]};
    again.closeAfterFrame = keptOn;
    // The record starts at frame 1 but the vector at 0, so frame 300 takes inputs[299]. Frame 0
    // and frames past the end get a default mouse, which also keeps the index in range.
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
    // Frames 0 to keptOn are compared, so a record of 2000 frames needs 2001 drawn ones. The check
    // must precede the loop, which indexes without bounds checks.
    ASSERT_GE(Recorded().frames.size(), static_cast<size_t>(keptOn + 1));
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
    RunHooks noted;
    noted.drawNoted = NoteHeadlessDraw;
    SetRunHooks(noted);
    gHeadlessDraws.clear();
    ReplayReached reached;
    ASSERT_EQ(RunReplay(replay, replay.input.frames, reached, GameMain), 0);
    EXPECT_TRUE(reached.scored);
    EXPECT_EQ(reached.score, score);
    const HeadlessRun& headless = HeadlessRunSoFar();
    EXPECT_EQ(headless.frames, static_cast<uint64_t>(keptOn + 1));
    // The scripted rerun stopped at keptOn like this one, so the counts must agree exactly. The
    // first run went on to its own closing frame and may have drawn more numbers, so only its
    // leading values are compared.
    ASSERT_EQ(gHeadlessDraws.size(), replayedByScript.randoms.size());
    ASSERT_LE(gHeadlessDraws.size(), played.randoms.size());
    for (size_t i = 0; i < gHeadlessDraws.size(); ++i)
        ASSERT_EQ(gHeadlessDraws[i], played.randoms[i].value) << "draw " << i;
    std::vector<SoundStart> playedSounds;
    for (const SoundStart& start : played.sounds) {
        // Sounds started after the record's last frame belong to a part the replay does not reach:
        // with keptOn at 2000, a start on 2000 counts and one on 2001 does not.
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

// As a player's game records it: every frame's hand through the run's one
// recorder, read back frame for frame against what the hand gave; then the
// record fed back, and the game draws every frame as it did.
TEST_P(ReplayExactnessTest, TheRunRecordsWhatTheHandGaveAndFedBackDrawsTheSameFrames) {
    const ModeCase& mode = GetParam();
    std::vector<FrameInput> given;
    std::mt19937 wobble(7);
    auto tiles = TileClickingHand(
        mode.buttonX, mode.buttonY, 5, [this] { return !FileExists(kHistoryFile); }, 14);
    Script played;
    played.seed = 777;
    played.date = LocalDate{2027, 1, 4, 23, 59, 58};
    played.closeAfterFrame = 2300;
    played.mouse = [&](int frame) {
        MouseState at = tiles(frame);
        // A person's hand drifts a pixel or two between presses, leaves the
        // window at times and presses with a finger now and then.
        at.x += static_cast<int>(wobble() % 5) - 2;
        // The remainder is 0 to 4, so the shift is -2 to 2: a draw of 13 leaves 3 and moves the
        // hand by 1. The cast must come before the subtraction, because the generator's type is
        // unsigned and 0 - 2 would wrap.
        at.y += static_cast<int>(wobble() % 5) - 2;
        if (frame % 97 == 0)
            at.x = -30;
        at.touch = frame % 211 < 40;
        // Stores the state after all the changes above, the same one the game gets. Each call adds
        // an entry, so the count check below also fails if the hand is asked more than once for a
        // recorded frame.
        given.push_back(FrameInput{at.buttons, at.x, at.y, at.touch});
        return at;
    };
    ASSERT_EQ(RunGame(played), 0);
    ASSERT_TRUE(FileExists(kHistoryFile)) << "a game was played to its score";
    const Recording first = Recorded();

    const InputRecord* record = RecordedInput();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->seed, 777u);
    EXPECT_EQ(std::vector<int>(record->date, record->date + 6),
              (std::vector<int>{2027, 1, 4, 23, 59, 58}));
    ASSERT_EQ(record->frames, given.size()) << "one frame of the record per frame's hand";
    InputCursor cursor;
    FrameInput read;
    for (size_t f = 0; f < given.size(); ++f) {
        ASSERT_TRUE(NextFrameInput(*record, cursor, read)) << "frame " << f;
        ASSERT_EQ(read.buttons, given[f].buttons) << "frame " << f;
        ASSERT_EQ(read.x, given[f].x) << "frame " << f;
        ASSERT_EQ(read.y, given[f].y) << "frame " << f;
        ASSERT_EQ(read.touch, given[f].touch) << "frame " << f;
    }
    EXPECT_FALSE(NextFrameInput(*record, cursor, read)) << "nothing recorded past the hand";

    const InputRecord kept = *record;
    WriteEmptyScoreFiles();
    Script fed;
    int asked = 0;
    fed.mouse = [&](int) {
        asked += 1;
        return MouseState{1, 320, 240};
    };
    // FeedInput has to come between the platform reset and GameMain. This script sets no seed,
    // date or closing frame, so the equal draws below rest on the record and not on the first
    // run's script.
    ResetScriptedPlatform(fed);
    ASSERT_EQ(FeedInput(&kept, 0), 0);
    ASSERT_EQ(GameMain(), 0);
    // The record fed is a local of this test, so its address is withdrawn before the test ends.
    FeedInput(nullptr, 0);
    EXPECT_EQ(asked, 0) << "a fed run asks no hand";
    const Recording& again = Recorded();
    // The fed run may draw frames beyond the record; only as many as there were recorded hands are
    // compared.
    ASSERT_GE(again.frames.size(), given.size());
    ASSERT_GT(again.randoms.size(), 0u);
    ASSERT_EQ(again.randoms.size(), first.randoms.size());
    for (size_t i = 0; i < again.randoms.size(); ++i)
        ASSERT_EQ(again.randoms[i].value, first.randoms[i].value) << "draw " << i;
    for (size_t f = 0; f < given.size(); ++f) {
        const auto& a = first.frames[f].draws;
        const auto& b = again.frames[f].draws;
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
