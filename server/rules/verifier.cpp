// The verifier's loop and the database's watch, apart from the interface.
#include "server/rules/verifier.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/rules/server_log.h"
#include "server/rules/verification.h"

using nlohmann::json;

namespace {

// The game's frames against the server's clock, from the start it heard to
// the arrival: a game refused (too fast, slowed) turns invalid, one unranked
// (start unheard, late) gets its reason. False when the database did not
// answer.
bool HeldToRealTime(ServerState& state, const QueuedRun& run, VerifiedRun& verified) {
    int64_t startMs = -1;
    switch (FindGameStart(state.store, run.rootTicket, verified.gameBegan, startMs)) {
        case StartLookup::Found:
            break;
        case StartLookup::Unknown:
            startMs = -1;
            break;
        case StartLookup::Unavailable:
            return false;
    }
    std::string reason;
    switch (CheckGameRealTime(verified.frames, verified.gameBegan, startMs, run.submittedMs,
                              run.waitedMs, state.limits, reason)) {
        case RealTime::Kept:
            break;
        case RealTime::Unranked:
            if (verified.unranked.empty())
                verified.unranked = reason;
            break;
        case RealTime::Refused:
            verified.valid = false;
            verified.reason = reason;
            break;
    }
    return true;
}

}  // namespace

void VerifyQueuedRuns(ServerState& state) {
    while (!state.stopping) {
        QueuedRun run;
        if (!TakeQueuedRun(state.store, NowMs(), state.limits.leaseMs, run)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        auto began = std::chrono::steady_clock::now();
        VerifiedRun verified =
            VerifyRun(run.replay, run.seed, RunFramesMax(state.limits), run.beginsFrom);
        if (verified.valid && !HeldToRealTime(state, run, verified))
            continue;  // the database did not answer: the run waits for its lease
        int ceiling = ModeCeiling(state.limits, verified.mode);
        std::string status = !verified.valid              ? "refused"
                             : !verified.unranked.empty() ? "unranked"
                             : verified.score > ceiling   ? "held"
                                                          : "ranked";
        std::string reason = verified.valid ? verified.unranked : verified.reason;
        if (status == "held")
            reason = "a moderator looks at it before it is ranked (above " + verified.mode +
                     "'s ceiling of " + std::to_string(ceiling) + ")";
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The verdict is kept until the database takes it (a restart, say);
        // a process stopped before that leaves the run to its lease.
        bool finished = false;
        while (!(finished = FinishRun(state.store, run.id, status, reason, verified.mode,
                                      verified.score, run.submittedMs)) &&
               !state.stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!finished)
            continue;
        CountVerification(state.metrics, status, seconds);
        LogLine(json{{"event", "verdict"},
                     {"run", run.id},
                     {"status", status},
                     {"mode", verified.mode},
                     {"score", verified.score},
                     {"reason", reason}});
    }
}

void WatchDatabase(ServerState& state) {
    bool answering = true;
    while (!state.stopping) {
        int64_t oldest = 0;
        int64_t queued = QueuedRunCount(state.store, &oldest);
        if (queued >= 0) {
            state.metrics.queuedRuns = queued;
            state.metrics.oldestQueuedAgeMs =
                oldest > 0 ? std::max<int64_t>(NowMs() - oldest, 0) : 0;
        }
        if ((queued >= 0) != answering) {
            answering = queued >= 0;
            LogLine(json{{"event", answering ? "database back" : "database away"}});
        }
        for (int i = 0; i < 10 && !state.stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
