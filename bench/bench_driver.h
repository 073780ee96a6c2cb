// The benchmarks' shared driver (bench_driver.cpp) and the figures every
// benchmark takes; one file per benchmark beside it (bench_*.cpp), and
// run_benchmarks.cpp choosing among them.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/frame_probe.h"
#include "tests/support/screens.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x_display.h"

constexpr int64_t kMs = 1000000;
// One refresh of the display, as the bare loop runs it (Xvfb's reported rate).
extern int64_t gRefreshNs;
constexpr size_t kWindowFrames = 1000;
constexpr int kStartupRuns = 7;
constexpr int kGamesInARow = 10;
constexpr size_t kUnseen = static_cast<size_t>(-1);

extern pid_t gRunning;           // the program under measurement, if any
extern VirtualDisplay gDisplay;  // the private X server

int64_t NowNs();
void SleepMs(int ms);
[[noreturn]] void Die(const std::string& why);
std::string ReadWhole(const std::string& path);

// One process of the game or the bare loop, with what its probe recorded.
struct Run {
    std::string name;
    pid_t pid = -1;
    int64_t spawnNs = 0;
    ProbeShared* shared = nullptr;
    std::vector<ProbeFrame> frames;
    std::string log;
    Window window = 0;
};

struct Bench {
    std::string root, work, runtime;
    Display* x = nullptr;
    int runs = 0;
};

extern Bench gBench;

// A work directory with the assets linked in; the game makes its score files.
void MakeWorkDirectory();
Run Start(const char* binary, const std::string& name, std::vector<std::string> args = {});
void Sync(Run& run);
void WaitFrames(Run& run, size_t count);
void Stop(Run& run);
void FindWindow(Run& run);
// The whole window, at whatever size it is.
Screenshot Shoot(const Run& run);
void MoveTo(const Run& run, int x, int y);
// A real click through the X server; returns when the press reached it.
int64_t Click(const Run& run, int x, int y);
// The first frame whose step saw the button held that was pressed at
// `pressedNs`; none if no step looked within half a second.
size_t FrameSeeing(Run& run, int64_t pressedNs);
// A click on a button, which the next step must see.
size_t ClickButton(Run& run, int x, int y);
long StatusKb(pid_t pid, const char* field);

template <typename Ready>
void WaitScreen(Run& run, Ready ready, const char* what, int seconds = 20) {
    int64_t until = NowNs() + seconds * 1000 * kMs;
    Screenshot shot;
    while (NowNs() < until) {
        Sync(run);
        shot = Shoot(run);
        if (shot.width > 0 && ready(shot))
            return;
        SleepMs(20);
    }
    // Kept for whoever looks into it.
    std::string path = "/tmp/run_benchmarks-" + std::string(what) + ".ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << shot.width << " " << shot.height << " 255\n";
    out.write(reinterpret_cast<const char*>(shot.pixels.data()),
              static_cast<std::streamsize>(shot.pixels.size()));
    Die(run.name + ": the " + what + " screen did not appear (last seen in " + path + ")");
}

struct Memory {
    long peakKb = 0, residentKb = 0;
};

// CPU time and frames over stretches of frames, summed.
struct CpuUse {
    int64_t cpuNs = 0;
    int64_t frames = 0;
    int64_t presented = 0;
    void Add(const Run& run, size_t first, size_t count) {
        cpuNs += run.frames[first + count - 1].cpuNs - run.frames[first - 1].cpuNs;
        frames += static_cast<int64_t>(count);
        for (size_t i = first; i < first + count; ++i)
            presented += run.frames[i].presented != 0;
    }
    double MsPer1000() const {
        return frames == 0
                   ? 0
                   : static_cast<double>(cpuNs) / 1e6 * 1000.0 / static_cast<double>(frames);
    }
};

struct Pacing {
    double medianMs = 0, p99Ms = 0, longestMs = 0;
    int missedRefreshes = 0;  // intervals of more than one and a half refreshes
    int longFrames = 0;       // frames whose work, wake-up to presented, took over a refresh
};

// Click to the present of the first frame whose step saw it, in ms.
struct Latency {
    std::vector<double> ms;
    int unseen = 0;  // clicks that landed as the game ended, when no step reads the mouse
    void Add(Run& run, int64_t pressedNs) {
        size_t frame = FrameSeeing(run, pressedNs);
        if (frame == kUnseen) {
            unseen += 1;
            return;
        }
        ms.push_back(static_cast<double>(run.frames[frame].shownNs - pressedNs) / 1e6);
    }
};

Memory MemoryOf(const Run& run);
// Median, 99th percentile and longest of some intervals.
void SetIntervalFigures(Pacing& pacing, std::vector<int64_t> intervals);
Pacing PacingOf(const Run& run, size_t first, size_t count);
double Median(std::vector<double> values);

struct GameFigures {
    std::vector<double> startupMs;
    std::map<std::string, CpuUse> cpu;
    Pacing idlePacing, playPacing;
    Memory afterStartup, afterOneGame, afterTenGames;
    Latency latency;
    int tileClicks = 0;
};

// Plays from the click on a mode or retry button to the results screen,
// clicking the next tile as soon as it is seen.
void PlayAGame(Run& run, size_t clicked, GameFigures& game, const char* playScene);

// The private X server (of `size`, or Xvfb's own), opened for the driver.
void OpenVirtualDisplay(const char* size = nullptr);

// The bare loop's window once settled: CPU and presents over kWindowFrames
// frames; the loop is stopped.
struct BareWindow {
    CpuUse cpu;
    double presentsPerSecond = 0;
};
BareWindow MeasureBareWindow(Run loop);

std::string Fixed(double value, int decimals);
std::string Ratio(double game, double floor);

// Start-up times (bench_start.cpp): to the first picture in the window, for
// the game (its title) and the bare loop (white).
struct StartupFigures {
    std::vector<double> gamePictureMs, barePictureMs;
};
StartupFigures MeasureStartups();
void PrintStartupRows(const StartupFigures& figures);

// The benchmarks, each printing its table on stdout; the exit code.
int RunMainTable();              // bench_table.cpp: every scene against the bare loop
int RunSoak(int minutes);        // bench_soak.cpp
int RunRates(const char* game);  // bench_rates.cpp
int RunSizes();                  // bench_sizes.cpp
int RunStartups();               // bench_start.cpp
int RunWineStartups(const char* game, const char* bare);  // bench_start.cpp
int RunVerifications();                                   // bench_verify.cpp
