// The program: the game, or one of its commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/game_directory.h"
#include "app/game_main.h"
#include "history/progress.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_desktop.h"
#include "replay/replay_commands.h"
#include "replay/replay_recovery.h"

namespace {

const char kUsage[] =
    "usage: mirutafu [--seed N | --stats [--html FILE] | --replay REPLAY | --verify REPLAY |\n"
    "                 --help | --version]\n"
    "       REPLAY: a file, or best-normal, best-hard, best-kusomuzu, last\n";

// One copy per user; in the game directory, with its score files made where
// missing and a game a crash cut short completed (on the headless platform:
// nothing is shown of it).
int PlayGame(const uint32_t* seed = nullptr) {
    if (!TakeInstanceLock())
        return -1;
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing))) {
        ReleaseInstanceLock();
        return -1;
    }
    UsePlatform(kHeadlessPlatform);
    CompleteInterruptedGame();
    UsePlatform(kSdlPlatform);
    if (seed != nullptr)
        GiveSeed(*seed);
    int code = GameMain();
    ReleaseInstanceLock();
    return code;
}

// A replay touches none of the player's files, so it takes no lock. It is
// watched in the window, or verified on the headless platform: no window,
// no sound, no SDL.
int PlayReplay(const char* which, bool verify) {
    UsePlatform(verify ? kHeadlessPlatform : kSdlPlatform);
    if (!PrepareGameDirectory(
            DescribeGameDirectory(verify ? GameDirectoryUse::Reading : GameDirectoryUse::Watching)))
        return 1;
    return verify ? VerifyReplay(which) : WatchReplay(which);
}

int ShowStats(const char* htmlPath) {
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Reading)))
        return 1;
    return RunStatsCommand(htmlPath);
}

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        int code = PlayGame();
        TellProgramEnded(code);
        return code;
    }
    if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && Is(argv[1], "--version")) {
        std::printf("mirutafu %s\n", MIRUTAFU_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 3 && Is(argv[1], "--seed")) {
        // The run seeded as a ranking server's ticket would seed it.
        char* end = nullptr;
        unsigned long long seed = std::strtoull(argv[2], &end, 10);
        if (*argv[2] == '\0' || *argv[2] == '-' || *end != '\0' || seed > 0xffffffffull) {
            std::fprintf(stderr, "ミルタフ: --seed %s: not a number from 0 to 4294967295\n",
                         argv[2]);
            return 2;
        }
        uint32_t given = static_cast<uint32_t>(seed);
        int code = PlayGame(&given);
        TellProgramEnded(code);
        return code;
    }
    if (argc == 2 && Is(argv[1], "--stats"))
        return ShowStats(nullptr);
    if (argc == 4 && Is(argv[1], "--stats") && Is(argv[2], "--html"))
        return ShowStats(argv[3]);
    if (argc == 3 && Is(argv[1], "--replay")) {
        int code = PlayReplay(argv[2], false);
        TellProgramEnded(code);
        return code;
    }
    if (argc == 3 && Is(argv[1], "--verify"))
        return PlayReplay(argv[2], true);
    std::fputs(kUsage, stderr);
    return 2;
}
