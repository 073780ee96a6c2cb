// The score files under hostile conditions: saves killed at random moments,
// files of any length and content, and the window closed in every scene.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <set>

#include "scores/score_file.h"
#include "tests/support/game_fixture.h"

namespace {

// A table every field of which is derived from `n`, so that a file mixing
// two saves is recognised.
ScoreTable TableNumber(int32_t n) {
    ScoreTable table{};
    for (int k = 0; k < 3; ++k) {
        table.score[k] = n * 3 - k;
        table.year[k] = 2000 + n % 100;
        table.month[k] = 1 + (n + k) % 12;
        table.day[k] = 1 + (n + 2 * k) % 28;
    }
    return table;
}

bool SameTable(const ScoreTable& a, const ScoreTable& b) {
    for (int k = 0; k < 3; ++k) {
        if (a.score[k] != b.score[k] || a.year[k] != b.year[k] || a.month[k] != b.month[k] ||
            a.day[k] != b.day[k])
            return false;
    }
    return true;
}

class ScoreSafetyTest : public GameTest {};

TEST_F(ScoreSafetyTest, SavesKilledAtRandomMomentsLeaveOneWholeTable) {
    WriteTable("n.dat", TableNumber(0));
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    std::set<int32_t> seen;
    int temporaryLeft = 0;
    constexpr int kKills = 300;
    for (int kill = 0; kill < kKills; ++kill) {
        int32_t start = (kill + 1) * 1000;
        pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            Game game{};
            for (int32_t n = start;; ++n) {
                game.normalTable = TableNumber(n);
                if (!SaveScoreTable(game, kNormalMode))
                    _exit(3);
            }
        }
        // Killed only once it has saved at least once, however loaded the machine.
        for (int wait = 0; wait < 100000 && ReadTable("n.dat").score[0] / 3 < start; ++wait)
            usleep(50);
        usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed on its own, status " << status;

        std::vector<unsigned char> bytes = ReadFile("n.dat");
        ASSERT_EQ(bytes.size(), 48u) << "after kill " << kill;
        ScoreTable table = ReadTable("n.dat");
        int32_t n = (table.score[0]) / 3;
        ASSERT_TRUE(SameTable(table, TableNumber(n))) << "a mixed table after kill " << kill;
        ASSERT_GE(n, start) << "not a table this saver wrote";
        seen.insert(n);
        temporaryLeft += FileExists("n.dat.tmp");
    }
    // Every kill left a table of its own saver.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kKills));
    RecordProperty("tablesSeen", static_cast<int>(seen.size()));
    RecordProperty("killsMidSave", temporaryLeft);

    // A later start reads the table, and the next save leaves only the file.
    Game game{};
    WriteEmptyScoreFiles();
    WriteTable("n.dat", TableNumber(7));
    ASSERT_TRUE(LoadScoreTables(game));
    EXPECT_TRUE(SameTable(game.normalTable, TableNumber(7)));
    ASSERT_TRUE(SaveScoreTable(game, kNormalMode));
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"h.dat", "k.dat", "n.dat"}));
}

// Field values a damaged or hostile file may hold.
int32_t HostileValue(std::mt19937& random) {
    const int32_t kEdges[] = {INT_MIN, INT_MAX, -1, 0, 1, INT_MIN + 1, INT_MAX - 1, 99999999};
    std::uniform_int_distribution<int> pick(0, 11);
    int which = pick(random);
    if (which < 8)
        return kEdges[which];
    return static_cast<int32_t>(random());
}

