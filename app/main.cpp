#include <cstdio>
#include <cstring>

#include "app/game_main.h"
#include "scores/stats.h"

int main(int argc, char** argv) {
    if (argc == 1)
        return GameMain();
    if (argc == 2 && std::strcmp(argv[1], "--stats") == 0)
        return RunStatsCommand();
    if (argc == 4 && std::strcmp(argv[1], "--stats") == 0 && std::strcmp(argv[2], "--html") == 0)
        return RunStatsCommand(argv[3]);
    std::fprintf(stderr, "usage: mirutafu [--stats [--html FILE]]\n");
    return 2;
}
