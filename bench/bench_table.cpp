// The main table: CPU per 1000 frames of every scene, start-up time, memory
// over ten games, frame pacing, click-to-screen latency and instructions per
// frame step, each beside the bare SDL2 loop's from the same run.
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

// What the game's figures are held against. The two CPU figures are kept apart so that PrintTable
// can compare each scene with the loop measured under the same conditions.
struct BareFigures {
    CpuUse cpu;      // left alone
    CpuUse busyCpu;  // while screenshots are taken and clicks made, as in a game
    Pacing pacing;
    Memory memory;
    Latency latency;
};

// Takes two windows from one process: first the loop left alone, then the loop with screenshots
// and clicks going on. On the way it sets gRefreshNs, from which PrintTable works out the pacing
// goal, so it has to run before the table is printed.
void MeasureBareLoop(BareFigures& bare) {
    Run run = Start(BARE_BINARY, "the bare loop");
    FindWindow(run);
    WaitFrames(run, 60);
    bare.memory = MemoryOf(run);
    // One past the next frame to be recorded, so that the frame before the window is a fresh one
    // too. With 60 frames recorded, first is 61 and the first interval runs from frame 60 to frame
    // 61.
    size_t first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    std::vector<int64_t> intervals;
    for (size_t i = first; i < first + kWindowFrames; ++i)
        intervals.push_back(run.frames[i].endNs - run.frames[i - 1].endNs);
    std::sort(intervals.begin(), intervals.end());
    // The bare loop's median interval is taken as the display's refresh period; a few late frames
    // do not move it, as they would an average.
    gRefreshNs = intervals[intervals.size() / 2];
    bare.cpu.Add(run, first, kWindowFrames);
    bare.pacing = PacingOf(run, first, kWindowFrames);
    // The same work the player does in a game: look at the screen, click.
    first = run.frames.size() + 1;
    // Ends by frames recorded, not by clicks. The steps of 37 and 53 spread the clicks over x 40
    // to 599 and y 40 to 439: click 0 lands on (40, 40), click 16 on (72, 88).
    for (int i = 0; run.frames.size() < first + kWindowFrames; ++i) {
        Screenshot shot = Shoot(run);
        int x = 0, y = 0;
        // The tile found is not used: the search is made for the work it costs, to load the
        // machine as the player does during a game.
        FindNextTile(shot, x, y);
        bare.latency.Add(run, Click(run, 40 + (37 * i) % 560, 40 + (53 * i) % 400));
        SleepMs(20);
        // Brings in the frames recorded meanwhile, which the loop's condition counts.
        Sync(run);
    }
    bare.busyCpu.Add(run, first, kWindowFrames);
    Stop(run);
}

// ---- The game ----

void MeasureGame(GameFigures& game) {
    // One process goes through all the scenes, so the memory readings can be compared with each
    // other. The order matters: each button clicked belongs to the screen that the step before it
    // left showing.
    Run run = Start(GAME_BINARY, "the game");
    FindWindow(run);
    WaitScreen(run, IsTitle, "title");
    MoveTo(run, kNormalButtonX, kNormalButtonY);  // a hovered, tinted button
    // Sixty frames on the title let start-up settle before memory is read, as for the bare loop.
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
    // The results window is measured before the memory reading, so the reading after one game also
    // covers a stay on the results screen.
    first = run.frames.size() + 1;
    WaitFrames(run, first + kWindowFrames);
    game.cpu["results"].Add(run, first, kWindowFrames);
    game.afterOneGame = MemoryOf(run);
    // Starts at 1 because the first game is already played; the later ones begin from the results
    // screen by its retry button, without passing the title.
    for (int i = 1; i < kGamesInARow; ++i) {
        std::fprintf(stderr, "  normal game %d of %d\n", i + 1, kGamesInARow);
        PlayAGame(run, ClickButton(run, kRetryButtonX, kRetryButtonY), game, "play, normal");
    }
    WaitFrames(run, run.frames.size() + 60);
    game.afterTenGames = MemoryOf(run);

    // The kusomuzu button is on the title screen, hence the way back. This game comes after the
    // last memory reading, so it does not count in the growth over the normal games.
    ClickButton(run, kResultsToTitleX, kResultsToTitleY);
    WaitScreen(run, IsTitle, "title");
    std::fprintf(stderr, "  a kusomuzu game\n");
    PlayAGame(run, ClickButton(run, kKusomuzuButtonX, kKusomuzuButtonY), game, "play, kusomuzu");
    Stop(run);
}

