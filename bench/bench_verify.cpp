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

#include "app/game_main.h"
#include "bench/bench_driver.h"
#include "bench/recorded_game.h"
#include "core/game_directory.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_file.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

namespace {

constexpr int kProcessRuns = 20;
// A budget of CPU time instead of a fixed count, so short and long games are both timed over about
// the same span.
constexpr double kCpuSecondsPerMode = 2.0;

}  // namespace

int RunVerifications() {
    // An array, not a pointer to a literal, because mkdtemp writes the name it chose over the X's.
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
        // Each mode has a folder of its own, which the search for the replay file below relies on.
        Replay replay = RecordGame(mode, folder);

        // Set after the recording, so that the verifications run headless whatever platform the
        // recording used.
        UsePlatform(kHeadlessPlatform);
        int runs = 0;
        int64_t start = CpuNs();
        ReplayReached reached;
        while (CpuNs() - start < static_cast<int64_t>(kCpuSecondsPerMode * 1e9)) {
            // Every run is checked, not just the first: it must end with 0, reach a score, and
            // reach the recorded one. A replay that goes astray stops the benchmark instead of
            // lending its time to the figure.
            if (RunReplay(replay, replay.input.frames, reached, GameMain) != 0 || !reached.scored ||
                reached.score != replay.score)
                Die(std::string("the ") + mode.name + " replay did not verify");
            runs += 1;
        }
        // The clock is read again, so the run that went over the budget is counted in both time
        // and number. 400 runs in 2,004 ms make 5.01 ms each, printed as 200 a second.
        double msEach = static_cast<double>(CpuNs() - start) / 1e6 / runs;

        std::vector<double> wallMs;
        std::string file;
        // Keeps the last name listed, so the folder should hold this mode's replay alone.
        for (const std::string& name : ListDirectory((folder + "/replays").c_str()))
            file = folder + "/replays/" + name;
        std::string command =
            std::string("'") + PROGRAM_BINARY + "' --verify '" + file + "' >/dev/null 2>&1";
        // Wall time, unlike the CPU time above: it includes the shell that std::system starts and
        // the program's own loading. The median keeps one slow start from setting the figure.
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
    // Steps out of the temporary directory before removing it; if that fails, rm is not run and
    // the message is printed.
    if (chdir("/") != 0 || std::system(("rm -rf '" + root + "'").c_str()) != 0)
        std::fprintf(stderr, "run_benchmarks: could not remove %s\n", root.c_str());
    return 0;
}
