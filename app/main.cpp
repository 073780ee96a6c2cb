#include <cstdio>
#include <cstring>

#include "app/game_main.h"
#include "platform/platform.h"
#include "scores/stats.h"

namespace {

// A replay played back: watched in the window, or verified without one.
int RunReplay(const char* which, bool verify) {
    if (StartReplay(which, verify ? 1 : 0) != 0)
        return 1;
    return FinishReplay(GameMain());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1)
        return GameMain();
    if (argc == 2 && std::strcmp(argv[1], "--stats") == 0)
        return RunStatsCommand();
    if (argc == 4 && std::strcmp(argv[1], "--stats") == 0 && std::strcmp(argv[2], "--html") == 0)
        return RunStatsCommand(argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0)
        return RunReplay(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--verify") == 0)
        return RunReplay(argv[2], true);
    std::fprintf(stderr,
                 "usage: mirutafu [--stats [--html FILE] | --replay REPLAY | --verify REPLAY]\n"
                 "       REPLAY: a file, or best-normal, best-hard, best-kusomuzu, last\n");
    return 2;
}
