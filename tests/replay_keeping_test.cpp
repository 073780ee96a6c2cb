// The replays/ folder at a game's save: a folder of thousands of files (put
// there, or left by a crash) shrinks a little at every save, the crash's
// temporary files first, so no save costs more than a few removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "history/history.h"
#include "platform/system/system_files.h"
#include "replay/replay_folder.h"
#include "tests/support/game_fixture.h"

namespace {

class ReplayKeepingTest : public GameTest {};

TEST_F(ReplayKeepingTest, ASaveAmongThousandsOfReplaysRemovesAFewTheOldestFirst) {
    WriteEmptyScoreFiles();
    ASSERT_TRUE(MakeDirectory(kReplayFolder));
    std::vector<std::string> planted;
    for (int i = 0; i < 5000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2025%02d%02d-%06d-hard-%d.replay", 1 + i / 400 % 12,
                      1 + i % 28, i, i % 30);
        planted.push_back(name);
    }
    planted.push_back("20250101-000000-hard-3.replay.tmp");  // a crash's
    for (const std::string& name : planted)
        std::ofstream(std::string(kReplayFolder) + "/" + name) << "x";

    Script script;
    script.closeAfterFrame = 2600;
    script.mouse = TileClickingHand(kNormalButtonX, kNormalButtonY, 3,
                                    [this] { return !FileExists(kHistoryFile); });
    ASSERT_EQ(RunGame(script), 0);

    std::vector<std::string> left = ListDirectory(kReplayFolder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left.size(), planted.size() + 1 - kPrunedAtOnce) << "a few removed, one kept";
    EXPECT_FALSE(std::binary_search(left.begin(), left.end(), planted.back()))
        << "the crash's temporary file went first";
    EXPECT_FALSE(std::binary_search(left.begin(), left.end(), planted[0])) << "then the oldest";
    EXPECT_TRUE(std::binary_search(left.begin(), left.end(), planted[4999])) << "not the newest";
    std::string history, reason;
    ASSERT_TRUE(ReadFileWhole(kHistoryFile, 1 << 20, history, reason)) << reason;
    std::vector<HistoryEntry> games = ParseHistory(history);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(std::binary_search(left.begin(), left.end(), games[0].replay))
        << "the new game's replay kept";
    // Each mode's best stays for good: hard's 29s, the earliest of them first.
    EXPECT_TRUE(std::binary_search(left.begin(), left.end(), planted[29]));
}

}  // namespace
