// The Linux build's screens of the look replay (tests/support/look_fixture.h):
// each one comes, and with MIRUTAFU_LOOK_DIR set they are saved there with
// the replay, for tools/test_windows.sh and tools/test_web.sh to compare the
// other builds with.
#include <cstdlib>
#include <fstream>

#include "replay/replay_file.h"
#include "tests/support/look_fixture.h"

namespace {

// A score table of 48 bytes: three scores, then their years, months and
// days, little-endian 32-bit integers.
std::string Table(const int (&fields)[12]) {
    std::string bytes;
    for (int field : fields) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(static_cast<uint32_t>(field) >> (8 * i));
    }
    return bytes;
}

// A normal game: the title for 60 frames, a click on ノーマルモード, then no
// hand until the results have been shown for about seven seconds. The date
// and the tables are the replay's own, so every build shows the same; the
// game's 0 enters the normal table third, above a negative score: the
// results show three dated entries, one in red, and the congratulation.
std::vector<unsigned char> LookReplay() {
    Replay replay;
    replay.input.seed = 20261216;
    int date[6] = {2026, 12, 16, 9, 5, 7};
    std::copy(date, date + 6, replay.input.date);
    const int normal[12] = {48, 31, -2, 2026, 2026, 2025, 11, 12, 1, 3, 9, 28};
    const int empty[12] = {};
    for (int i = 0; i < 3; ++i) {
        replay.scoreFilePresent[i] = true;
        std::string table = Table(i == 0 ? normal : empty);
        replay.scoreFile[i].assign(table.begin(), table.end());
    }
    replay.score = 0;
    for (int frame = 0; frame < 2500; ++frame)
        AppendFrameInput(replay.input,
                         FrameInput{frame == 60 ? 1 : 0, kNormalButtonX, kNormalButtonY});
    return EncodeReplay(replay);
}

TEST_F(LookTest, TheLinuxBuildsScreensOfTheLookReplayComeAndAreKeptForTheOtherBuilds) {
    std::vector<unsigned char> bytes = LookReplay();
    std::string replay = root_ + "/look.replay";
    std::ofstream(replay, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::vector<Screenshot> shots = ShootTheLook(replay, 10);
    for (int i = 0; i < kLookScreenCount; ++i)
        ASSERT_EQ(shots[i].width, 640) << kLookScreens[i] << " never came, or not at 640 x 480";
    const char* keep = std::getenv("MIRUTAFU_LOOK_DIR");
    if (keep == nullptr)
        return;
    std::ofstream(std::string(keep) + "/look.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    for (int i = 0; i < kLookScreenCount; ++i)
        EXPECT_TRUE(SavePpm(std::string(keep) + "/" + kLookScreens[i] + ".ppm", shots[i]));
}

}  // namespace
