// The benchmarks' shared driver: a private virtual display, the programs
// under measurement started with their frame probes, real clicks and
// screenshots through the X server, and the figures taken from the probes.
#include "bench/bench_driver.h"

#include <X11/Xutil.h>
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
#include <sstream>

// At 60 Hz this is 16666666 ns; PacingOf judges missed refreshes and long frames against it.
int64_t gRefreshNs = 1000000000LL / 60;

// A monotonic clock, so setting the system time does not disturb deadlines. FrameSeeing compares
// these times with the probe's endNs, so both must come from the same clock.
int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepMs(int ms) {
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Start sets it and Stop puts it back to -1, so only one program can be tracked at a time.
pid_t gRunning = -1;      // the program under measurement, if any
VirtualDisplay gDisplay;  // the private X server

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "run_benchmarks: %s\n", why.c_str());
    // The test matters: kill with -1 would signal every process this user may signal.
    if (gRunning > 0)
        kill(gRunning, SIGKILL);
    StopVirtualDisplay(gDisplay);
    std::exit(1);
}

// A file that cannot be opened reads as empty text, not as an error.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bench gBench;

void MakeWorkDirectory() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/mirutafu-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("cannot make a temporary directory");
    gBench.root = pattern;
    gBench.work = gBench.root + "/game";
    gBench.runtime = gBench.root + "/runtime";
    mkdir(gBench.work.c_str(), 0755);
    // The XDG runtime directory has to be accessible to its owner alone, hence 0700.
    mkdir(gBench.runtime.c_str(), 0700);
    for (const char* folder : {"画像", "音源"}) {
        std::string target = std::string(MIRUTAFU_SOURCE_DIR) + "/assets/" + folder;
        if (symlink(target.c_str(), (gBench.work + "/" + folder).c_str()) != 0)
            Die("cannot link the assets");
    }
}

