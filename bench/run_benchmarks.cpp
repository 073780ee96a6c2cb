// Runs the game and the bare SDL2 loop side by side on a private virtual
// display, plays the game with real clicks, and prints a table of figures,
// each beside the bare loop's from the same run. Both programs carry the same
// frame probe, which records every presented frame in a shared file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/frame_probe.h"
#include "tests/support/screens.h"
#include "tests/support/virtual_display.h"

namespace {

constexpr int64_t kMs = 1000000;
// One refresh of the display, as the bare loop runs it (Xvfb's reported rate).
int64_t gRefreshNs = 1000000000LL / 60;
constexpr size_t kWindowFrames = 1000;
constexpr int kStartupRuns = 7;
constexpr int kGamesInARow = 10;

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

pid_t gRunning = -1;      // the program under measurement, if any
VirtualDisplay gDisplay;  // the private X server

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "run_benchmarks: %s\n", why.c_str());
    if (gRunning > 0)
        kill(gRunning, SIGKILL);
    StopVirtualDisplay(gDisplay);
    std::exit(1);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
Bench gBench;

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;  // a window that went away between two requests
}

void MakeWorkDirectory() {
    char pattern[] = "/tmp/mirutafu-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("cannot make a temporary directory");
    gBench.root = pattern;
    gBench.work = gBench.root + "/game";
    gBench.runtime = gBench.root + "/runtime";
    mkdir(gBench.work.c_str(), 0755);
    mkdir(gBench.runtime.c_str(), 0700);
    for (const char* folder : {"画像", "音源"}) {
        std::string target = std::string(MIRUTAFU_SOURCE_DIR) + "/assets/" + folder;
        if (symlink(target.c_str(), (gBench.work + "/" + folder).c_str()) != 0)
            Die("cannot link the assets");
    }
    for (const char* name : {"n.dat", "h.dat", "k.dat"}) {
        std::ofstream(gBench.work + "/" + name, std::ios::binary)
            .write(std::string(48, '\0').data(), 48);
    }
}

