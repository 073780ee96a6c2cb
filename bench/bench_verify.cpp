// Replay verifications on the headless platform, as --verify and a server
// run them: one game of each mode, recorded from a player who clicks the next
// tile it sees (with a miss now and then), then verified again and again for
// CPU time; and the real program's `mirutafu --verify FILE`, start to exit.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_directory.h"
#include "app/game_main.h"
#include "bench/bench_driver.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_file.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

namespace {

constexpr int kProcessRuns = 20;
constexpr double kCpuSecondsPerMode = 2.0;

int64_t CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct ModeToRecord {
    const char* name;
    int buttonX, buttonY;
};

// A game of the mode, recorded on the scripted platform from a player who
// sees the screen, and kept by the game as its replay.
Replay RecordGame(const ModeToRecord& mode, const std::string& folder) {
    mkdir(folder.c_str(), 0755);
    if (chdir(folder.c_str()) != 0)
        Die("cannot enter " + folder);
    Script script;
    script.seed = 2026;
    script.keepReplays = true;
    script.closeAfterFrame = 2400;
    script.mouse = TileClickingHand(mode.buttonX, mode.buttonY, 7, [] { return true; });
    ResetScriptedPlatform(script);
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing)))
        Die("cannot make the score files in " + folder);
    GameMain();
    Replay replay;
    std::string name;
    for (const std::string& file : ListDirectory("replays")) {
        if (!LoadReplay(("replays/" + file).c_str(), replay, name))
            Die("the recorded replay cannot be read");
    }
    if (name.empty())
        Die(std::string("no replay was kept of the ") + mode.name + " game");
    return replay;
}

}  // namespace

int RunVerifications() {
    char pattern[] = "/tmp/mirutafu-verify-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("cannot make a temporary directory");
    std::string root = pattern;
    std::printf(
        "| Mode | Score | Frames | CPU per verification (in-process) | Verifications per second "
        "per core | `mirutafu --verify FILE`, start to exit (median of %d) |\n"
        "|---|---:|---:|---:|---:|---:|\n",
        kProcessRuns);
    const ModeToRecord modes[] = {{"normal", kNormalButtonX, kNormalButtonY},
                                  {"hard", kHardButtonX, kHardButtonY},
                                  {"kusomuzu", kKusomuzuButtonX, kKusomuzuButtonY}};
    for (const ModeToRecord& mode : modes) {
        std::fprintf(stderr, "%s...\n", mode.name);
        std::string folder = root + "/" + mode.name;
        Replay replay = RecordGame(mode, folder);

        UsePlatform(kHeadlessPlatform);
        int runs = 0;
        int64_t start = CpuNs();
        ReplayReached reached;
        while (CpuNs() - start < static_cast<int64_t>(kCpuSecondsPerMode * 1e9)) {
            if (RunReplay(replay, replay.input.frames, reached) != 0 || !reached.scored ||
                reached.score != replay.score)
                Die(std::string("the ") + mode.name + " replay did not verify");
            runs += 1;
        }
        double msEach = static_cast<double>(CpuNs() - start) / 1e6 / runs;

        std::vector<double> wallMs;
        std::string file;
        for (const std::string& name : ListDirectory((folder + "/replays").c_str()))
            file = folder + "/replays/" + name;
        std::string command =
            std::string("'") + PROGRAM_BINARY + "' --verify '" + file + "' >/dev/null 2>&1";
        for (int i = 0; i < kProcessRuns; ++i) {
            int64_t began = NowNs();
            if (std::system(command.c_str()) != 0)
                Die("mirutafu --verify failed on " + file);
            wallMs.push_back(static_cast<double>(NowNs() - began) / 1e6);
        }
        std::printf("| %s | %d | %llu | %s ms | %s | %s ms |\n", mode.name, replay.score,
                    static_cast<unsigned long long>(replay.input.frames), Fixed(msEach, 2).c_str(),
                    Fixed(1000.0 / msEach, 0).c_str(), Fixed(Median(wallMs), 1).c_str());
    }
    if (chdir("/") != 0 || std::system(("rm -rf '" + root + "'").c_str()) != 0)
        std::fprintf(stderr, "run_benchmarks: could not remove %s\n", root.c_str());
    return 0;
}