// Totals over all callers of a function; PrintTable divides one by the other.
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
    // Callgrind writes a name in full once and then just its number. "cfn=(12) StepPlay(int)"
    // stores the name under "(12)", and a later "cfn=(12)" looks it up.
    std::map<std::string, std::string> names;  // "(12)" -> name
    std::map<std::string, StepCost> costs;
    std::string line, callee;
    bool costFollows = false;
    int64_t calls = 0;
    while (std::getline(in, line)) {
        // The line after "calls=" has to be taken here, before the other tests, since it is a bare
        // cost line. From "+3 4500" the position "+3" is skipped and 4500 instructions are read;
        // the position is read as text because it may be relative.
        if (costFollows) {
            costFollows = false;
            std::istringstream fields(line);
            std::string position;
            int64_t instructions = 0;
            fields >> position >> instructions;
            for (const std::string& function : functions) {
                // True when the callee's name begins with `function`. A function that is never
                // called gets no entry, and so no row in the table.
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
            // Callers and callees share one set of numbers, so a name first given on an "fn=" line
            // must be kept for a later "cfn=" that has just the number.
            std::string rest = line.substr(3);
            size_t close = rest.find(')');
            if (close + 2 < rest.size())
                names[rest.substr(0, close + 1)] = rest.substr(close + 2);
        } else if (line.rfind("calls=", 0) == 0) {
            // Reads the count up to the first space: "calls=120 45" gives 120.
            calls = std::atoll(line.c_str() + 6);
            costFollows = true;
        }
    }
    return costs;
}

// Runs the scripted game under callgrind and adds up its frame steps. Valgrind passes on the
// program's exit status, so a script that did not get through all its screens ends the benchmark
// here with its log.
std::map<std::string, StepCost> MeasureInstructions() {
    std::string dir = gBench.root + "/steps";
    mkdir(dir.c_str(), 0755);
    std::string out = dir + "/callgrind.out";
    std::string command = "cd '" + dir + "' && valgrind --tool=callgrind --callgrind-out-file='" +
                          out + "' '" + STEPS_BINARY + "' >'" + dir + "/log' 2>&1";
    if (std::system(command.c_str()) != 0)
        Die("the scripted run under callgrind failed: " + ReadWhole(dir + "/log"));
    // The opening parenthesis ends each name, so "StepPlay(" does not also match a longer name
    // that begins with StepPlay.
    return ParseCallgrind(out, {"StepTitle(", "StepSetup(", "StepCountdown(", "StepPlay(",
                                "StepFinish(", "StepResults(", "StepRanking(", "RunLoopHead("});
}

void PrintTable(const BareFigures& bare, const GameFigures& game, const StartupFigures& startups,
                const std::map<std::string, StepCost>& steps) {
    std::printf("| Figure | Game | Bare loop | Ratio | Goal |\n|---|---:|---:|---:|---|\n");
    struct SceneRow {
        const char* scene;
        bool playing;  // compared with the bare loop under the same clicking and screenshots
    };
    // This list sets the order of the rows; a scene without figures is left out.
    for (const SceneRow& row : {SceneRow{"title", false}, SceneRow{"countdown", true},
                                SceneRow{"play, normal", true}, SceneRow{"play, kusomuzu", true},
                                SceneRow{"results", false}, SceneRow{"ranking", false}}) {
        auto found = game.cpu.find(row.scene);
        if (found == game.cpu.end())
            continue;
        // Scenes in play are held against the clicked loop, the others against the loop left
        // alone. Otherwise the cost of being watched and clicked would be charged to the game.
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
    PrintStartupRows(startups);
    // Takes kilobytes of 1024 bytes: 20480 gives "20.0 MiB".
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
    // Sets one of the game's pacings beside the bare loop's single, unclicked one. The goal is one
    // and a half refresh periods: at 16.67 ms a refresh it prints 25.0 ms, halfway between a frame
    // on time and one a refresh late.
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
    // Both lists need at least one click, because the longest is read straight from what
    // max_element returns.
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
    // The map gives the rows in order of name. The key still ends in its opening parenthesis,
    // which the format closes: "StepPlay(" prints as "StepPlay()". The division drops the
    // fraction, so 1000 instructions over 3 calls show as 333.
    for (const auto& [name, cost] : steps) {
        std::printf("| %s) | %lld | %lld |\n", name.c_str(), static_cast<long long>(cost.calls),
                    static_cast<long long>(cost.calls ? cost.instructions / cost.calls : 0));
    }
}

}  // namespace

// Takes the measurements one after another, so that they do not compete for the processor, and
// prints the table at the end. Progress goes to stderr, which leaves stdout with the tables.
int RunMainTable() {
    OpenVirtualDisplay();
    BareFigures bare;
    GameFigures game;
    std::fprintf(stderr, "instructions per frame step (callgrind)...\n");
    std::map<std::string, StepCost> steps = MeasureInstructions();
    std::fprintf(stderr, "start-up times...\n");
    StartupFigures startups = MeasureStartups();
    std::fprintf(stderr, "the bare loop...\n");
    MeasureBareLoop(bare);
    std::fprintf(stderr, "the game: title, ranking, %d normal games and a kusomuzu game...\n",
                 kGamesInARow);
    MeasureGame(game);

    PrintTable(bare, game, startups, steps);
    XCloseDisplay(gBench.x);
    StopVirtualDisplay(gDisplay);
    // The callgrind files lie under this directory, so it is removed once the table is printed.
    // Failing here gives just a message, as the figures are already out.
    if (std::system(("rm -rf '" + gBench.root + "'").c_str()) != 0)
        std::fprintf(stderr, "run_benchmarks: could not remove %s\n", gBench.root.c_str());
    return 0;
}