Run Start(const char* binary, const std::string& name, std::vector<std::string> args = {}) {
    Run run;
    run.name = name;
    std::string tag = std::to_string(gBench.runs++);
    std::string probePath = gBench.root + "/probe" + tag;
    run.log = gBench.root + "/log" + tag;
    int fd = open(probePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(ProbeShared)) != 0)
        Die("cannot make the probe file");
    void* map = mmap(nullptr, sizeof(ProbeShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        Die("cannot map the probe file");
    run.shared = static_cast<ProbeShared*>(map);
    run.frames.reserve(40000);
    run.spawnNs = NowNs();
    run.pid = fork();
    gRunning = run.pid;
    if (run.pid == 0) {
        if (chdir(gBench.work.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", gDisplay.name.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", gBench.runtime.c_str(), 1);
        setenv("MIRUTAFU_PROBE", probePath.c_str(), 1);
        int err = open(run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(binary)};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(binary, argv.data());
        _exit(127);
    }
    return run;
}

void Sync(Run& run) {
    uint64_t count = run.shared->frames.load(std::memory_order_acquire);
    if (count - run.frames.size() > kProbeRing)
        Die(run.name + ": the probe's ring overran");
    for (uint64_t i = run.frames.size(); i < count; ++i)
        run.frames.push_back(run.shared->ring[i % kProbeRing]);
    int status = 0;
    if (waitpid(run.pid, &status, WNOHANG) == run.pid)
        Die(run.name + " ended early; it said: " + ReadWhole(run.log));
}

void WaitFrames(Run& run, size_t count) {
    int64_t until = NowNs() + 120000 * kMs;
    for (Sync(run); run.frames.size() < count; Sync(run)) {
        if (NowNs() > until)
            Die(run.name + " stopped presenting frames");
        SleepMs(2);
    }
}

void Stop(Run& run) {
    kill(run.pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) {
            run.pid = -1;
            break;
        }
        SleepMs(10);
    }
    if (run.pid > 0) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
    gRunning = -1;
    munmap(run.shared, sizeof(ProbeShared));
    run.shared = nullptr;
}

void FindWindow(Run& run) {
    for (int i = 0; i < 1000; ++i) {
        Sync(run);
        Window window = static_cast<Window>(run.shared->window.load());
        XWindowAttributes attributes{};
        if (window != 0 && XGetWindowAttributes(gBench.x, window, &attributes) &&
            attributes.map_state == IsViewable) {
            run.window = window;
            // Off every button: a pointer left over one tints it.
            int rootX = 0, rootY = 0;
            Window child;
            XTranslateCoordinates(gBench.x, window, DefaultRootWindow(gBench.x), 5, 475, &rootX,
                                  &rootY, &child);
            XTestFakeMotionEvent(gBench.x, -1, rootX, rootY, CurrentTime);
            XSync(gBench.x, False);
            return;
        }
        SleepMs(10);
    }
    Die(run.name + ": no window appeared (window " + std::to_string(run.shared->window.load()) +
        ")");
}

// The whole window, at whatever size it is.
Screenshot Shoot(const Run& run) {
    Screenshot shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(gBench.x, run.window, &attributes))
        return shot;
    XImage* image = XGetImage(gBench.x, run.window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(3 * static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    size_t i = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels[i++] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            shot.pixels[i++] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            shot.pixels[i++] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shot;
}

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

void MoveTo(const Run& run, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(gBench.x, run.window, DefaultRootWindow(gBench.x), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(gBench.x, -1, rootX, rootY, CurrentTime);
    XSync(gBench.x, False);
}

// A real click through the X server; returns when the press reached it.
int64_t Click(const Run& run, int x, int y) {
    MoveTo(run, x, y);
    XTestFakeButtonEvent(gBench.x, 1, True, CurrentTime);
    XSync(gBench.x, False);
    int64_t pressed = NowNs();
    SleepMs(30);
    XTestFakeButtonEvent(gBench.x, 1, False, CurrentTime);
    XSync(gBench.x, False);
    return pressed;
}

// The first frame whose step saw the button held that was pressed at
// `pressedNs`; none if no step looked within half a second.
constexpr size_t kUnseen = static_cast<size_t>(-1);
size_t FrameSeeing(Run& run, int64_t pressedNs) {
    int64_t until = NowNs() + 500 * kMs;
    for (size_t i = 0;; ++i) {
        while (i >= run.frames.size()) {
            if (NowNs() > until)
                return kUnseen;
            SleepMs(2);
            Sync(run);
        }
        if (run.frames[i].endNs > pressedNs && (run.frames[i].buttons & 1) != 0)
            return i;
    }
}

// A click on a button, which the next step must see.
size_t ClickButton(Run& run, int x, int y) {
    size_t frame = FrameSeeing(run, Click(run, x, y));
    if (frame == kUnseen)
        Die(run.name + ": a click on a button was never seen");
    return frame;
}

long StatusKb(pid_t pid, const char* field) {
    std::istringstream status(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

struct Memory {
    long peakKb = 0, residentKb = 0;
};
Memory MemoryOf(const Run& run) {
    return Memory{StatusKb(run.pid, "VmHWM:"), StatusKb(run.pid, "VmRSS:")};
}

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

// Median, 99th percentile and longest of some intervals.
void SetIntervalFigures(Pacing& pacing, std::vector<int64_t> intervals) {
    std::sort(intervals.begin(), intervals.end());
    pacing.medianMs = static_cast<double>(intervals[intervals.size() / 2]) / 1e6;
    pacing.p99Ms = static_cast<double>(intervals[intervals.size() * 99 / 100]) / 1e6;
    pacing.longestMs = static_cast<double>(intervals.back()) / 1e6;
}

Pacing PacingOf(const Run& run, size_t first, size_t count) {
    std::vector<int64_t> intervals;
    Pacing pacing;
    for (size_t i = first; i < first + count; ++i) {
        int64_t interval = run.frames[i].endNs - run.frames[i - 1].endNs;
        intervals.push_back(interval);
        pacing.missedRefreshes += interval > gRefreshNs * 3 / 2;
        pacing.longFrames += run.frames[i].endNs - run.frames[i].wakeNs > gRefreshNs;
    }
    SetIntervalFigures(pacing, intervals);
    return pacing;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// ---- The bare loop ----

struct BareFigures {
    std::vector<double> startupMs;
    CpuUse cpu;      // left alone
    CpuUse busyCpu;  // while screenshots are taken and clicks made, as in a game
    Pacing pacing;
    Memory memory;
    Latency latency;
};

void MeasureBareLoop(BareFigures& bare) {
    Run run = Start(BARE_BINARY, "the bare loop");
    FindWindow(run);
    WaitFrames(run, 60);
    bare.memory = MemoryOf(run);
    size_t first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    std::vector<int64_t> intervals;
    for (size_t i = first; i < first + kWindowFrames; ++i)
        intervals.push_back(run.frames[i].endNs - run.frames[i - 1].endNs);
    std::sort(intervals.begin(), intervals.end());
    gRefreshNs = intervals[intervals.size() / 2];
    bare.cpu.Add(run, first, kWindowFrames);
    bare.pacing = PacingOf(run, first, kWindowFrames);
    // The same work the player does in a game: look at the screen, click.
    first = run.frames.size() + 1;
    for (int i = 0; run.frames.size() < first + kWindowFrames; ++i) {
        Screenshot shot = Shoot(run);
        int x = 0, y = 0;
        FindNextTile(shot, x, y);
        bare.latency.Add(run, Click(run, 40 + (37 * i) % 560, 40 + (53 * i) % 400));
        SleepMs(20);
        Sync(run);
    }
    bare.busyCpu.Add(run, first, kWindowFrames);
    Stop(run);
}

// ---- The game ----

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
void PlayAGame(Run& run, size_t clicked, GameFigures& game, const char* playScene) {
    int64_t until = NowNs() + 90000 * kMs;
    for (;;) {
        if (NowNs() > until)
            Die(run.name + ": a game did not reach its banner in 90 s");
        Sync(run);
        Screenshot shot = Shoot(run);
        if (shot.width == 0)
            continue;
        if (IsBanner(shot))
            break;
        int x = 0, y = 0;
        if (!FindNextTile(shot, x, y)) {
            SleepMs(5);
            continue;
        }
        game.latency.Add(run, Click(run, x, y));
        game.tileClicks += 1;
        SleepMs(20);
    }
    MoveTo(run, 5, 475);  // off the buttons, which the last click may have left hovered
    WaitScreen(run, IsResults, "results");
    // The countdown is 89 frames from the fourth frame after the click (the
    // sixth on a retry); play runs 1801 frames after it.
    game.cpu["countdown"].Add(run, clicked + 8, 80);
    game.cpu[playScene].Add(run, clicked + 300, kWindowFrames);
    if (std::string(playScene) == "play, normal")
        game.playPacing = PacingOf(run, clicked + 300, kWindowFrames);
}

void MeasureGame(GameFigures& game) {
    Run run = Start(GAME_BINARY, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    MoveTo(run, kNormalButtonX, kNormalButtonY);  // a hovered, tinted button
    WaitFrames(run, run.frames.size() + 60);
    game.afterStartup = MemoryOf(run);
    size_t first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    game.cpu["title"].Add(run, first, kWindowFrames);
    game.idlePacing = PacingOf(run, first, kWindowFrames);

    ClickButton(run, kRankingButtonX, kRankingButtonY);
    WaitScreen(run, IsRanking, "ranking");
    first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    game.cpu["ranking"].Add(run, first, kWindowFrames);
    ClickButton(run, kRankingToTitleX, kRankingToTitleY);
    WaitScreen(run, IsTitle, "title");

    std::fprintf(stderr, "  normal game 1 of %d\n", kGamesInARow);
    PlayAGame(run, ClickButton(run, kNormalButtonX, kNormalButtonY), game, "play, normal");
    first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    game.cpu["results"].Add(run, first, kWindowFrames);
    game.afterOneGame = MemoryOf(run);
    for (int i = 1; i < kGamesInARow; ++i) {
        std::fprintf(stderr, "  normal game %d of %d\n", i + 1, kGamesInARow);
        PlayAGame(run, ClickButton(run, kRetryButtonX, kRetryButtonY), game, "play, normal");
    }
    WaitFrames(run, run.frames.size() + 60);
    game.afterTenGames = MemoryOf(run);

    ClickButton(run, kResultsToTitleX, kResultsToTitleY);
    WaitScreen(run, IsTitle, "title");
    std::fprintf(stderr, "  a kusomuzu game\n");
    PlayAGame(run, ClickButton(run, kKusomuzuButtonX, kKusomuzuButtonY), game, "play, kusomuzu");
    Stop(run);
}

// Time from fork to the first presented frame of the title (the game's
// third: two white frames come first) or of the bare loop.
void MeasureStartups(BareFigures& bare, GameFigures& game) {
    for (int i = 0; i < kStartupRuns; ++i) {
        Run loop = Start(BARE_BINARY, "the bare loop");
        WaitFrames(loop, 1);
        bare.startupMs.push_back(static_cast<double>(loop.frames[0].shownNs - loop.spawnNs) / 1e6);
        Stop(loop);
        Run run = Start(GAME_BINARY, "the game");
        WaitFrames(run, 3);
        game.startupMs.push_back(static_cast<double>(run.frames[2].shownNs - run.spawnNs) / 1e6);
        Stop(run);
    }
}

// ---- The long run ----

// The real program left on the title screen for half of `minutes`, then
// playing game after game (retry) for the other half; resident memory is
// sampled every ten seconds.
void Soak(int minutes) {
    Run run = Start(GAME_BINARY, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    std::printf(
        "| Minute | Where | Resident memory | Peak resident memory |\n|---:|---|---:|---:|\n");
    int64_t start = NowNs();
    int64_t half = static_cast<int64_t>(minutes) * 30000 * kMs;
    int64_t nextSample = start;
    long firstKb = 0, lastKb = 0, firstPeakKb = 0, lastPeakKb = 0;
    int games = 0;
    auto sample = [&](const char* where) {
        if (NowNs() < nextSample)
            return;
        Memory memory = MemoryOf(run);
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
        if (NowNs() - start >= 2 * half)
            break;
        clicked = ClickButton(run, kRetryButtonX, kRetryButtonY);
    }
    nextSample = 0;
    sample("end");
    Stop(run);
    std::printf(
        "\n%d games played; resident memory %+.2f MiB from the first sample to the last, "
        "peak %+.2f MiB\n",
        games, static_cast<double>(lastKb - firstKb) / 1024.0,
        static_cast<double>(lastPeakKb - firstPeakKb) / 1024.0);
}

// ---- Instructions per frame, from callgrind ----

struct StepCost {
    int64_t calls = 0;
    int64_t instructions = 0;
};

// Sums, for every call to a function whose name starts with one of
// `functions`, its count and inclusive instructions (callgrind's "calls="
// lines are followed by the cost of those calls, callees included).
std::map<std::string, StepCost> ParseCallgrind(const std::string& path,
                                               const std::vector<std::string>& functions) {
    std::ifstream in(path);
    std::map<std::string, std::string> names;  // "(12)" -> name
    std::map<std::string, StepCost> costs;
    std::string line, callee;
    bool costFollows = false;
    int64_t calls = 0;
    while (std::getline(in, line)) {
        if (costFollows) {
            costFollows = false;
            std::istringstream fields(line);
            std::string position;
            int64_t instructions = 0;
            fields >> position >> instructions;
            for (const std::string& function : functions) {
                if (callee.rfind(function, 0) == 0) {
                    costs[function].calls += calls;
                    costs[function].instructions += instructions;
                }
            }
            continue;
        }
        if (line.rfind("cfn=", 0) == 0) {
            std::string rest = line.substr(4);
            size_t close = rest.find(')');
            std::string id = rest.substr(0, close + 1);
            if (close + 2 < rest.size())
                names[id] = rest.substr(close + 2);
            callee = names[id];
        } else if (line.rfind("fn=", 0) == 0) {
            std::string rest = line.substr(3);
            size_t close = rest.find(')');
            if (close + 2 < rest.size())
                names[rest.substr(0, close + 1)] = rest.substr(close + 2);
        } else if (line.rfind("calls=", 0) == 0) {
            calls = std::atoll(line.c_str() + 6);
            costFollows = true;
        }
    }
    return costs;
}

std::map<std::string, StepCost> MeasureInstructions() {
    std::string dir = gBench.root + "/steps";
    mkdir(dir.c_str(), 0755);
    for (const char* name : {"n.dat", "h.dat", "k.dat"})
        std::ofstream(dir + "/" + name, std::ios::binary).write(std::string(48, '\0').data(), 48);
    std::string out = dir + "/callgrind.out";
    std::string command = "cd '" + dir + "' && valgrind --tool=callgrind --callgrind-out-file='" +
                          out + "' '" + STEPS_BINARY + "' >'" + dir + "/log' 2>&1";
    if (std::system(command.c_str()) != 0)
        Die("the scripted run under callgrind failed: " + ReadWhole(dir + "/log"));
    return ParseCallgrind(out, {"StepTitle(", "StepSetup(", "StepCountdown(", "StepPlay(",
                                "StepFinish(", "StepResults(", "StepRanking(", "RunLoopHead("});
}

// ---- The table ----

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Ratio(double game, double floor) {
    return floor > 0 ? Fixed(game / floor, 2) + "×" : "–";
}

// ---- Displays at other refresh rates ----

// One display rate: the bare loop, then a whole kusomuzu game (its tiles move
// every step, so every frame differs and any frame not presented was dropped).
struct RateFigures {
    double hz = 0;
    double stepsPerSecond = 0, presentsPerSecond = 0;
    Pacing pacing;
    int64_t playFrames = 0, dropped = 0;
    double cpuPer1000 = 0, bareCpuPer1000 = 0, barePresentsPerSecond = 0;
    double inputToPresentMs = 0;
};

void MeasureRate(double hz, const char* gameBinary, RateFigures& figures) {
    figures.hz = hz;
    if (!StartVirtualDisplay(gDisplay, hz))
        Die("X.Org with the dummy driver did not start at " + Fixed(hz, 0) + " Hz");
    gBench.x = XOpenDisplay(gDisplay.name.c_str());
    if (gBench.x == nullptr)
        Die("cannot open the display at " + Fixed(hz, 0) + " Hz");

    Run loop = Start(BARE_BINARY, "the bare loop");
    FindWindow(loop);
    WaitFrames(loop, 60);
    size_t first = loop.frames.size() + 1;
    WaitFrames(loop, first + kWindowFrames);
    CpuUse bare;
    bare.Add(loop, first, kWindowFrames);
    figures.bareCpuPer1000 = bare.MsPer1000();
    figures.barePresentsPerSecond =
        static_cast<double>(bare.presented) * 1e9 /
        static_cast<double>(loop.frames[first + kWindowFrames - 1].endNs -
                            loop.frames[first - 1].endNs);
    Stop(loop);

    Run run = Start(gameBinary, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    size_t clicked = ClickButton(run, kKusomuzuButtonX, kKusomuzuButtonY);
    MoveTo(run, 5, 475);
    WaitScreen(run, IsBanner, "banner", 60);
    WaitScreen(run, IsResults, "results");
    Sync(run);
    // From the click to the results: countdown, 1801 steps of play, banner.
    size_t last = run.frames.size() - 1;
    figures.stepsPerSecond =
        static_cast<double>(last - clicked) * 1e9 /
        static_cast<double>(run.frames[last].wakeNs - run.frames[clicked].wakeNs);
    // Play: from well after the countdown to before the end of the 1801 steps.
    size_t playFirst = clicked + 200, playCount = 1500;
    CpuUse play;
    play.Add(run, playFirst, playCount);
    figures.cpuPer1000 = play.MsPer1000();
    figures.playFrames = static_cast<int64_t>(playCount);
    figures.dropped = play.frames - play.presented;
    int64_t span = run.frames[playFirst + playCount - 1].wakeNs - run.frames[playFirst - 1].wakeNs;
    figures.presentsPerSecond =
        static_cast<double>(play.presented) * 1e9 / static_cast<double>(span);
    std::vector<int64_t> intervals;
    std::vector<double> inputToPresent;
    for (size_t i = playFirst; i < playFirst + playCount; ++i) {
        intervals.push_back(run.frames[i].wakeNs - run.frames[i - 1].wakeNs);
        if (run.frames[i].presented)
            inputToPresent.push_back(
                static_cast<double>(run.frames[i].shownNs - run.frames[i].wakeNs) / 1e6);
    }
    SetIntervalFigures(figures.pacing, intervals);
    figures.inputToPresentMs = Median(inputToPresent);
    Stop(run);
    XCloseDisplay(gBench.x);
    gBench.x = nullptr;
    StopVirtualDisplay(gDisplay);
}

// ---- Window sizes ----

struct SizeFigures {
    std::string name;
    int width = 0, height = 0;
    bool fullscreen = false;
    FieldView view;
    double bareCpuPer1000 = 0, titleCpuPer1000 = 0, playCpuPer1000 = 0;
    int64_t playPresented = 0, playFrames = 0;
};

// Openbox, for full screen; ready once it has announced itself on the root.
pid_t StartWindowManager() {
    pid_t manager = fork();
    if (manager == 0) {
        setenv("DISPLAY", gDisplay.name.c_str(), 1);
        setenv("HOME", gBench.root.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Atom check = XInternAtom(gBench.x, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 500; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(gBench.x, DefaultRootWindow(gBench.x), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &left, &data) == Success) {
            if (data != nullptr)
                XFree(data);
            if (count > 0)
                return manager;
        }
        SleepMs(20);
    }
    Die("Openbox did not start");
}

// The bare loop and the game at one size: the game's window size comes from
// its settings file, as a player's would. Title (a frame that repeats) and
// kusomuzu play (the drifting tiles: every frame drawn anew, scaled).
void MeasureSize(SizeFigures& size) {
    std::vector<std::string> args{std::to_string(size.width), std::to_string(size.height)};
    if (size.fullscreen)
        args.push_back("fullscreen");
    Run loop = Start(BARE_BINARY, "the bare loop at " + size.name, args);
    FindWindow(loop);
    WaitFrames(loop, 60);
    size_t first = loop.frames.size() + 1;
    WaitFrames(loop, first + kWindowFrames);
    CpuUse bare;
    bare.Add(loop, first, kWindowFrames);
    size.bareCpuPer1000 = bare.MsPer1000();
    Stop(loop);

    std::ofstream(gBench.work + "/window.cfg")
        << "window " << (size.fullscreen ? 640 : size.width) << " "
        << (size.fullscreen ? 480 : size.height) << "\nfullscreen " << size.fullscreen << "\n";
    Run run = Start(GAME_BINARY, "the game at " + size.name);
    FindWindow(run);
    const FieldView view = size.view;
    auto shows = [&](bool (*screen)(const Screenshot&)) {
        return [screen, view](const Screenshot& shot) { return screen(FieldOf(shot, view)); };
    };
    WaitScreen(run, shows(IsTitle), "title");
    MoveTo(run, view.WindowX(5), view.WindowY(475));
    WaitFrames(run, run.frames.size() + 60);
    first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    CpuUse title;
    title.Add(run, first, kWindowFrames);
    size.titleCpuPer1000 = title.MsPer1000();

    size_t clicked =
        ClickButton(run, view.WindowX(kKusomuzuButtonX), view.WindowY(kKusomuzuButtonY));
    MoveTo(run, view.WindowX(5), view.WindowY(475));
    WaitFrames(run, clicked + 200 + kWindowFrames);
    CpuUse play;
    play.Add(run, clicked + 200, kWindowFrames);
    size.playCpuPer1000 = play.MsPer1000();
    size.playPresented = play.presented;
    size.playFrames = play.frames;
    Stop(run);
    std::remove((gBench.work + "/window.cfg").c_str());
}

void PrintSizes(const std::vector<SizeFigures>& sizes) {
    std::printf(
        "| Window | Field on the screen | Bare loop, CPU per 1000 frames | Title | Kusomuzu "
        "play (frames presented) | Play / bare loop |\n|---|---|---:|---:|---:|---:|\n");
    for (const SizeFigures& s : sizes) {
        std::printf("| %s | %d × %d at (%d, %d) | %s ms | %s ms | %s ms (%lld of %lld) | %s |\n",
                    s.name.c_str(), s.view.width, s.view.height, s.view.x, s.view.y,
                    Fixed(s.bareCpuPer1000, 1).c_str(), Fixed(s.titleCpuPer1000, 1).c_str(),
                    Fixed(s.playCpuPer1000, 1).c_str(), static_cast<long long>(s.playPresented),
                    static_cast<long long>(s.playFrames),
                    Ratio(s.playCpuPer1000, s.bareCpuPer1000).c_str());
    }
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

void PrintTable(const BareFigures& bare, const GameFigures& game,
                const std::map<std::string, StepCost>& steps) {
    std::printf("| Figure | Game | Bare loop | Ratio | Goal |\n|---|---:|---:|---:|---|\n");
    struct SceneRow {
        const char* scene;
        bool playing;  // compared with the bare loop under the same clicking and screenshots
    };
    for (const SceneRow& row : {SceneRow{"title", false}, SceneRow{"countdown", true},
                                SceneRow{"play, normal", true}, SceneRow{"play, kusomuzu", true},
                                SceneRow{"results", false}, SceneRow{"ranking", false}}) {
        auto found = game.cpu.find(row.scene);
        if (found == game.cpu.end())
            continue;
        const CpuUse& floor = row.playing ? bare.busyCpu : bare.cpu;
        double ms = found->second.MsPer1000();
        std::printf(
            "| CPU per 1000 frames, %s (%lld frames, %lld presented) | %s ms | %s ms%s | %s "
            "| ≤ 1.3× |\n",
            row.scene, static_cast<long long>(found->second.frames),
            static_cast<long long>(found->second.presented), Fixed(ms, 1).c_str(),
            Fixed(floor.MsPer1000(), 1).c_str(), row.playing ? " (clicked)" : "",
            Ratio(ms, floor.MsPer1000()).c_str());
    }
    double gameStart = Median(game.startupMs), bareStart = Median(bare.startupMs);
    std::printf("| Start to first title frame (median of %d) | %s ms | %s ms | %s | ≤ 2× |\n",
                kStartupRuns, Fixed(gameStart, 1).c_str(), Fixed(bareStart, 1).c_str(),
                Ratio(gameStart, bareStart).c_str());
    auto mib = [](long kb) { return Fixed(static_cast<double>(kb) / 1024.0, 1) + " MiB"; };
    std::printf("| Peak resident memory after start-up | %s | %s | %s | – |\n",
                mib(game.afterStartup.peakKb).c_str(), mib(bare.memory.peakKb).c_str(),
                Ratio(static_cast<double>(game.afterStartup.peakKb),
                      static_cast<double>(bare.memory.peakKb))
                    .c_str());
    std::printf("| Peak resident memory after 1 game / after %d | %s / %s | – | +%s | ≤ +1 MiB |\n",
                kGamesInARow, mib(game.afterOneGame.peakKb).c_str(),
                mib(game.afterTenGames.peakKb).c_str(),
                mib(game.afterTenGames.peakKb - game.afterOneGame.peakKb).c_str());
    std::printf("| Resident memory after 1 game / after %d | %s / %s | – | +%s | ≤ +1 MiB |\n",
                kGamesInARow, mib(game.afterOneGame.residentKb).c_str(),
                mib(game.afterTenGames.residentKb).c_str(),
                mib(game.afterTenGames.residentKb - game.afterOneGame.residentKb).c_str());
    auto pacing = [&](const char* where, const Pacing& g) {
        std::printf(
            "| Frame interval, %s: median / p99 / longest | %s / %s / %s ms | %s / %s / %s "
            "ms | – | p99 and longest < %s ms |\n",
            where, Fixed(g.medianMs, 2).c_str(), Fixed(g.p99Ms, 2).c_str(),
            Fixed(g.longestMs, 2).c_str(), Fixed(bare.pacing.medianMs, 2).c_str(),
            Fixed(bare.pacing.p99Ms, 2).c_str(), Fixed(bare.pacing.longestMs, 2).c_str(),
            Fixed(1.5 * static_cast<double>(gRefreshNs) / 1e6, 1).c_str());
        std::printf(
            "| Refreshes missed / frames over one refresh of work, %s (of 1000) | %d / %d "
            "| %d / %d | – | 0 / 0 |\n",
            where, g.missedRefreshes, g.longFrames, bare.pacing.missedRefreshes,
            bare.pacing.longFrames);
    };
    pacing("title (idle)", game.idlePacing);
    pacing("normal play (clicking)", game.playPacing);
    double gameLatency = Median(game.latency.ms), bareLatency = Median(bare.latency.ms);
    std::printf(
        "| Click to presented frame, median / longest (%zu and %zu clicks; %d at the end of play "
        "unread) | %s / %s ms | "
        "%s / %s ms | %s | next frame |\n",
        game.latency.ms.size(), bare.latency.ms.size(), game.latency.unseen,
        Fixed(gameLatency, 1).c_str(),
        Fixed(*std::max_element(game.latency.ms.begin(), game.latency.ms.end()), 1).c_str(),
        Fixed(bareLatency, 1).c_str(),
        Fixed(*std::max_element(bare.latency.ms.begin(), bare.latency.ms.end()), 1).c_str(),
        Ratio(gameLatency, bareLatency).c_str());

    std::printf(
        "\n| Frame step (scripted platform, callgrind) | Frames | Instructions per frame |\n"
        "|---|---:|---:|\n");
    for (const auto& [name, cost] : steps) {
        std::printf("| %s) | %lld | %lld |\n", name.c_str(), static_cast<long long>(cost.calls),
                    static_cast<long long>(cost.calls ? cost.instructions / cost.calls : 0));
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int soakMinutes = 0;
    if (argc == 3 && std::strcmp(argv[1], "--soak") == 0)
        soakMinutes = std::atoi(argv[2]);
    bool rates = argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--rates") == 0;
    bool sizes = argc == 2 && std::strcmp(argv[1], "--sizes") == 0;
    if (argc != 1 && soakMinutes <= 0 && !rates && !sizes) {
        std::fprintf(stderr, "usage: run_benchmarks [--soak MINUTES | --rates [GAME] | --sizes]\n");
        return 2;
    }
    MakeWorkDirectory();
    if (sizes) {
        // A 1920 x 1080 screen under a window manager: 1x, 2x and full screen (2.25x).
        if (!StartVirtualDisplay(gDisplay, 0, "1920x1080"))
            Die("Xvfb did not start");
        gBench.x = XOpenDisplay(gDisplay.name.c_str());
        if (gBench.x == nullptr)
            Die("cannot open the virtual display");
        XSetErrorHandler(IgnoreXErrors);
        pid_t manager = StartWindowManager();
        std::vector<SizeFigures> figures{
            {"640 × 480 (1×)", 640, 480, false, FieldView{0, 0, 640, 480}},
            {"1280 × 960 (2×)", 1280, 960, false, FieldView{0, 0, 1280, 960}},
            {"full screen 1920 × 1080 (2.25×)", 1920, 1080, true, FieldView{240, 0, 1440, 1080}}};
        for (SizeFigures& size : figures) {
            std::fprintf(stderr, "%s...\n", size.name.c_str());
            MeasureSize(size);
        }
        PrintSizes(figures);
        kill(manager, SIGTERM);
        waitpid(manager, nullptr, 0);
        XCloseDisplay(gBench.x);
        StopVirtualDisplay(gDisplay);
        return 0;
    }
    if (rates) {
        // Another build of the game (an earlier version, say) may be measured instead.
        const char* gameBinary = argc == 3 ? argv[2] : GAME_BINARY;
        std::vector<RateFigures> figures;
        for (double hz : {50.0, 60.0, 75.0, 144.0, 240.0}) {
            std::fprintf(stderr, "a display at %.0f Hz...\n", hz);
            figures.emplace_back();
            MeasureRate(hz, gameBinary, figures.back());
        }
        PrintRates(figures);
        return 0;
    }
    if (!StartVirtualDisplay(gDisplay))
        Die("Xvfb did not start");
    gBench.x = XOpenDisplay(gDisplay.name.c_str());
    if (gBench.x == nullptr)
        Die("cannot open the virtual display");
    XSetErrorHandler(IgnoreXErrors);
    if (soakMinutes > 0) {
        Soak(soakMinutes);
        StopVirtualDisplay(gDisplay);
        return 0;
    }

    BareFigures bare;
    GameFigures game;
    std::fprintf(stderr, "instructions per frame step (callgrind)...\n");
    std::map<std::string, StepCost> steps = MeasureInstructions();
    std::fprintf(stderr, "start-up times...\n");
    MeasureStartups(bare, game);
    std::fprintf(stderr, "the bare loop...\n");
    MeasureBareLoop(bare);
    std::fprintf(stderr, "the game: title, ranking, %d normal games and a kusomuzu game...\n",
                 kGamesInARow);
    MeasureGame(game);

    PrintTable(bare, game, steps);
    XCloseDisplay(gBench.x);
    StopVirtualDisplay(gDisplay);
    if (std::system(("rm -rf '" + gBench.root + "'").c_str()) != 0)
        std::fprintf(stderr, "run_benchmarks: could not remove %s\n", gBench.root.c_str());
    return 0;
}
