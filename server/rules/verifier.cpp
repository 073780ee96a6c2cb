// The verifier's loop and the database's watch, apart from the interface.
#include "server/rules/verifier.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/rules/server_log.h"
#include "server/rules/top_watch.h"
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

// What the model of the hand read off the game, for the moderator's eyes.
std::string HandFiguresJson(const HandJudgement& hand) {
    return json{{"hand", hand.hand},
                {"hits", hand.hitsJudged},
                {"pace", hand.pace},
                {"quickest", hand.quickest},
                {"below_floor", hand.belowFloor},
                {"spread", hand.spread},
                {"steepest_step", hand.steepest},
                {"jumps", hand.jumps},
                {"by_finger", hand.byFinger},
                {"sample_period_frames", hand.samplePeriodFrames}}
        .dump();
}

// The verdict of a verified run: refused, unranked, held for a moderator
// (above the ceiling, at the top, or its key watched) or ranked. False
// when the database did not answer.
bool Judge(ServerState& state, const QueuedRun& run, const VerifiedRun& verified,
           Verdict& verdict) {
    verdict.mode = verified.mode;
    verdict.score = verified.score;
    verdict.playedMs = run.submittedMs;
    verdict.hand = HandFiguresJson(verified.hand);
    if (!verified.valid) {
        verdict.status = "refused";
        verdict.reason = verified.reason;
        return true;
    }
    // A daily run's first game is its key's daily game of the mode, unless
    // the key played that day's already: then it is practice, as any game.
    bool practice = false;
    if (!run.daily.empty() && run.firstGame) {
        int played = DailyPlayed(state.store, run.id, run.daily, verified.mode);
        if (played < 0)
            return false;
        practice = played == 1;
        if (!practice)
            verdict.daily = run.daily;
    }
    if (!verified.unranked.empty()) {
        verdict.status = "unranked";
        verdict.reason = verified.unranked;
        return true;
    }
    HoldDecision hold;
    if (!HoldAtTheTop(state, run.id, verified.mode, verified.score, run.submittedMs, verdict.daily,
                      hold))
        return false;
    verdict.status = hold.held ? "held" : "ranked";
    verdict.reason = hold.reason;
    if (practice && verdict.reason.empty())
        verdict.reason = "today's daily was already played";
    if (hold.held) {
        verdict.heldRank = hold.rank;
        verdict.heldBoard = hold.board;
    }
    return true;
}

// The lease of the run being verified, renewed a third of a lease at a time
// while the verification lasts: the lease can be short, so that a run whose
// process died is taken again within seconds, and still never runs out
// under a slow verification.
struct LeaseKeeper {
    ServerState& state;
    std::mutex lock;
    std::condition_variable changed;
    int64_t run = 0;  // 0: none
    bool ending = false;
    std::thread renewing;

    explicit LeaseKeeper(ServerState& state) : state(state), renewing([this] { Renew(); }) {}
    ~LeaseKeeper() {
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        changed.notify_one();
        renewing.join();
    }
    void Keep(int64_t id) {
        std::lock_guard<std::mutex> hold(lock);
        run = id;
        changed.notify_one();
    }
    void Renew() {
        std::unique_lock<std::mutex> hold(lock);
        while (!ending) {
            int64_t kept = run;
            auto period = std::chrono::milliseconds(std::max<int64_t>(state.limits.leaseMs / 3, 1));
            changed.wait_for(hold, period, [&] { return ending || run != kept; });
            if (ending || run != kept || kept == 0)
                continue;
            hold.unlock();
            RenewLease(state.store, kept, NowMs() + state.limits.leaseMs);
            hold.lock();
        }
    }
};

}  // namespace

void VerifyQueuedRuns(ServerState& state) {
    LeaseKeeper lease(state);
    while (!state.stopping) {
        lease.Keep(0);
        QueuedRun run;
        if (!TakeQueuedRun(state.store, NowMs(), state.limits.leaseMs, run)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        lease.Keep(run.id);
        auto began = std::chrono::steady_clock::now();
        VerifiedRun verified =
            VerifyRun(run.replay, run.seed, RunFramesMax(state.limits), run.beginsFrom);
        Verdict verdict;
        if (verified.valid && !HeldToRealTime(state, run, verified))
            continue;  // the database did not answer: the run waits for its lease
        if (!Judge(state, run, verified, verdict))
            continue;
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The verdict is kept until the database takes it (a restart, say);
        // a process stopped before that leaves the run to its lease.
        bool finished = false;
        while (!(finished = FinishRun(state.store, run.id, verdict)) && !state.stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!finished)
            continue;
        ForgetAnswers(state.answers);
        CountVerification(state.metrics, verdict.status, seconds);
        LogLine(json{{"event", "verdict"},
                     {"run", run.id},
                     {"status", verdict.status},
                     {"mode", verified.mode},
                     {"score", verified.score},
                     {"reason", verdict.reason}});
    }
}

void WatchDatabase(ServerState& state) {
    bool answering = true;
    for (int64_t second = 0; !state.stopping; ++second) {
        // A client's shared bucket unused for an hour is full again (the
        // slowest limit refills its burst in twenty minutes): forgotten.
        if (second % 60 == 0)
            ForgetSharedBuckets(state.store, NowMs() - 3600 * 1000);
        int64_t oldest = 0;
        int64_t queued = QueuedRunCount(state.store, &oldest);
        std::vector<std::pair<std::string, int64_t>> ranked;
        if (RankedGamesByMode(state.store, ranked)) {
            std::lock_guard<std::mutex> hold(state.metrics.lock);
            for (const auto& [mode, count] : ranked)
                state.metrics.rankedGames[mode] = count;
        }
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
