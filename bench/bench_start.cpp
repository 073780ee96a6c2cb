// Start-up: from fork to the first picture the player sees, read from the
// window's pixels as the driver polls them (the game's title, the bare
// loop's white); the median of several starts.
#include <cstdio>
#include <vector>

#include "bench/bench_driver.h"

namespace {

bool IsWhite(const Screenshot& shot) {
    for (int y : {40, 240, 440})
        for (int x : {40, 320, 600})
            if (!Near(shot.At(x, y), Rgb{255, 255, 255}, 2))
                return false;
    return true;
}

// Polls the window until it shows `ready`; the time since the fork.
template <typename Ready>
double MsToPicture(Run& run, Ready ready) {
    int64_t until = NowNs() + 20000 * kMs;
    while (NowNs() < until) {
        Sync(run);
        Window window = static_cast<Window>(run.shared->window.load());
        if (window != 0) {
            run.window = window;
            Screenshot shot = Shoot(run);
            int64_t seenNs = NowNs();
            if (shot.width >= 640 && ready(shot))
                return static_cast<double>(seenNs - run.spawnNs) / 1e6;
        }
        SleepMs(1);
    }
    Die(run.name + ": its first picture did not appear");
}

}  // namespace

StartupFigures MeasureStartups() {
    StartupFigures figures;
    for (int i = 0; i < kStartupRuns; ++i) {
        Run loop = Start(BARE_BINARY, "the bare loop");
        figures.barePictureMs.push_back(MsToPicture(loop, IsWhite));
        Stop(loop);
        Run game = Start(GAME_BINARY, "the game");
        figures.gamePictureMs.push_back(MsToPicture(game, IsTitle));
        Stop(game);
    }
    return figures;
}

int RunStartups() {
    OpenVirtualDisplay();
    StartupFigures figures = MeasureStartups();
    std::printf("| Start to | Game (median of %d) | Bare loop | Ratio | Goal |\n", kStartupRuns);
    std::printf("|---|---:|---:|---:|---|\n");
    PrintStartupRows(figures);
    XCloseDisplay(gBench.x);
    StopVirtualDisplay(gDisplay);
    return 0;
}

void PrintStartupRows(const StartupFigures& figures) {
    double game = Median(figures.gamePictureMs), bare = Median(figures.barePictureMs);
    std::printf(
        "| Start to first title picture in the window (polled) | %s ms | %s ms | %s | ≤ 1.2× |\n",
        Fixed(game, 1).c_str(), Fixed(bare, 1).c_str(), Ratio(game, bare).c_str());
}
