// The program: the game, or one of its commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/game_main.h"
#include "core/game_directory.h"
#include "history/progress.h"
#include "online/online_run.h"
#include "online/online_settings.h"
#include "online/world_view.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_desktop.h"
#include "records/interrupted_game.h"
#include "replay/replay_commands.h"

namespace {

const char kUsage[] =
    "usage: mirutafu [--online NAME [--server URL] | --offline | --seed N |\n"
    "                 --stats [--html FILE] | --replay REPLAY | --verify REPLAY |\n"
    "                 --help | --version]\n"
    "       REPLAY: a file (one downloaded from a ranking server too), or best-normal,\n"
    "               best-hard, best-kusomuzu, last\n";

// How long --stats waits for the ranking server's answers.
constexpr int kStandingWaitMs = 3000;
// How long the end of the program waits for a game being sent.
constexpr int kSendingWaitMs = 3000;

// Joining or leaving the world rankings before a run, as asked.
enum class Joining { AsBefore, Join, Leave };
struct JoinRequest {
    Joining joining = Joining::AsBefore;
    OnlineSettings settings;
    const char* ticket = nullptr;  // taken by the launcher (the browser's page)
};

bool ApplyJoining(const JoinRequest& request) {
    std::string reason;
    if (request.joining == Joining::Leave) {
        if (!LeaveOnline(reason)) {
            std::fprintf(stderr, "ミルタフ: cannot leave the world rankings: %s: %s\n",
                         kOnlineSettingsFile, reason.c_str());
            return false;
        }
        std::fprintf(stderr, "ミルタフ: offline: no game is sent\n");
        return true;
    }
    if (request.joining != Joining::Join)
        return true;
    OnlineSettings settings = request.settings;
    OnlineSettings before;
    if (settings.server.empty()) {
        bool joinedBefore = ReadOnlineSettings(before, reason) == SettingsState::Online;
        settings.server = joinedBefore ? before.server : kDefaultServer;
    }
    std::string key;
    if (!WriteOnlineSettings(settings, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot join the world rankings: %s: %s\n",
                     kOnlineSettingsFile, reason.c_str());
        return false;
    }
    if (!LoadOrMakePlayerKey(key, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot join the world rankings: %s: %s\n", kPlayerKeyFile,
                     reason.c_str());
        return false;
    }
    std::fprintf(stderr, "ミルタフ: online as %s at %s\n", settings.name.c_str(),
                 settings.server.c_str());
    return true;
}

// One copy per user; in the game directory, with its score files made where
// missing and a game a crash cut short completed (on the headless platform:
// nothing is shown of it). Online unless seeded by hand.
int PlayGame(const uint32_t* seed = nullptr, const JoinRequest& join = {}) {
    if (!TakeInstanceLock())
        return -1;
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing))) {
        ReleaseInstanceLock();
        return -1;
    }
    if (!ApplyJoining(join)) {
        ReleaseInstanceLock();
        return 1;
    }
    UsePlatform(kHeadlessPlatform);
    CompleteInterruptedGame(GameMain);
    UsePlatform(kSdlPlatform);
    OnlineRun online;
    if (seed != nullptr)
        GiveSeed(*seed);
    else
        StartOnlineRun(online, join.ticket);
    int code = GameMain(nullptr, nullptr, &online);
    EndOnlineRun(online, kSendingWaitMs);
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
    return verify ? VerifyReplay(which, GameMain) : WatchReplay(which, GameMain);
}

int ShowStats(const char* htmlPath) {
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Reading)))
        return 1;
    WorldView world = GatherWorldView(kStandingWaitMs);
    return RunStatsCommand(htmlPath, FormatWorldView(world), FormatWorldViewHtml(world));
}

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareDesktopSession();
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
    if (argc >= 3 && argc % 2 == 1 && Is(argv[1], "--online")) {
        JoinRequest join{Joining::Join, {argv[2], ""}};
        const char* wrong = CheckPlayerName(join.settings.name);
        for (int i = 3; i + 1 < argc && wrong == nullptr; i += 2) {
            if (Is(argv[i], "--server")) {
                join.settings.server = argv[i + 1];
                wrong = CheckServerAddress(join.settings.server);
            } else if (Is(argv[i], "--ticket")) {
                join.ticket = argv[i + 1];  // a launcher's, read when the run starts
            } else {
                wrong = "only --server URL may follow the name";
            }
        }
        if (wrong != nullptr) {
            std::fprintf(stderr, "ミルタフ: --online: %s\n", wrong);
            return 2;
        }
        while (join.settings.server.size() > 8 && join.settings.server.back() == '/')
            join.settings.server.pop_back();
        int code = PlayGame(nullptr, join);
        TellProgramEnded(code);
        return code;
    }
    if (argc == 2 && Is(argv[1], "--offline")) {
        int code = PlayGame(nullptr, JoinRequest{Joining::Leave, {}, nullptr});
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
