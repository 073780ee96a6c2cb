// The real program in a real window on a virtual display (Xvfb): real clicks
// through xdotool, screenshots read from the X server.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "replay/replay_file.h"
#include "tests/support/real_window_fixture.h"

namespace {

TEST_F(RealWindowTest, TitleShowsTheButtonsWithTheHoveredOneTintedAndSigtermClosesIt) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no window captioned ミルタフ";
    // Moved again while waiting: the window may still be settling into its place.
    Screenshot title = WaitFor(
        window,
        [&](const Screenshot& s) {
            MoveTo(window, 165, 200);
            return IsTitle(s) && s.At(40, 175).g < s.At(40, 175).r - 40;
        },
        10, "title");
    ASSERT_EQ(title.width, 640);
    ASSERT_EQ(title.height, 480);
    Rgb hard = title.At(350, 175);
    EXPECT_GT(hard.r, 180) << "the hard button is orange and untinted";
    EXPECT_GT(hard.g, 60);
    EXPECT_TRUE(Near(title.At(630, 20), Rgb{255, 255, 255}, 5)) << "white background";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

// --seed seeds the run as a ranking server's ticket would: the same seed
// lays out the same first tiles, another seed others.
TEST_F(RealWindowTest, AGivenSeedLaysOutTheSameFirstTilesEachTime) {
    auto firstLayout = [&](const std::string& seed) {
        std::vector<int> places;
        pid_t game = StartGame("", {}, {}, {"--seed", seed});
        std::string window = FindWindow();
        if (window.empty())
            return places;
        WaitFor(window, IsTitle, 10);
        ClickAt(window, 165, 200);
        Screenshot play = WaitFor(
            window,
            [](const Screenshot& s) {
                int x = 0, y = 0;
                return !IsCountdown(s) && FindTile(s, 1, x, y) && FindTile(s, 5, x, y);
            },
            15);
        for (int tile = 1; tile <= 5; ++tile) {
            int x = -1, y = -1;
            FindTile(play, tile, x, y);
            places.push_back(x);
            places.push_back(y);
        }
        kill(game, SIGTERM);
        EXPECT_EQ(WaitExit(game, 5), 0);
        return places;
    };
    std::vector<int> first = firstLayout("777");
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(std::count(first.begin(), first.end(), -1), 0) << "every tile found";
    EXPECT_EQ(firstLayout("777"), first);
    EXPECT_NE(firstLayout("778"), first);
}

TEST_F(RealWindowTest, ExitButtonEndsWithZeroAndASecondCopyIsRefused) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    std::string stderrPath = root_ + "/second.err";
    pid_t second = StartGame(stderrPath);
    EXPECT_EQ(WaitExit(second, 10), 255);
    std::string message = ReadText(stderrPath);
    EXPECT_NE(message.find("another copy is already running"), std::string::npos) << message;
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

// A replay made here: the title for 200 frames, a click on ノーマルモード,
// then no hand at all until `frames`.
std::vector<unsigned char> IdleNormalGameReplay(uint64_t frames, int score) {
    Replay replay;
    replay.input.seed = 31337;
    int date[6] = {2026, 12, 16, 12, 0, 0};
    std::copy(date, date + 6, replay.input.date);
    for (int i = 0; i < 3; ++i) {
        replay.scoreFilePresent[i] = true;
        replay.scoreFile[i].assign(48, 0);
    }
    replay.score = score;
    for (uint64_t frame = 0; frame < frames; ++frame) {
        bool pressed = frame == 200;
        AppendFrameInput(replay.input, FrameInput{pressed ? 1 : 0, kNormalButtonX, kNormalButtonY});
    }
    return EncodeReplay(replay);
}

// --verify runs on the headless platform: no display, no sound device, no
// SDL driver at all, and nothing written where it runs.
TEST_F(RealWindowTest, AReplayIsVerifiedWithNoDisplayAndNoSoundDriverAtAll) {
    std::vector<unsigned char> bytes = IdleNormalGameReplay(2250, 0);
    std::ofstream(root_ + "/idle.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::string empty = root_ + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    std::string verify = "cd " + Quote(empty) +
                         " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none "
                         "SDL_AUDIODRIVER=none " +
                         Quote(Program()) + " --verify ../idle.replay";
    EXPECT_EQ(Output(verify + " 2>&1; echo $?"), "0\n0\n");
    EXPECT_EQ(Output("ls -A " + Quote(empty)), "") << "nothing made where it ran";
    // A replay whose record says another score is refused, just as fast.
    bytes = IdleNormalGameReplay(2250, 7);
    std::ofstream(root_ + "/idle.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    EXPECT_EQ(Output(verify + " 2>&1; echo $?"),
              "0\nミルタフ: ../idle.replay: the replay reached 0, its record says 7\n1\n");
    // Killed in the middle of six hours of frames: nothing left anywhere.
    bytes = IdleNormalGameReplay(kReplayFramesMax, 0);
    std::ofstream(root_ + "/long.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::string temporary = root_ + "/tmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    Output("cd " + Quote(empty) + " && (TMPDIR=" + Quote(temporary) + " " + Quote(Program()) +
           " --verify ../long.replay & sleep 0.05; kill -KILL $!; wait) >/dev/null 2>&1");
    EXPECT_EQ(Output("ls -A " + Quote(empty)), "");
    EXPECT_EQ(Output("ls -A " + Quote(temporary)), "");
}

TEST_F(RealWindowTest, AReplayIsWatchedInTheWindowUntilEscAndTouchesNoFileOfThePlayer) {
    // 2250 frames: the score comes at about 2200; shown from the countdown
    // the click began (the title before it runs unseen).
    std::vector<unsigned char> bytes = IdleNormalGameReplay(2250, 0);
    std::ofstream(root_ + "/idle.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    ino_t before[3] = {Inode("n.dat"), Inode("h.dat"), Inode("k.dat")};
    // Verified: the game it holds, run without a window, scores its 0.
    EXPECT_EQ(Output("cd " + Quote(work_) + " && " + Quote(Program()) +
                     " --verify ../idle.replay; echo $?"),
              "0\n0\n");
    pid_t game = StartGame("", {}, {}, {"--replay", root_ + "/idle.replay"});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 10, "replay-countdown")))
        << "the replayed click chose the mode";
    // No window manager: the keyboard goes to the window under the pointer.
    MoveTo(window, 5, 475);
    X("xdotool key Escape");
    EXPECT_EQ(WaitExit(game, 5), 0) << "Esc ends a replay";
    EXPECT_EQ(Inode("n.dat"), before[0]);
    EXPECT_EQ(Inode("h.dat"), before[1]);
    EXPECT_EQ(Inode("k.dat"), before[2]);
    EXPECT_EQ(Output("ls " + Quote(work_)), "h.dat\nk.dat\nn.dat\n画像\n音源\n")
        << "no history, replay or settings written among the player's files";
}

struct ModeCase {
    const char* name;
    int buttonX, buttonY;
    const char* file;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

class RealGameTest : public RealWindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RealGameTest, AWholeGamePlayedByClickingTheTilesOnTheScreen) {
    const ModeCase& mode = GetParam();
    // Tables with entries, so the screens show what a played game shows.
    WriteScoreFile("n.dat", {12, 8, 5});
    WriteScoreFile("h.dat", {9, 6, 2});
    WriteScoreFile("k.dat", {3, 2, 1});
    ino_t before[3] = {Inode("n.dat"), Inode("h.dat"), Inode("k.dat")};
    const char* names[3] = {"n.dat", "h.dat", "k.dat"};

    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, mode.buttonX, mode.buttonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5, std::string("countdown"))));
    int clicks = PlayUntilTheBanner(window, std::string("play-") + mode.name);
    EXPECT_GT(clicks, 20) << "tiles found and clicked";
    Shoot(window, "finish");
    MoveTo(window, 5, 475);  // off the buttons, which the last click may have left hovered
    ASSERT_TRUE(IsResults(WaitFor(window, IsResults, 10, std::string("results-") + mode.name)));
    for (int i = 0; i < 3; ++i) {
        bool played = std::string(names[i]) == mode.file;
        EXPECT_EQ(Inode(names[i]) != before[i], played) << names[i];
    }
    struct stat info {};
    stat((work_ + "/" + mode.file).c_str(), &info);
    EXPECT_EQ(info.st_size, 48);
    // The game is in the history (its one line after the header), and
    // --stats tells of it.
    std::string history = ReadText(work_ + "/history.csv");
    size_t line = history.find('\n') + 1;
    ASSERT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
    char modeName[16] = {};
    int score = -1;
    ASSERT_EQ(std::sscanf(history.c_str() + line, "%*19s,%15[a-z],%d,", modeName, &score), 2)
        << history;
    EXPECT_EQ(std::string(modeName), mode.name);
    EXPECT_GT(score, 10) << "tiles clicked and hit";
    // Its replay is kept, named in the history, and verified without a
    // window: the same score from the same frames.
    std::string replay = history.substr(history.rfind(',') + 1);
    replay.pop_back();  // the newline
    ASSERT_EQ(replay.rfind(std::string("-") + mode.name + "-" + std::to_string(score) + ".replay"),
              replay.size() - std::strlen(mode.name) - std::to_string(score).size() - 9)
        << history;
    std::string verify = "cd " + Quote(work_) + " && " + Quote(Program()) + " --verify ";
    EXPECT_EQ(Output(verify + "replays/" + replay), std::to_string(score) + "\n");
    EXPECT_EQ(Output("cd " + Quote(work_) +
                     " && env -u DISPLAY SDL_VIDEODRIVER=none SDL_AUDIODRIVER=none " +
                     Quote(Program()) + " --verify replays/" + replay),
              std::to_string(score) + "\n")
        << "verified with no display and no sound driver";
    EXPECT_EQ(Output(verify + "best-" + mode.name + " >/dev/null; echo $?"), "0\n");
    // The same input with its clicks taken out reaches another score.
    std::string path = work_ + "/replays/" + replay;
    std::string bytes = ReadText(path);
    Replay recorded;
    std::string reason;
    ASSERT_TRUE(DecodeReplay(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             recorded, reason))
        << reason;
    Replay altered = recorded;
    altered.input.runs.clear();
    altered.input.frames = 0;
    InputCursor cursor;
    FrameInput input;
    bool inPlay = false;
    for (uint64_t frame = 0; NextFrameInput(recorded.input, cursor, input); ++frame) {
        // From a second into play: the mode's click stays, the game's go.
        inPlay = inPlay || frame + 1850 > recorded.input.frames;
        if (inPlay)
            input.buttons = 0;
        AppendFrameInput(altered.input, input);
    }
    std::vector<unsigned char> changed = EncodeReplay(altered);
    std::ofstream(work_ + "/altered.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()), static_cast<long>(changed.size()));
    std::string said = Output(verify + "altered.replay 2>&1; echo $?");
    EXPECT_NE(said.find("ミルタフ: altered.replay: the replay reached "), std::string::npos)
        << said;
    EXPECT_NE(said.find(", its record says " + std::to_string(score) + "\n1\n"), std::string::npos)
        << said;
    std::ofstream(work_ + "/cut.replay", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_EQ(Output(verify + "cut.replay 2>&1; echo $?"),
              "ミルタフ: cannot replay cut.replay: cut short\n1\n");
    std::string stats = Output("cd " + Quote(work_) + " && " + Quote(Program()) + " --stats");
    EXPECT_NE(stats.find(std::string(mode.name) + " "), std::string::npos) << stats;
    EXPECT_NE(stats.find("1 game, best " + std::to_string(score)), std::string::npos) << stats;

    // Retry goes straight to the countdown; back to the title and on to the ranking.
    ClickAt(window, kRetryButtonX, kRetryButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5)));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);

    game = StartGame();
    window = FindWindow();
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kRankingButtonX, kRankingButtonY);
    Screenshot ranking = WaitFor(window, IsRanking, 5, "ranking");
    ASSERT_TRUE(IsRanking(ranking));
    EXPECT_GT(ranking.Count(60, 170, 200, 186, IsDark), 20) << "the normal column's first entry";
    ClickAt(window, kRankingToTitleX, kRankingToTitleY);
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 5)));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RealGameTest,
                         ::testing::Values(ModeCase{"normal", 165, 200, "n.dat"},
                                           ModeCase{"hard", 475, 200, "h.dat"},
                                           ModeCase{"kusomuzu", 545, 445, "k.dat"}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
