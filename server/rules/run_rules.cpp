/*
 * Judges a run by its frames, its times and its clicks, without keeping state. Frames become
 * milliseconds through kStepsPerSecond, and the results are compared with the server's slacks.
 * CheckRunTiming measures the whole run from its ticket, while CheckGameRealTime measures one game
 * from the start the server heard.
 */
#include "server/rules/run_rules.h"

#include <deque>

#include "platform/platform.h"

const char* CheckRunTiming(uint64_t frames, int64_t issuedMs, int64_t submittedMs,
                           const ServerLimits& limits) {
    // At 60 steps a second, 3600 frames play in 60000 ms; the default slacks then accept 59000 to
    // 180000 ms since the ticket, both ends included.
    int64_t playedMs = static_cast<int64_t>(frames * 1000 / kStepsPerSecond);
    int64_t elapsedMs = submittedMs - issuedMs;
    if (elapsedMs + limits.earlySlackMs < playedMs)
        return "the run was sent sooner than its frames can be played";
    if (elapsedMs > playedMs + limits.lateSlackMs)
        return "the run was sent much later than its frames take to play";
    return nullptr;
}

RealTime CheckGameRealTime(uint64_t frames, int64_t gameBegan, int64_t startMs, int64_t submittedMs,
                           int64_t waitedMs, const ServerLimits& limits, std::string& reason) {
    if (startMs < 0) {
        reason = "the server did not hear the game begin (frame " + std::to_string(gameBegan) +
                 "), so its time cannot be told";
        return RealTime::Unranked;
    }
    int64_t playedMs = (static_cast<int64_t>(frames) - gameBegan) * 1000 / kStepsPerSecond;
    int64_t tookMs = submittedMs - startMs;
    std::string figures = "its " + std::to_string(static_cast<int64_t>(frames) - gameBegan) +
                          " frames play in " + std::to_string(playedMs) +
                          " ms; from the start the server heard to its arrival took " +
                          std::to_string(tookMs) + " ms";
    // Sooner than its frames play: made up faster than a clock runs, or its
    // start's word held up on the way; which, cannot be told.
    if (tookMs + limits.startEarlySlackMs < playedMs) {
        reason = "the game was not played in real time: " + figures;
        return RealTime::Unranked;
    }
    // The slack grows with the game's length: 60000 ms of play allows 60000 + 2000 + 600 = 62600
    // ms by default.
    int64_t allowedMs = playedMs + limits.startLateSlackMs +
                        static_cast<int64_t>(static_cast<double>(playedMs) * limits.startLateShare);
    if (tookMs <= allowedMs)
        return RealTime::Kept;
    // Only a game that reports a wait from 0 up to just under waitedLateMs goes on to be refused;
    // silence (-1) or a longer wait counts as lateness and merely leaves it unranked.
    if (waitedMs < 0 || waitedMs >= limits.waitedLateMs) {
        reason = "the game arrived late (" + figures + ")";
        return RealTime::Unranked;
    }
    reason = "the game was played on a slowed clock: " + figures;
    return RealTime::Refused;
}

uint64_t RunFramesMax(const ServerLimits& limits) {
    // Multiplied before dividing, so a lifetime that is not whole seconds keeps its part: the
    // default 30 minutes gives 108000 frames at 60 steps a second.
    return static_cast<uint64_t>(limits.ticketLifetimeMs) * kStepsPerSecond / 1000;
}

bool WellFormedKey(const std::string& key) {
    if (key.size() < 32 || key.size() > 128)
        return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

const char* CheckHumanInput(const InputRecord& input) {
    // Presses (a button going down) within any second of frames.
    std::deque<uint64_t> presses;
    InputCursor cursor;
    FrameInput frame;
    int held = 0;
    uint64_t index = 0;
    while (NextFrameInput(input, cursor, frame)) {
        // Only bits that were up on the previous frame count, so a held button is one press, and
        // two buttons going down on the same frame are one as well.
        if ((frame.buttons & ~held) != 0) {
            presses.push_back(index);
            // Drops presses a full second old: at 60 steps a second, one on frame 0 leaves the
            // window at frame 60. The press just added always stays, so the queue cannot run empty
            // here.
            while (presses.front() + kStepsPerSecond <= index)
                presses.pop_front();
            if (presses.size() > static_cast<size_t>(kClicksPerSecondMax))
                return "more clicks in one second than a hand makes";
        }
        held = frame.buttons;
        ++index;
    }
    return nullptr;
}

int ModeCeiling(const ServerLimits& limits, const std::string& mode) {
    for (const ModeScoreCeiling& ceiling : limits.ceilings) {
        if (mode == ceiling.mode)
            return ceiling.score;
    }
    // A mode without an entry gets 0, the same value as a ceiling of zero, so a caller cannot tell
    // the two apart.
    return 0;
}
