// A long run on the scripted platform: a player who clicks at random (and
// now and then on the right tile) plays thousands of games across all modes
// and screens in one run of the program. After every game the three score
// files must hold exactly the top three of the scores played, and memory must
// stay flat.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "history/history.h"
#include "tests/support/game_fixture.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Mode {
    int buttonX, buttonY;
    const char* file;
    int mode;
};
const Mode kModes[3] = {{kNormalButtonX, kNormalButtonY, "n.dat", kNormalMode},
                        {kHardButtonX, kHardButtonY, "h.dat", kHardMode},
                        {kKusomuzuButtonX, kKusomuzuButtonY, "k.dat", kKusomuzuMode}};

class SoakTest : public GameTest {
protected:
    // The top three positive scores of a mode, best first; an equal score
    // ranks below the one already there.
    static ScoreTable Expected(const std::vector<int>& scores) {
        std::vector<int> best = scores;
        std::stable_sort(best.begin(), best.end(), std::greater<int>());
        ScoreTable table{};
        for (size_t k = 0; k < 3 && k < best.size(); ++k) {
            table.score[k] = best[k];
            table.year[k] = 2026;
            table.month[k] = 12;
            table.day[k] = 15;
        }
        return table;
    }

    void CheckTables(int game) {
        for (int m = 0; m < 3; ++m) {
            ASSERT_EQ(ReadFile(kModes[m].file).size(), 48u)
                << kModes[m].file << " after game " << game;
            ScoreTable saved = ReadTable(kModes[m].file);
            ScoreTable expected = Expected(positiveScores_[m]);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(saved.score[k], expected.score[k])
                    << kModes[m].file << " rank " << k + 1 << " after game " << game;
                ASSERT_EQ(saved.year[k], expected.year[k]);
                ASSERT_EQ(saved.month[k], expected.month[k]);
                ASSERT_EQ(saved.day[k], expected.day[k]);
            }
        }
        ASSERT_EQ(DirectoryListing(),
                  (std::vector<std::string>{"h.dat", "history.csv", "k.dat", "n.dat", "replays"}));
    }

    std::vector<int> positiveScores_[3];
};

TEST_F(SoakTest, ThousandsOfRandomGamesKeepEveryTableRightAndMemoryFlat) {
    const char* asked = std::getenv("MIRUTAFU_SOAK_GAMES");
    const int games = asked != nullptr ? std::atoi(asked) : 10000;
    WriteEmptyScoreFiles();
    std::mt19937 random(1215);
    int played = 0;
    int mode = 0;
    bool inGame = false;
    bool resultsChecked = false;
    int waitFrames = 0;
    int decidedFrame = -1;
    MouseState decided;
    long residentAtTenth = 0;
    int rankingVisits = 0;
    bool failed = false;

    auto act = [&](int frame) -> MouseState {
        const auto& frames = Recorded().frames;
        if (frames.empty())
            return MouseState{};
        if (frame % 2 == 1 || waitFrames-- > 0)
            return MouseState{0, decided.x, decided.y};
        const PresentedFrame& last = frames.back();
        if (failed) {  // leave by the quickest way: results, title, exit
            if (DrawsPicture(last, "ノーマルモード"))
                return MouseState{1, kQuitButtonX, kQuitButtonY};
            return MouseState{1, kResultsToTitleX, kResultsToTitleY};
        }
        std::uniform_int_distribution<int> percent(0, 99);
        MouseState press{1, static_cast<int>(random() % 640), static_cast<int>(random() % 480)};
        if (DrawsPicture(last, "ノーマルモード")) {
            if (played >= games)
                return MouseState{1, kQuitButtonX, kQuitButtonY};
            if (percent(random) < 10) {
                rankingVisits += 1;
                return MouseState{1, kRankingButtonX, kRankingButtonY};
            }
            mode = static_cast<int>(random() % 3);
            inGame = true;
            resultsChecked = false;
            return MouseState{1, kModes[mode].buttonX, kModes[mode].buttonY};
        }
        if (DrawsPicture(last, "リトライ")) {
            if (!resultsChecked) {
                // The score as the results screen prints it.
                int score = 0;
                for (const DrawCall& call : last.draws) {
                    if (call.kind == DrawCall::Text &&
                        std::sscanf(call.text.c_str(), " 今回の得点:%dポイント", &score) == 1)
                        break;
                }
                if (score > 0)
                    positiveScores_[mode].push_back(score);
                played += 1;
                inGame = false;
                resultsChecked = true;
                CheckTables(played);
                failed = ::testing::Test::HasFatalFailure();
                if (played == games / 10)
                    residentAtTenth = ResidentKb();
                waitFrames = static_cast<int>(random() % 30);
                return MouseState{};
            }
            if (played >= games || percent(random) < 40)
                return MouseState{1, kResultsToTitleX, kResultsToTitleY};
            inGame = true;
            resultsChecked = false;
            return MouseState{1, kRetryButtonX, kRetryButtonY};
        }
        if (!inGame && DrawsPicture(last, "タイトルへ")) {  // the ranking screen
            waitFrames = static_cast<int>(random() % 60);
            return MouseState{1, kRankingToTitleX, kRankingToTitleY};
        }
        // Playing (or counting down): the right tile at times, anywhere otherwise.
        waitFrames = static_cast<int>(random() % 12);
        if (percent(random) < 70)
            NextTileToClick(last, press);
        return press;
    };

    Script script;
    script.keepOnlyLastFrame = true;
    script.frameLimit = games * 2400 + 10000;
    script.mouse = [&](int frame) {
        if (frame != decidedFrame) {
            decided = act(frame);
            decidedFrame = frame;
        }
        return decided;
    };
    EXPECT_EQ(RunGame(script), 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(played, games);
    EXPECT_GT(Recorded().framesPresented, games * 1900) << "every game runs its 1801 frames";
    EXPECT_GT(rankingVisits, games / 100);
    long residentAtEnd = ResidentKb();
    RecordProperty("frames", Recorded().framesPresented);
    RecordProperty("residentKbAtTenth", static_cast<int>(residentAtTenth));
    RecordProperty("residentKbAtEnd", static_cast<int>(residentAtEnd));
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds freed memory in quarantine
    EXPECT_LT(residentAtEnd - residentAtTenth, 1024) << "memory grew by more than 1 MiB";
#endif
    // Every game in the history (a few more than counted here: a random press
    // can leave a results screen before this player reads it), and its best
    // three of each mode are the score tables.
    std::vector<unsigned char> bytes = ReadFile("history.csv");
    std::vector<HistoryEntry> history = ParseHistory(std::string(bytes.begin(), bytes.end()));
    EXPECT_GE(history.size(), static_cast<size_t>(games));
    EXPECT_LT(history.size(), static_cast<size_t>(games + games / 50));
    for (int m = 0; m < 3; ++m) {
        std::vector<int> positive;
        for (const HistoryEntry& entry : history) {
            if (entry.mode == kModes[m].mode && entry.score > 0)
                positive.push_back(entry.score);
        }
        ScoreTable expected = Expected(positive), saved = ReadTable(kModes[m].file);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(saved.score[k], expected.score[k]) << kModes[m].file << " rank " << k + 1;
    }
    for (int m = 0; m < 3; ++m)
        EXPECT_GT(positiveScores_[m].size(), static_cast<size_t>(games / 10)) << kModes[m].file;
}

}  // namespace
