// One game, one record, whatever the moment of a crash: the end of a game
// (its replay, its score file, its history line) killed with SIGKILL at each
// of its file operations in turn, then the real program started again: the
// table, the history and the replays agree and no temporary file is left.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "history/history.h"
#include "replay/replay_folder.h"
#include "tests/support/real_window_fixture.h"

namespace {

constexpr const char* kCalls = "openat,write,fsync,fdatasync,rename,renameat,renameat2,mkdir";

class CrashRecoveryTest : public RealWindowTest {
protected:
    // The scripted game in the working directory, killed at the `when`-th
    // call of `call`; whether it was killed.
    bool RunKilledAt(const std::string& call, int when) {
        // No LeakSanitizer under a tracer (in a sanitized build), where it cannot run.
        std::string tracer =
            "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=" + call +
            " -e inject=" + call + ":signal=KILL:when=" + std::to_string(when);
        std::string code = Output("cd " + Quote(work_) + " && " + tracer + " " +
                                  Quote(SCRIPTED_GAME) + " >/dev/null 2>&1; echo $?");
        return code != "0\n";
    }

    // The file operations of a whole uninterrupted run, by system call
    // (strace counts the calls of each on its own).
    std::map<std::string, int> CountCalls() {
        std::string trace = root_ + "/calls.trace";
        Output("cd " + Quote(work_) + " && ASAN_OPTIONS=detect_leaks=0 strace -qq -o " +
               Quote(trace) + " -e trace=" + kCalls + " " + Quote(SCRIPTED_GAME) + " 2>/dev/null");
        std::map<std::string, int> calls;
        std::istringstream lines(ReadText(trace));
        for (std::string line; std::getline(lines, line);) {
            size_t open = line.find('(');
            if (open != std::string::npos && open > 0)
                calls[line.substr(0, open)] += 1;
        }
        return calls;
    }

    // The real program's start, up to where it finds no display (the game
    // is completed before the window is opened); what it said.
    std::string Restart() {
        const char* sanitizer = std::getenv("MIRUTAFU_GAME_ASAN_OPTIONS");
        return Output("cd " + Quote(work_) + " && env -u DISPLAY XDG_RUNTIME_DIR=" +
                      Quote(runtime_) + " ASAN_OPTIONS=" + Quote(sanitizer ? sanitizer : "") + " " +
                      Quote(Program()) + " 2>&1");
    }

    void Reset() {
        Output("rm -rf " + Quote(work_ + "/replays") + " " + Quote(work_) + "/history.csv " +
               Quote(work_) + "/*.tmp " + Quote(work_) + "/*.new");
        for (const char* name : {"n.dat", "h.dat", "k.dat"})
            WriteScoreFile(name, {});
    }

    std::vector<int> ReadScores(const std::string& name) {
        return {ScoreField(name, 0), ScoreField(name, 1), ScoreField(name, 2)};
    }

    // The three records agree: the game is in all of them or in none.
    void ExpectAgreement(const std::string& when) {
        EXPECT_EQ(Output("cd " + Quote(work_) + " && find . -name '*.tmp' -o -name '*.new'"), "")
            << when << ": a temporary file was left";
        std::vector<std::string> replays;
        std::string listing = Output("ls " + Quote(work_ + "/replays") + " 2>/dev/null");
        for (size_t start = 0; start < listing.size();) {
            size_t end = listing.find('\n', start);
            replays.push_back(listing.substr(start, end - start));
            start = end + 1;
        }
        std::vector<HistoryEntry> history = ParseHistory(ReadText(work_ + "/history.csv"));
        std::vector<int> normal = ReadScores("n.dat");
        EXPECT_EQ(ReadScores("h.dat"), std::vector<int>({0, 0, 0})) << when;
        EXPECT_EQ(ReadScores("k.dat"), std::vector<int>({0, 0, 0})) << when;
        ASSERT_LE(replays.size(), 1u) << when;
        if (replays.empty()) {
            EXPECT_TRUE(history.empty()) << when << ": a history line with no replay";
            EXPECT_EQ(normal, std::vector<int>({0, 0, 0})) << when << ": a score with no replay";
            return;
        }
        std::string mode;
        int score = 0;
        ASSERT_TRUE(ParseReplayFileName(replays[0], mode, score)) << replays[0];
        ASSERT_EQ(history.size(), 1u) << when << ": the replay's game in the history once";
        EXPECT_EQ(history[0].replay, replays[0]) << when;
        EXPECT_EQ(history[0].score, score) << when;
        EXPECT_EQ(normal, std::vector<int>({score, 0, 0})) << when << ": the score in its table";
    }
};

TEST_F(CrashRecoveryTest, AGameKilledAtAnyFileOperationIsInAllRecordsOrNoneAfterARestart) {
    std::map<std::string, int> calls = CountCalls();
    ASSERT_GE(calls["fsync"], 4) << "the run's file operations were counted";
    int points = 0, killed = 0, completed = 0;
    for (const auto& [call, count] : calls) {
        for (int when = 1; when <= count; ++when) {
            Reset();
            points += 1;
            killed += RunKilledAt(call, when);
            std::string said = Restart();
            completed += said.find("was completed from replays/") != std::string::npos;
            ExpectAgreement("killed at " + call + " " + std::to_string(when) + " (" + said + ")");
        }
    }
    EXPECT_EQ(killed, points) << "every operation was a kill point";
    Reset();
    EXPECT_FALSE(RunKilledAt("fsync", 1000)) << "a run with no kill";
    ExpectAgreement("not killed");
    EXPECT_GE(completed, 5) << "kills after the replay was kept were completed from it";
    RecordProperty("killPoints", killed);
    RecordProperty("completedFromTheReplay", completed);
}

}  // namespace