Run Start(const char* binary, const std::string& name, std::vector<std::string> args) {
    Run run;
    run.name = name;
    std::string tag = std::to_string(gBench.runs++);
    std::string probePath = gBench.root + "/probe" + tag;
    run.log = gBench.root + "/log" + tag;
    // Truncating and then extending the file fills it with zeros, so the probe's counters start at
    // 0.
    int fd = open(probePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(ProbeShared)) != 0)
        Die("cannot make the probe file");
    void* map = mmap(nullptr, sizeof(ProbeShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED)
        Die("cannot map the probe file");
    run.shared = static_cast<ProbeShared*>(map);
    run.frames.reserve(40000);
    // Taken before the fork, so times measured from it include starting the process.
    run.spawnNs = NowNs();
    run.pid = fork();
    gRunning = run.pid;
    // The child leaves by _exit, so the parent's exit handlers and buffered output are not run a
    // second time from its copy.
    if (run.pid == 0) {
        if (chdir(gBench.work.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", gDisplay.name.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", gBench.runtime.c_str(), 1);
        setenv("MIRUTAFU_PROBE", probePath.c_str(), 1);
        int err = open(run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both output streams go to the log, which Sync quotes if the program ends early.
        dup2(err, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(binary)};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // execv needs the null at the end of the list, and returns only when it fails.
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
    // This also reaps the child, so a program that ends before Stop is treated as a failure.
    if (waitpid(run.pid, &status, WNOHANG) == run.pid)
        Die(run.name + " ended early; it said: " + ReadWhole(run.log));
}

void WaitFrames(Run& run, size_t count) {
    // One limit of 120 s for the whole wait, not for each frame.
    int64_t until = NowNs() + 120000 * kMs;
    for (Sync(run); run.frames.size() < count; Sync(run)) {
        if (NowNs() > until)
            Die(run.name + " stopped presenting frames");
        SleepMs(2);
    }
}

void Stop(Run& run) {
    kill(run.pid, SIGTERM);
    // Allows about 5 s, 500 waits of 10 ms, for a normal end before SIGKILL. A pid of -1 records
    // that the child was reaped, so the kill below is skipped.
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
    // The frames already copied stay usable, but Sync must not be called on this run again.
    run.shared = nullptr;
}

void FindWindow(Run& run) {
    for (int i = 0; i < 1000; ++i) {
        Sync(run);
        Window window = static_cast<Window>(run.shared->window.load());
        XWindowAttributes attributes{};
        // The window id is 0 until the probe publishes one, and the window must also be mapped
        // before it can be clicked or shot.
        if (window != 0 && XGetWindowAttributes(gBench.x, window, &attributes) &&
            attributes.map_state == IsViewable) {
            run.window = window;
            // Off every button: a pointer left over one tints it.
            MovePointer(gBench.x, window, 5, 475);
            return;
        }
        SleepMs(10);
    }
    Die(run.name + ": no window appeared (window " + std::to_string(run.shared->window.load()) +
        ")");
}

// The whole window, at whatever size it is.
Screenshot Shoot(const Run& run) {
    return ShootWindow(gBench.x, run.window);
}

void MoveTo(const Run& run, int x, int y) {
    MovePointer(gBench.x, run.window, x, y);
}

// A real click through the X server; returns when the press reached it.
int64_t Click(const Run& run, int x, int y) {
    MoveTo(run, x, y);
    SetLeftButton(gBench.x, true);
    int64_t pressed = NowNs();
    // At 60 Hz a frame lasts about 17 ms, so holding for 30 ms spans at least one whole frame.
    SleepMs(30);
    SetLeftButton(gBench.x, false);
    return pressed;
}

// The first frame whose step saw the button held that was pressed at
// `pressedNs`; none if no step looked within half a second.
size_t FrameSeeing(Run& run, int64_t pressedNs) {
    int64_t until = NowNs() + 500 * kMs;
    for (size_t i = 0;; ++i) {
        while (i >= run.frames.size()) {
            // The time limit is checked only when the recorded frames run out, so those already
            // copied are all examined first.
            if (NowNs() > until)
                return kUnseen;
            SleepMs(2);
            Sync(run);
        }
        // The search starts at frame 0, so the time test is what passes over frames from earlier
        // clicks.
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
        // The field is given with its colon; atol then skips the blanks and stops at the unit. A
        // missing field, or a process that is gone, gives -1.
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

Memory MemoryOf(const Run& run) {
    return Memory{StatusKb(run.pid, "VmHWM:"), StatusKb(run.pid, "VmRSS:")};
}

// Median, 99th percentile and longest of some intervals.
void SetIntervalFigures(Pacing& pacing, std::vector<int64_t> intervals) {
    // Needs at least one interval. Of 600 sorted intervals, the median is number 300 and the 99th
    // percentile number 594, counting from 0.
    std::sort(intervals.begin(), intervals.end());
    pacing.medianMs = static_cast<double>(intervals[intervals.size() / 2]) / 1e6;
    pacing.p99Ms = static_cast<double>(intervals[intervals.size() * 99 / 100]) / 1e6;
    pacing.longestMs = static_cast<double>(intervals.back()) / 1e6;
}

Pacing PacingOf(const Run& run, size_t first, size_t count) {
    std::vector<int64_t> intervals;
    Pacing pacing;
    for (size_t i = first; i < first + count; ++i) {
        // Reads the frame before, so first must be at least 1, and first + count may not pass the
        // recorded frames.
        int64_t interval = run.frames[i].endNs - run.frames[i - 1].endNs;
        intervals.push_back(interval);
        // More than one and a half periods, 25 ms at 60 Hz, counts as one miss however many
        // refreshes the gap covers.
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
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

// Plays by screenshot, clicking the next tile found until the banner shows, then waits for the
// results. The CPU and pacing figures are taken afterwards from the recorded frames, counted from
// clicked, the index of the frame that saw the starting click.
void PlayAGame(Run& run, size_t clicked, GameFigures& game, const char* playScene) {
    int64_t until = NowNs() + 90000 * kMs;
    for (;;) {
        if (NowNs() > until)
            Die(run.name + ": a game did not reach its banner in 90 s");
        // Syncing on every round also keeps the ring from overrunning during the game.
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
    // The countdown is over by about frame 95 after the click, so a window starting at 300 lies
    // inside play.
    game.cpu[playScene].Add(run, clicked + 300, kWindowFrames);
    if (std::string(playScene) == "play, normal")
        game.playPacing = PacingOf(run, clicked + 300, kWindowFrames);
}

void OpenVirtualDisplay(const char* size) {
    if (!(size != nullptr ? StartVirtualDisplay(gDisplay, 0, size) : StartVirtualDisplay(gDisplay)))
        Die("Xvfb did not start");
    gBench.x = OpenTestDisplay(gDisplay.name);
    if (gBench.x == nullptr)
        Die("cannot open the virtual display");
}

// Takes its own copy of the run and stops the program, so the caller's copy is left with a dead
// pid and an unmapped probe.
BareWindow MeasureBareWindow(Run loop) {
    FindWindow(loop);
    WaitFrames(loop, 60);
    size_t first = loop.frames.size() + 1;
    WaitFrames(loop, first + kWindowFrames);
    BareWindow bare;
    bare.cpu.Add(loop, first, kWindowFrames);
    // The span starts at the end of the frame before the window, so kWindowFrames frames are
    // divided by as many intervals.
    bare.presentsPerSecond = static_cast<double>(bare.cpu.presented) * 1e9 /
                             static_cast<double>(loop.frames[first + kWindowFrames - 1].endNs -
                                                 loop.frames[first - 1].endNs);
    Stop(loop);
    return bare;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A floor of 0 or less gives a dash instead of a division; 3 over 2 gives 1.50×.
std::string Ratio(double game, double floor) {
    return floor > 0 ? Fixed(game / floor, 2) + "×" : "–";
}
