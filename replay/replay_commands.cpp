#include "replay/replay_commands.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/run_options.h"
#include "platform/system/system_files.h"
#include "replay/replay_folder.h"

namespace {

// Watching shows the last 35 s (a game's countdown, play and banner, and the
// moment before).
constexpr uint64_t kFramesShown = 35 * kStepsPerSecond;
constexpr size_t kLargestReplay = 64u << 20;

}  // namespace

bool LoadReplay(const char* which, Replay& replay, std::string& name) {
    name = ResolveReplay(which);
    if (name.empty()) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: no such replay in %s/\n", which,
                     kReplayFolder);
        return false;
    }
    std::string bytes, reason;
    if (!ReadFileWhole(name.c_str(), kLargestReplay, bytes, reason) ||
        !DecodeReplay(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), replay,
                      reason)) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: %s\n", name.c_str(), reason.c_str());
        return false;
    }
    return true;
}

namespace {

// The game's notes kept in what the replay reached: the game under way in
// `playing`, and at each score that game as it was played.
void CountdownBegan(void* to, int frame) {
    PlayLog& log = static_cast<ReplayReached*>(to)->playing;
    log = PlayLog{};
    log.countdownFrame = frame;
}

void TurnShown(void* to, int frame, int tileX, int tileY) {
    PlayLog& log = static_cast<ReplayReached*>(to)->playing;
    if (log.turnCount < kPlayFramesMax)
        log.turns[log.turnCount++] = PlayTurn{frame, tileX, tileY};
}

void Pressed(void* to, const PlayPress& press, int tileSize) {
    PlayLog& log = static_cast<ReplayReached*>(to)->playing;
    if (log.pressCount == kPlayPressesMax)
        return;
    log.presses[log.pressCount++] = press;
    log.tileSize = tileSize;
}

void Scored(void* to, const Game& game, int score) {
    ReplayReached& reached = *static_cast<ReplayReached*>(to);
    reached.scored = true;
    reached.score = score;
    reached.atScore = game;
    reached.atScoreLog = reached.playing;
}

}  // namespace

int RunReplay(const Replay& replay, uint64_t unseenFrames, ReplayReached& reached,
              GameRunner runGame, const WatchedFrom* watched) {
    reached = ReplayReached{};
    const PlayNotes notes{&reached, CountdownBegan, TurnShown, Pressed, Scored};
    if (FeedInput(&replay.input, unseenFrames) != 0)
        return 1;
    // Watched: its last screen (a game's results) stays three seconds before
    // the run ends, and Esc ends it at once.
    if (watched != nullptr)
        WatchFedRun(3 * kStepsPerSecond, watched->frame);
    int code = runGame(&replay, &notes, nullptr);
    // Ended even where the game leaves it to the process's end, so that the
    // next replay (a benchmark's, a server's) starts afresh.
    EndPlatform();
    FeedInput(nullptr, 0);
    return code;
}

WatchedFrom FindWatchStart(const Replay& replay, GameRunner runGame) {
    uint64_t frames = replay.input.frames;
    WatchedFrom from{frames > kFramesShown ? frames - kFramesShown : 0};
    ReplayReached reached;
    if (RunReplay(replay, frames, reached, runGame) == 0 && reached.scored &&
        reached.atScoreLog.countdownFrame >= 0) {
        from.frame = static_cast<uint64_t>(reached.atScoreLog.countdownFrame);
        if (from.frame > 0)
            std::fprintf(stderr,
                         "ミルタフ: watching from the game's countdown: %.1f s before it skipped\n",
                         static_cast<double>(from.frame) / kStepsPerSecond);
    }
    return from;
}

int ShowReplay(const Replay& replay, WatchedFrom from, uint32_t fromSecond, GameRunner runGame) {
    // Sought: that many seconds later, within the record.
    uint64_t frames = replay.input.frames;
    uint64_t shownFrom = from.frame + static_cast<uint64_t>(fromSecond) * kStepsPerSecond;
    if (frames > 0 && shownFrom >= frames)
        shownFrom = frames - 1;
    ReplayReached reached;
    return RunReplay(replay, shownFrom, reached, runGame, &from);
}

int VerifyReplay(const char* which, GameRunner runGame) {
    Replay replay;
    std::string name;
    if (!LoadReplay(which, replay, name))
        return 1;
    ReplayReached reached;
    int code = RunReplay(replay, replay.input.frames, reached, runGame);
    if (code != 0)
        return code;
    if (!reached.scored) {
        std::fprintf(stderr, "ミルタフ: %s: the replay ended before its game was scored\n",
                     name.c_str());
        return 1;
    }
    std::printf("%d\n", reached.score);
    std::fflush(stdout);
    if (reached.score != replay.score) {
        std::fprintf(stderr, "ミルタフ: %s: the replay reached %d, its record says %d\n",
                     name.c_str(), reached.score, replay.score);
        return 1;
    }
    return 0;
}
