// Window sizes: CPU of the title and of kusomuzu play at 1x, 2x and full
// screen on a 1920 x 1080 screen, against the bare loop at each size.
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
    size.bareCpuPer1000 =
        MeasureBareWindow(Start(BARE_BINARY, "the bare loop at " + size.name, args))
            .cpu.MsPer1000();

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
    size_t first = run.frames.size() + 1;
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
        "play (frames presented) | Play / bare loop | Goal |\n|---|---|---:|---:|---:|---:|---|\n");
    for (const SizeFigures& s : sizes) {
        std::printf(
            "| %s | %d × %d at (%d, %d) | %s ms | %s ms | %s ms (%lld of %lld) | %s | ≤ 1× |\n",
            s.name.c_str(), s.view.width, s.view.height, s.view.x, s.view.y,
            Fixed(s.bareCpuPer1000, 1).c_str(), Fixed(s.titleCpuPer1000, 1).c_str(),
            Fixed(s.playCpuPer1000, 1).c_str(), static_cast<long long>(s.playPresented),
            static_cast<long long>(s.playFrames),
            Ratio(s.playCpuPer1000, s.bareCpuPer1000).c_str());
    }
}

}  // namespace

int RunSizes() {
    // A 1920 x 1080 screen under a window manager: 1x, 2x and full screen (2.25x).
    OpenVirtualDisplay("1920x1080");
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