std::vector<unsigned char> HostileFile(size_t length, std::mt19937& random) {
    std::vector<unsigned char> bytes;
    while (bytes.size() < length) {
        uint32_t value = static_cast<uint32_t>(HostileValue(random));
        for (int i = 0; i < 4 && bytes.size() < length; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    return bytes;
}

bool DrawnSomewhere(const std::string& text) {
    for (const PresentedFrame& frame : Recorded().frames) {
        for (const DrawCall& call : frame.draws) {
            if (call.kind == DrawCall::Text && call.text.find(text) != std::string::npos)
                return true;
        }
    }
    return false;
}

TEST_F(ScoreSafetyTest, HostileFilesOfEveryLengthAreShownAndReplacedByAWholeTable) {
    std::mt19937 random(48);
    for (size_t length = 0; length <= 64; ++length) {
        SCOPED_TRACE("n.dat of " + std::to_string(length) + " bytes");
        std::vector<unsigned char> hostile = HostileFile(length, random);
        WriteEmptyScoreFiles();
        WriteFile("n.dat", hostile);
        WriteFile("h.dat", HostileFile(length, random));
        ScoreTable loaded{};
        DecodeScoreTable(hostile.data(), static_cast<int>(std::min<size_t>(length, 48)), loaded);

        // A game of 4 hits, its results, back to the title, the ranking screen.
        MouseTimeline mouse = NormalGameClicks(4, 0);
        mouse.Click(kFirstResultsFrame + 3, kResultsToTitleX, kResultsToTitleY);
        int title = kFirstResultsFrame + 3 + 4;
        mouse.Click(title + 1, kRankingButtonX, kRankingButtonY);
        int ranking = title + 1 + 7;
        ASSERT_EQ(RunGame(NormalGame(mouse, ranking + 2)), 0);

        ASSERT_EQ(ReadFile("n.dat").size(), 48u);
        ScoreTable saved = ReadTable("n.dat");
        ScoreTable expected = loaded;
        InsertScore(expected, 4, 2026, 12, 15);
        EXPECT_TRUE(SameTable(saved, expected));
        // Every entry of the ranking is printed whole, however large (a
        // score of 0 marks an empty place).
        for (int k = 0; k < 3; ++k) {
            if (saved.score[k] != 0) {
                EXPECT_TRUE(DrawnSomewhere(std::to_string(saved.score[k]) + "ポイント"))
                    << saved.score[k];
            }
        }
        EXPECT_EQ(DirectoryListing(),
                  (std::vector<std::string>{"h.dat", "history.csv", "k.dat", "n.dat", "replays"}))
            << "no temporary file left";
    }
}

struct CloseCase {
    const char* name;
    int closeAfter;
    bool scored;  // the game had been scored and saved before the close
};

void PrintTo(const CloseCase& param, std::ostream* out) {
    *out << param.name;
}

class CloseInEverySceneTest : public GameTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseInEverySceneTest, EndsWithZeroAndChangesNoFileUnlessScored) {
    const CloseCase& param = GetParam();
    ScoreTable before = TableNumber(0);  // low enough for any game to enter
    WriteEmptyScoreFiles();
    WriteTable("n.dat", before);
    std::vector<unsigned char> hard = ReadFile("h.dat");
    MouseTimeline mouse = NormalGameClicks(3, 1);
    if (std::string(param.name) == "ranking")
        mouse = MouseTimeline().Click(kModeClickFrame, kRankingButtonX, kRankingButtonY);
    ASSERT_EQ(RunGame(NormalGame(mouse, param.closeAfter)), 0);
    EXPECT_EQ(Recorded().frames.size(), static_cast<size_t>(param.closeAfter + 1));
    EXPECT_EQ(SameTable(ReadTable("n.dat"), before), !param.scored);
    EXPECT_EQ(ReadFile("h.dat"), hard);
    // A scored game is in the history too, with its replay; nothing else is
    // left behind.
    std::vector<std::string> files{"h.dat", "k.dat", "n.dat"};
    if (param.scored) {
        files.insert(files.begin() + 1, "history.csv");
        files.push_back("replays");
    }
    EXPECT_EQ(DirectoryListing(), files);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CloseInEverySceneTest,
                         ::testing::Values(CloseCase{"title", kFirstTitleFrame + 1, false},
                                           CloseCase{"setup", kModeClickFrame + 1, false},
                                           CloseCase{"countdown", kFirstCountdownFrame + 40, false},
                                           CloseCase{"play", kFirstPlayFrame + 900, false},
                                           CloseCase{"last_play_frame", kLastPlayFrame, false},
                                           CloseCase{"banner", kLastFinishFrame - 1, false},
                                           CloseCase{"results", kFirstResultsFrame + 10, true},
                                           CloseCase{"ranking", kModeClickFrame + 20, false}),
                         CaseName());

}  // namespace
