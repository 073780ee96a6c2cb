/*
 * Turns replay bytes into a verdict or a list of hit times. Decoding and the cheap seed and length
 * checks come first, so a bad upload costs no game run; what passes is played to its last frame
 * under one process-wide lock. VerifyRun then compares what the game reached with what the replay
 * claims before it judges the hand. HitTimesOfReplay replays the same way but checks neither seed,
 * length nor claim.
 */
#include "server/rules/verification.h"

#include <mutex>

#include "app/game_main.h"
#include "core/modes.h"
#include "platform/logic/steps.h"
#include "replay/replay_commands.h"
#include "replay/replay_file.h"
#include "server/rules/hand_model.h"

namespace {

std::mutex gGameRunning;  // the game's platform state is the process's

bool Decode(const std::vector<unsigned char>& bytes, uint32_t seed, uint64_t framesMax,
            Replay& replay, std::string& reason) {
    if (!DecodeReplay(bytes.data(), bytes.size(), replay, reason)) {
        reason = "the replay cannot be read: " + reason;
        return false;
    }
    if (replay.input.seed != seed) {
        reason = "the replay's seed is not its ticket's";
        return false;
    }
    if (replay.input.frames > framesMax) {
        reason = "the replay holds more frames than a ticket's lifetime";
        return false;
    }
    return true;
}

// The replay played through to its end, one at a time.
int PlayAgain(const Replay& replay, ReplayReached& reached) {
    std::lock_guard<std::mutex> hold(gGameRunning);
    return RunReplay(replay, replay.input.frames, reached, GameMain);
}

}  // namespace

bool CheckReplayFile(const std::vector<unsigned char>& bytes, uint32_t seed, uint64_t framesMax,
                     uint64_t& frames, std::string& reason) {
    Replay replay;
    if (!Decode(bytes, seed, framesMax, replay, reason))
        return false;
    // Written only on success; after a refusal the caller's `frames` keeps its old value.
    frames = replay.input.frames;
    return true;
}

VerifiedRun VerifyRun(const std::vector<unsigned char>& bytes, uint32_t seed, uint64_t framesMax,
                      int64_t beginsFrom) {
    VerifiedRun run;
    Replay replay;
    if (!Decode(bytes, seed, framesMax, replay, run.reason))
        return run;
    ReplayReached reached;
    int code = PlayAgain(replay, reached);
    // An unscored game leaves the mode null, so the test below covers it along with an unknown
    // mode.
    const ModeInfo* mode = reached.scored ? FindMode(reached.atScore.mode) : nullptr;
    if (code != 0 || mode == nullptr) {
        run.reason = "the replay ended before its game was scored";
        return run;
    }
    if (reached.score != replay.score || reached.atScore.mode != replay.mode) {
        // The claimed mode comes from the replay itself and may name no known mode, hence the null
        // check in the message.
        const ModeInfo* claimed = FindMode(replay.mode);
        run.reason = "the replay reached " + std::to_string(reached.score) + " in " + mode->name +
                     ", its record says " + std::to_string(replay.score) + " in " +
                     (claimed != nullptr ? claimed->name : "no mode of the game's");
        return run;
    }
    run.gameBegan = reached.atScoreLog.countdownFrame;
    run.frames = replay.input.frames;
    // Beginning exactly on `beginsFrom` is allowed: with 1800, a game begun on frame 1800 passes
    // and one on 1799 is refused.
    if (run.gameBegan < beginsFrom) {
        run.reason = "the replay repeats a game ranked before (its game began on frame " +
                     std::to_string(run.gameBegan) + ", before that game's end on frame " +
                     std::to_string(beginsFrom) + ")";
        return run;
    }
    run.valid = true;
    run.mode = mode->name;
    run.score = reached.score;
    run.hand = JudgeHand(reached.atScoreLog, replay.input);
    // The run stays valid either way; a reason from the input check takes precedence over the hand
    // model's.
    if (const char* why = CheckHumanInput(replay.input))
        run.unranked = why;
    else
        run.unranked = run.hand.broken;
    return run;
}

bool HitTimesOfReplay(const std::vector<unsigned char>& bytes, std::vector<int>& hitsMs) {
    Replay replay;
    std::string reason;
    if (!DecodeReplay(bytes.data(), bytes.size(), replay, reason))
        return false;
    ReplayReached reached;
    int code = PlayAgain(replay, reached);
    const PlayLog& log = reached.atScoreLog;
    if (code != 0 || !reached.scored || log.turnCount == 0)
        return false;
    // The game's time is its steps of play, one a turn: a run's frame
    // counter also runs on frames that step no play.
    hitsMs.clear();
    int turn = 0;
    for (int i = 0; i < log.pressCount; ++i) {
        // The cursor only moves forward, which relies on presses being in frame order, and it
        // stops at the last turn. With turns on frames 10, 11 and 13, a press on frame 12 lands on
        // turn 2; at 60 steps a second that gives 2 * 1000 / 60 = 33 ms, rounded down.
        while (turn + 1 < log.turnCount && log.turns[turn].frame < log.presses[i].frame)
            turn += 1;
        if (log.presses[i].hit)
            hitsMs.push_back(turn * 1000 / kStepsPerSecond);
    }
    return true;
}
