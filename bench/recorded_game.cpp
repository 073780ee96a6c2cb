#include "bench/recorded_game.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "app/game_main.h"
#include "bench/bench_driver.h"
#include "core/game_directory.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "tests/support/scripted_platform.h"

bool RecordGameBy(const std::function<MouseState(int)>& hand, uint32_t seed,
                  const std::string& folder, Replay& replay) {
    mkdir(folder.c_str(), 0755);
    if (chdir(folder.c_str()) != 0)
        Die("cannot enter " + folder);
    Script script;
    script.seed = seed;
    script.keepReplays = true;
    script.closeAfterFrame = 2600;
    script.mouse = hand;
    ResetScriptedPlatform(script);
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing)))
        Die("cannot make the score files in " + folder);
    GameMain();
    std::string name;
    for (const std::string& file : ListDirectory("replays")) {
        if (!LoadReplay(("replays/" + file).c_str(), replay, name))
            Die("the recorded replay cannot be read");
    }
    return !name.empty();
}

Replay RecordGame(const ModeToRecord& mode, const std::string& folder) {
    Replay replay;
    if (!RecordGameBy(TileClickingHand(mode.buttonX, mode.buttonY, 7, [] { return true; }), 2026,
                      folder, replay))
        Die(std::string("no replay was kept of the ") + mode.name + " game");
    return replay;
}

int64_t CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
