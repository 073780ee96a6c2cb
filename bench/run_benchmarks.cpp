// Runs one of the benchmarks (bench_*.cpp) on a private virtual display, or
// without one, and prints its table.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_driver.h"

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && std::strcmp(argv[1], "--verify") == 0)
        return RunVerifications();
    MakeWorkDirectory();
    if (argc == 1)
        return RunMainTable();
    if (argc == 3 && std::strcmp(argv[1], "--soak") == 0 && std::atoi(argv[2]) > 0)
        return RunSoak(std::atoi(argv[2]));
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--rates") == 0) {
        // Another build of the game (an earlier version, say) may be measured instead.
        return RunRates(argc == 3 ? argv[2] : GAME_BINARY);
    }
    if (argc == 2 && std::strcmp(argv[1], "--sizes") == 0)
        return RunSizes();
    if (argc == 2 && std::strcmp(argv[1], "--start") == 0)
        return RunStartups();
    if (argc == 4 && std::strcmp(argv[1], "--wine") == 0)
        return RunWineStartups(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: run_benchmarks [--soak MINUTES | --rates [GAME] | --sizes | --start | "
                 "--wine GAME.exe BARE.exe | --verify]\n");
    return 2;
}
