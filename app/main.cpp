// The program: the game, or one of its commands.
#include <cstdint>
#include <cstdio>

#include "app/command_line.h"
#include "app/game_main.h"
#include "core/game_directory.h"
#include "history/progress.h"
#include "online/joining.h"
#include "online/online_run.h"
#include "online/online_settings.h"
#include "online/page_answers.h"
#include "online/server_reasons.h"
#include "online/world_exchanges.h"
#include "online/world_view.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_session.h"
#include "records/interrupted_game.h"
#include "replay/replay_commands.h"

namespace {

// How long --stats waits for the ranking server's answers.
constexpr int kStandingWaitMs = 3000;
// How long the end of the program waits for a game being sent.
constexpr int kSendingWaitMs = 3000;

// One copy per user; in the game directory, with its score files made where
// missing and a game a crash cut short completed (on the headless platform:
// nothing is shown of it). Online unless seeded by hand.
int PlayGame(const uint32_t* seed = nullptr, const JoinRequest& join = {}, bool daily = false) {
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
    online.daily = daily;
    if (seed != nullptr)
        GiveSeed(*seed);
    else
        StartOnlineRun(online, join.ticket);
    // The daily is the world's: its seed comes with the day's ticket only
    // (a server that gave none: StartOnlineRun said why).
    if (daily && online.dailyDay.empty()) {
        ReleaseInstanceLock();
        return 1;
    }
    int code = GameMain(nullptr, nullptr, &online);
    EndOnlineRun(online, kSendingWaitMs);
    ReleaseInstanceLock();
    return code;
}

// A replay touches none of the player's files, so it takes no lock. It is
// watched in the window, or verified on the headless platform: no window,
// no sound, no SDL.
int PlayReplay(const char* which, bool verify, uint32_t fromSecond = 0) {
    if (!PrepareGameDirectory(
            DescribeGameDirectory(verify ? GameDirectoryUse::Reading : GameDirectoryUse::Watching)))
        return 1;
    UsePlatform(kHeadlessPlatform);
    if (verify)
        return VerifyReplay(which, GameMain);
    Replay replay;
    std::string name;
    if (!LoadReplay(which, replay, name))
        return 1;
    WatchedFrom from = FindWatchStart(replay, GameMain);
    UsePlatform(kSdlPlatform);
    return ShowReplay(replay, from, fromSecond, GameMain);
}

int ShowStats(const char* htmlPath) {
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Reading)))
        return 1;
    WorldView world = GatherWorldView(kStandingWaitMs);
    return RunStatsCommand(htmlPath, FormatWorldView(world), FormatWorldViewHtml(world));
}

}  // namespace

int main(int argc, char** argv) {
    PrepareDesktopSession();
    AnswerThePagesQuestions();
    CommandLine line = ReadCommandLine(argc, argv);
    int code = 0;
    switch (line.command) {
        case Command::Help:
            std::fputs(UsageText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Command::Version:
            std::printf("mirutafu %s\n", MIRUTAFU_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Command::Refused:
            std::fprintf(stderr, "ミルタフ: %s\n", line.problem.c_str());
            return 2;
        case Command::Unknown:
            std::fputs(UsageText().c_str(), stderr);
            return 2;
        case Command::Stats:
            return ShowStats(line.html);
        case Command::Verify:
            return PlayReplay(line.replay, true);
        case Command::Watch:
            code = PlayReplay(line.replay, false, line.fromSecond);
            break;
        case Command::Play:
            code = PlayGame();
            break;
        case Command::Seeded:
            code = PlayGame(&line.seed);
            break;
        case Command::Daily: {
            // Not joined: said before anything is made or shown.
            OnlineSettings settings;
            std::string reason;
            if (ReadOnlineSettings(settings, reason) != SettingsState::Online) {
                std::fprintf(stderr,
                             "ミルタフ: the daily needs the world rankings: join them with "
                             "mirutafu --online NAME\n");
                return 1;
            }
            code = PlayGame(nullptr, {}, true);
            break;
        }
        case Command::Join:
            code = PlayGame(nullptr, JoinRequest{Joining::Join, line.joining, line.ticket});
            break;
        case Command::Leave:
            code = PlayGame(nullptr, JoinRequest{Joining::Leave, {}, nullptr});
            break;
    }
    TellProgramEnded(code);
    return code;
}
