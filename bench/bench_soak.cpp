// The long run: the real program on the title, then playing, its memory
// sampled.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_driver.h"

// The real program left on the title screen for half of `minutes`, then
// playing game after game (retry) for the other half; resident memory is
// sampled every ten seconds.
int RunSoak(int minutes) {
    OpenVirtualDisplay();
    Run run = Start(GAME_BINARY, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    std::printf(
        "| Minute | Where | Resident memory | Peak resident memory |\n|---:|---|---:|---:|\n");
    int64_t start = NowNs();
    // Half of the run in nanoseconds: each of the `minutes` gives 30,000 ms to either half, so 60
    // minutes make 30 on the title and 30 in play.
    int64_t half = static_cast<int64_t>(minutes) * 30000 * kMs;
    int64_t nextSample = start;
    long firstKb = 0, lastKb = 0, firstPeakKb = 0, lastPeakKb = 0;
    int games = 0;
    // Returns at once until nextSample is due, so the title loop may ask every 200 ms. The due
    // time moves on ten seconds from itself, not from now, so that lateness does not add up.
    // During play it is asked once a game, so a game longer than ten seconds gives one row.
    auto sample = [&](const char* where) {
        if (NowNs() < nextSample)
            return;
        Memory memory = MemoryOf(run);
        // Zero stands for no sample yet; the first one taken becomes the base of the closing
        // differences.
        if (firstKb == 0) {
            firstKb = memory.residentKb;
            firstPeakKb = memory.peakKb;
        }
        lastKb = memory.residentKb;
        lastPeakKb = memory.peakKb;
        std::printf("| %.1f | %s | %.1f MiB | %.1f MiB |\n",
                    static_cast<double>(NowNs() - start) / 60e9, where,
                    static_cast<double>(memory.residentKb) / 1024.0,
                    static_cast<double>(memory.peakKb) / 1024.0);
        std::fflush(stdout);
        nextSample += 10000 * kMs;
    };
    while (NowNs() - start < half) {
        Sync(run);
        sample("title");
        SleepMs(200);
    }
    GameFigures game;
    size_t clicked = ClickButton(run, kNormalButtonX, kNormalButtonY);
    for (;;) {
        PlayAGame(run, clicked, game, "play, normal");
        games += 1;
        sample("results");
        // Looked at between games, so the last game is played out past the time, and one is played
        // even when `minutes` is 0.
        if (NowNs() - start >= 2 * half)
            break;
        clicked = ClickButton(run, kRetryButtonX, kRetryButtonY);
    }
    // A due time in the past forces the closing sample, however recent the one before it.
    nextSample = 0;
    sample("end");
    Stop(run);
    std::printf(
        "\n%d games played; resident memory %+.2f MiB from the first sample to the last, "
        "peak %+.2f MiB\n",
        games, static_cast<double>(lastKb - firstKb) / 1024.0,
        static_cast<double>(lastPeakKb - firstPeakKb) / 1024.0);
    StopVirtualDisplay(gDisplay);
    return 0;
}
