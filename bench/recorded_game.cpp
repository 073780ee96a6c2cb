/*
 * Plays out a mode's game with a tile-clicking hand, returns its replay with the process left in
 * the game's folder, and reads CPU time for the benchmarks.
 */
#include "bench/recorded_game.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "app/game_main.h"
#include "bench/bench_driver.h"
#include "core/game_directory.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "tests/support/hand_record.h"
#include "tests/support/scripted_platform.h"

Replay RecordGame(const ModeToRecord& mode, const std::string& folder) {
    Replay replay;
    if (!RecordHandGame(TileClickingHand(mode.buttonX, mode.buttonY, 7, [] { return true; }), 2026,
                        folder, replay))
        Die(std::string("no replay was kept of the ") + mode.name + " game");
    if (chdir(folder.c_str()) != 0)  // the benchmarks go on in the game's folder
        Die("cannot enter " + folder);
    return replay;
}

int64_t CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Widened to 64 bits before multiplying, since 3 s is already 3000000000 ns, too large for a
    // signed 32-bit integer.
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
