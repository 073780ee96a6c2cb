// Displays at other refresh rates (X.Org's dummy driver): steps per
// second, frame intervals, presents and dropped frames.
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

namespace {

// One display rate: the bare loop, then a whole kusomuzu game (its tiles move
// every step, so every frame differs and any frame not presented was dropped).
struct RateFigures {
    double hz = 0;
    // Steps are counted over the whole game, from the click to the results, while presents, like
    // the fields for play below, are counted over a stretch of play alone.
    double stepsPerSecond = 0, presentsPerSecond = 0;
    Pacing pacing;
    int64_t playFrames = 0, dropped = 0;
    double cpuPer1000 = 0, bareCpuPer1000 = 0, barePresentsPerSecond = 0;
    double inputToPresentMs = 0;
};

// Each rate gets a display of its own, started and stopped here. Any failure ends the program
// through Die, so the figures are complete whenever this returns.
void MeasureRate(double hz, const char* gameBinary, RateFigures& figures) {
    figures.hz = hz;
    if (!StartVirtualDisplay(gDisplay, hz))
        Die("X.Org with the dummy driver did not start at " + Fixed(hz, 0) + " Hz");
    gBench.x = OpenTestDisplay(gDisplay.name);
    if (gBench.x == nullptr)
        Die("cannot open the display at " + Fixed(hz, 0) + " Hz");

    // The bare loop is measured and stopped before the game starts, so the two never compete for
    // the CPU or the display.
    BareWindow bare = MeasureBareWindow(Start(BARE_BINARY, "the bare loop"));
    figures.bareCpuPer1000 = bare.cpu.MsPer1000();
    figures.barePresentsPerSecond = bare.presentsPerSecond;

    Run run = Start(gameBinary, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    // The frame that saw the press is the origin of every range of frames below.
    size_t clicked = ClickButton(run, kKusomuzuButtonX, kKusomuzuButtonY);
    MoveTo(run, 5, 475);
    // At 60 steps a second the 1801 steps alone take about 30 s, longer than WaitScreen's default
    // of 20.
    WaitScreen(run, IsBanner, "banner", 60);
    WaitScreen(run, IsResults, "results");
    Sync(run);
    // From the click to the results: countdown, 1801 steps of play, banner.
    size_t last = run.frames.size() - 1;
    // Intervals are counted, not frames: 2100 steps between two wake-ups 35 s apart give 60.00.
    figures.stepsPerSecond =
        static_cast<double>(last - clicked) * 1e9 /
        static_cast<double>(run.frames[last].wakeNs - run.frames[clicked].wakeNs);
    // Play: from well after the countdown to before the end of the 1801 steps.
    size_t playFirst = clicked + 200, playCount = 1500;
    // Add reads the frame before the first for its CPU baseline. The stretch ends at clicked +
    // 1699, short of the 1801 steps.
    CpuUse play;
    play.Add(run, playFirst, playCount);
    figures.cpuPer1000 = play.MsPer1000();
    figures.playFrames = static_cast<int64_t>(playCount);
    figures.dropped = play.frames - play.presented;
    // The span also starts at the frame before, so it holds exactly playCount intervals: 1500
    // presents in 25 s are 60.0 a second.
    int64_t span = run.frames[playFirst + playCount - 1].wakeNs - run.frames[playFirst - 1].wakeNs;
    figures.presentsPerSecond =
        static_cast<double>(play.presented) * 1e9 / static_cast<double>(span);
    std::vector<int64_t> intervals;
    std::vector<double> inputToPresent;
    for (size_t i = playFirst; i < playFirst + playCount; ++i) {
        intervals.push_back(run.frames[i].wakeNs - run.frames[i - 1].wakeNs);
        // Frames that were not presented are left out, so the median speaks only of pictures
        // shown.
        if (run.frames[i].presented)
            inputToPresent.push_back(
                static_cast<double>(run.frames[i].shownNs - run.frames[i].wakeNs) / 1e6);
    }
    SetIntervalFigures(figures.pacing, intervals);
    figures.inputToPresentMs = Median(inputToPresent);
    Stop(run);
    // The connection is closed before its server stops, because Xlib ends the process when it
    // finds the server gone.
    XCloseDisplay(gBench.x);
    gBench.x = nullptr;
    StopVirtualDisplay(gDisplay);
}

void PrintRates(const std::vector<RateFigures>& rates) {
    std::printf(
        "| Display | Steps per second (whole game) | Frame interval median / p99 / longest | "
        "Presents per second (bare loop) | Dropped (of play frames) | CPU per 1000 steps "
        "(bare loop per 1000 frames) | Input read to present, median |\n"
        "|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const RateFigures& r : rates) {
        std::printf(
            "| %s Hz | %s | %s / %s / %s ms | %s (%s) | %lld of %lld | %s ms (%s ms) | %s ms |\n",
            Fixed(r.hz, 0).c_str(), Fixed(r.stepsPerSecond, 2).c_str(),
            Fixed(r.pacing.medianMs, 2).c_str(), Fixed(r.pacing.p99Ms, 2).c_str(),
            Fixed(r.pacing.longestMs, 2).c_str(), Fixed(r.presentsPerSecond, 1).c_str(),
            Fixed(r.barePresentsPerSecond, 1).c_str(), static_cast<long long>(r.dropped),
            static_cast<long long>(r.playFrames), Fixed(r.cpuPer1000, 1).c_str(),
            Fixed(r.bareCpuPer1000, 1).c_str(), Fixed(r.inputToPresentMs, 1).c_str());
    }
}

}  // namespace

int RunRates(const char* gameBinary) {
    std::vector<RateFigures> figures;
    for (double hz : {50.0, 60.0, 75.0, 144.0, 240.0}) {
        std::fprintf(stderr, "a display at %.0f Hz...\n", hz);
        // The element is added first and filled in place; the reference holds because the vector
        // does not grow during the call.
        figures.emplace_back();
        MeasureRate(hz, gameBinary, figures.back());
    }
    // The table is printed after the last rate, so a rate that fails leaves no partial table on
    // stdout.
    PrintRates(figures);
    return 0;
}
