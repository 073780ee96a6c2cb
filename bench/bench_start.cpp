// Start-up: from fork to the first picture the player sees, read from the
// window's pixels as the driver polls them (the game's title, the bare
// loop's white); the median of several starts.
#include <X11/Xatom.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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

// A top-level window of the display captioned `name` (_NET_WM_NAME, as
// SDL and Wine set it), or 0.
Window WindowNamed(const std::string& name) {
    Atom netName = XInternAtom(gBench.x, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(gBench.x, "UTF8_STRING", False);
    Window root = DefaultRootWindow(gBench.x), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(gBench.x, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(gBench.x, children[i], netName, 0, 256, False, utf8, &type, &format,
                               &items, &left, &value) == Success &&
            value != nullptr) {
            if (std::string(reinterpret_cast<char*>(value), items) == name)
                found = children[i];
            XFree(value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Polls the window until it shows `ready`; the time since the fork. The
// window is the probe's, or (a program without the probe) the one captioned
// `caption`.
template <typename Ready>
double MsToPicture(Run& run, Ready ready, const std::string& caption = "") {
    int64_t until = NowNs() + 30000 * kMs;
    while (NowNs() < until) {
        if (caption.empty())
            Sync(run);
        Window window =
            caption.empty() ? static_cast<Window>(run.shared->window.load()) : WindowNamed(caption);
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

// Wine's server commands; one that fails (no server to stop) is no matter.
void RunQuietly(const std::string& command) {
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == -1)
        Die("cannot run " + command);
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

// Windows builds under Wine (bench/run --wine): the bare loop and the game
// built for Windows, against the Linux builds on the same display. Wine's
// server is started first and kept, as a desktop keeps its session: each
// start then pays for the program and Wine's loading of it, not for Wine's
// own start (measured once, cold, below).
int RunWineStartups(const char* game, const char* bare) {
    OpenVirtualDisplay();
    setenv("DISPLAY", gDisplay.name.c_str(), 1);
    // The game directory, %APPDATA%\mirutafu, is the benchmark's.
    std::string roaming = std::string(std::getenv("WINEPREFIX")) + "/drive_c/users/" +
                          std::getenv("USER") + "/AppData/Roaming";
    if (std::system(("mkdir -p '" + roaming + "' && ln -sfn '" + gBench.work + "' '" + roaming +
                     "/mirutafu'")
                        .c_str()) != 0)
        Die("cannot link the game directory into the Wine prefix");
    RunQuietly("wineserver -k; wineserver -w");
    Run cold = Start("/usr/bin/wine", "the bare loop under Wine, cold", {bare});
    double coldMs = MsToPicture(cold, IsWhite, "bare loop");
    Stop(cold);
    RunQuietly("wineserver -w; wineserver -p");
    std::vector<double> wineBare, wineGame, linuxBare, linuxGame;
    for (int i = 0; i < kStartupRuns; ++i) {
        Run loop = Start("/usr/bin/wine", "the bare loop under Wine", {bare});
        wineBare.push_back(MsToPicture(loop, IsWhite, "bare loop"));
        Stop(loop);
        Run run = Start("/usr/bin/wine", "the game under Wine", {game});
        wineGame.push_back(MsToPicture(run, IsTitle, "ミルタフ"));
        Stop(run);
        Run linuxLoop = Start(BARE_BINARY, "the bare loop");
        linuxBare.push_back(MsToPicture(linuxLoop, IsWhite));
        Stop(linuxLoop);
        Run linuxRun = Start(GAME_BINARY, "the game");
        linuxGame.push_back(MsToPicture(linuxRun, IsTitle));
        Stop(linuxRun);
    }
    RunQuietly("wineserver -k");
    double bareMs = Median(wineBare), gameMs = Median(wineGame);
    std::printf(
        "| Start to the first picture, median of %d | Windows build under Wine | Linux "
        "build | Wine / Linux |\n|---|---:|---:|---:|\n",
        kStartupRuns);
    std::printf("| Bare loop (white) | %s ms | %s ms | %s |\n", Fixed(bareMs, 1).c_str(),
                Fixed(Median(linuxBare), 1).c_str(), Ratio(bareMs, Median(linuxBare)).c_str());
    std::printf("| Game (title) | %s ms | %s ms | %s |\n", Fixed(gameMs, 1).c_str(),
                Fixed(Median(linuxGame), 1).c_str(), Ratio(gameMs, Median(linuxGame)).c_str());
    std::printf("| Game / bare loop | %s | %s | |\n", Ratio(gameMs, bareMs).c_str(),
                Ratio(Median(linuxGame), Median(linuxBare)).c_str());
    std::printf("| Bare loop under Wine, Wine's server not yet running | %s ms | | |\n",
                Fixed(coldMs, 1).c_str());
    XCloseDisplay(gBench.x);
    StopVirtualDisplay(gDisplay);
    return 0;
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
