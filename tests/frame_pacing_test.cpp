// The pacing arithmetic against a simulated display: refresh grid, blocking
// vsync presents with jittery returns, variable refresh, a refresh that
// changes mid-game, and stalls. A whole game's steps are run against a fake
// clock and what the player would see is checked.
#include "platform/logic/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000;

struct DisplayCase {
    const char* name;
    double hz;            // refresh rate; 0: presents do not wait (no vsync)
    double hzLater;       // the rate after step 900 (the window moved), or 0
    bool variable;        // variable refresh: a present shows at once, at most at `hz`
    int64_t reportedNs;   // what the driver reports, 0 if nothing
    bool queued = false;  // a swap returns at once while a buffer is free (Mesa)
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

// A display whose presents wait for the first refresh after they are issued
// and return a little after it, as a vsync swap does.
struct FakeDisplay {
    double hz;
    bool variable;
    bool queued = false;
    int64_t phaseNs = 3 * kMs;
    int64_t lastShownNs = 0;
    std::mt19937 jitter{7};

    int64_t PeriodNs() const { return static_cast<int64_t>(std::llround(1e9 / hz)); }
    // When a frame handed over at `issued` is shown.
    int64_t ShowTime(int64_t issued) {
        if (hz == 0)
            return issued;
        int64_t period = PeriodNs();
        if (variable)
            return std::max(issued, lastShownNs + period);
        int64_t k = (issued - phaseNs) / period + 1;
        return phaseNs + k * period;
    }
    int64_t Present(int64_t issued, int64_t* shown) {
        int64_t latency = 50000 + static_cast<int64_t>(jitter() % 500000);
        if (queued && hz != 0) {
            // Waits only for the frame before it to be shown, then is queued.
            int64_t start = std::max(issued, lastShownNs);
            *shown = ShowTime(start);
            lastShownNs = *shown;
            return start + latency;
        }
        *shown = ShowTime(issued);
        lastShownNs = *shown;
        return *shown + latency;
    }
};

struct Step {
    int64_t wake, deadline;
    bool shown;
    int64_t shownAt;
};

struct PacedRun {
    std::vector<Step> steps;
    FramePacing pacing;
    int calibrations = 0;
};

void Calibrate(FramePacing& pacing, FakeDisplay& display, int64_t& now, int64_t reported) {
    int64_t returns[kCalibrationPresents];
    for (int64_t& returned : returns) {
        int64_t shown = 0;
        now = display.hz == 0 ? now + 300000 : display.Present(now, &shown);
        returned = now;
    }
    CalibratePacing(pacing, returns, kCalibrationPresents, reported);
}

// A machine that cannot keep up: drawing a frame for its present costs
// `drawNs`, and one step in `heldEvery` is held up for up to `heldNs` more (the
// process waiting for a core), from a seeded generator.
struct Load {
    int64_t drawNs = 0;
    int heldEvery = 0;
    int64_t heldNs = 0;
};

// Runs `count` steps costing `workNs` each; `stallAt` adds a long stall.
PacedRun Simulate(const DisplayCase& c, int count, int64_t workNs, int stallAt = -1,
                  int64_t stallNs = 0, Load load = {}) {
    std::mt19937 busy(11);
    FakeDisplay display{c.hz, c.variable, c.queued};
    PacedRun run;
    int64_t now = 100 * kMs;
    Calibrate(run.pacing, display, now, c.reportedNs);
    run.calibrations = 1;
    RestartPacing(run.pacing, now);
    int64_t wake = now;
    for (int i = 0; i < count; ++i) {
        if (i == 900 && c.hzLater != 0) {
            // The window moved to another monitor: the platform is told so.
            display.hz = c.hzLater;
            display.phaseNs = now + 1234567;
            run.pacing.wantsCalibration = true;
        }
        Step step{wake, run.pacing.deadlineNs, false, 0};
        now = wake + workNs + (i == stallAt ? stallNs : 0);
        if (load.heldEvery > 0 && busy() % load.heldEvery == 0)
            now += static_cast<int64_t>(busy() % static_cast<uint64_t>(load.heldNs));
        if (run.pacing.wantsCalibration) {
            Calibrate(run.pacing, display, now, 0);
            RestartPacing(run.pacing, now);
            run.calibrations += 1;
        }
        PresentPlan plan = PlanPresent(run.pacing, now);
        if (plan.show) {
            now = std::max(now, plan.notBeforeNs) + load.drawNs;
            int64_t issued = now;
            now = display.Present(issued, &step.shownAt);
            step.shown = true;
            NotePresent(run.pacing, issued, now);
        }
        run.steps.push_back(step);
        wake = std::max(now, NextStepWake(run.pacing, now));
    }
    return run;
}

double StepsPerSecond(const PacedRun& run) {
    const Step& first = run.steps[100];  // after the start
    const Step& last = run.steps.back();
    return (run.steps.size() - 101) * 1e9 / static_cast<double>(last.wake - first.wake);
}

class PacingOnDisplays : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(PacingOnDisplays, AWholeGameStepsSixtyTimesASecondAndShowsFramesOnTime) {
    const DisplayCase& c = GetParam();
    PacedRun run = Simulate(c, 1801 + 300, 2 * kMs);
    double rate = StepsPerSecond(run);
    // Measuring a new display stops the clock once, for a few refreshes.
    EXPECT_NEAR(rate, 60.0, c.hzLater != 0 ? 0.6 : 0.3) << "steps per second over the game";

    FakeDisplay display{c.hzLater != 0 ? c.hzLater : c.hz, c.variable};
    int64_t period = display.PeriodNs();
    int64_t lastShown = 0;
    int shown = 0, late = 0, sameRefresh = 0;
    for (size_t i = 200; i < run.steps.size(); ++i) {
        const Step& step = run.steps[i];
        if (i >= 900 && i < 1100 && c.hzLater != 0)
            continue;  // settling on the new display
        if (!step.shown)
            continue;
        shown += 1;
        sameRefresh += step.shownAt == lastShown;
        lastShown = step.shownAt;
        bool locked = c.hz != 0 && std::abs(1e9 / c.hz - kStepNs) * 200 <= kStepNs;
        if (locked || c.variable || c.hz == 0)
            continue;
        // Faster displays: shown on the first refresh after its deadline.
        // Slower ones: on the first refresh that no later step takes.
        int64_t after = step.shownAt - step.deadline;
        int64_t within = period > kStepNs ? 2 * period : period;
        late += after < -period / 8 - kMs || after > within + kMs;  // a hair early counts
    }
    EXPECT_EQ(sameRefresh, 0) << "two frames handed to one refresh";
    EXPECT_EQ(late, 0) << "frames not shown on the first refresh after their deadline";
    double shownPerSecond =
        shown * 1e9 / static_cast<double>(run.steps.back().wake - run.steps[200].wake);
    double expected = std::min(60.0, c.hz == 0 || c.variable ? 60.0 : display.hz);
    if (c.hzLater == 0) {
        EXPECT_NEAR(shownPerSecond, expected, expected * 0.02) << "frames shown per second";
        EXPECT_LE(run.pacing.late, 2) << "frames handed over late by their own step's cost";
    }
    // Measuring the new display takes a few refreshes: at most one restart.
    EXPECT_LE(run.pacing.restarts, c.hzLater != 0 ? 1 : 0);
}

const DisplayCase kDisplays[] = {
    {"hz50", 50, 0, false, 20 * kMs},
    {"hz30", 30, 0, false, 0},
    {"hz59_94", 59.94, 0, false, 16683350},
    {"hz60", 60, 0, false, 16666667},
    {"hz62_5Unreported", 62.5, 0, false, 0},  // Xvfb's and X.Org dummy's fake vsync
    {"hz75", 75, 0, false, 13333333},
    {"hz120", 120, 0, false, 8333333},
    {"hz144", 144, 0, false, 6944444},
    {"hz144ReportedWrongly", 166.67, 0, false, 6944444},
    {"hz165", 165, 0, false, 0},
    {"hz240", 240, 0, false, 4166667},
    {"variableRefresh", 144, 0, true, 6944444},
    {"noVsync", 0, 0, false, 0},
    {"movedFrom60To144", 60, 144, false, 16666667},
    {"movedFrom144To50", 144, 50, false, 6944444},
    {"hz62_5QueuedSwaps", 62.5, 0, false, 16666667, true},
    {"hz50QueuedSwaps", 50, 0, false, 20 * kMs, true},
    {"hz144QueuedSwaps", 144, 0, false, 6944444, true},
};

INSTANTIATE_TEST_SUITE_P(Displays, PacingOnDisplays, ::testing::ValuesIn(kDisplays),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Pacing, InputIsReadLateBeforeTheRefreshThatShowsIt) {
    for (const DisplayCase& c : kDisplays) {
        // No fixed refresh; or swaps queued on a slower display, where a
        // frame may wait a refresh in the queue behind the one before.
        if (c.hz == 0 || c.variable || c.hzLater != 0 || (c.queued && c.hz < 60))
            continue;
        PacedRun run = Simulate(c, 1000, 2 * kMs);
        std::vector<int64_t> latency;
        for (size_t i = 300; i < run.steps.size(); ++i) {
            if (run.steps[i].shown)
                latency.push_back(run.steps[i].shownAt - run.steps[i].wake);
        }
        std::sort(latency.begin(), latency.end());
        // The step's cost (2 ms), a small margin and half a refresh on
        // average, not a whole refresh as when input is read at the refresh
        // before the one that shows it.
        int64_t period = static_cast<int64_t>(1e9 / c.hz);
        EXPECT_LT(latency[latency.size() / 2], 4 * kMs + period / 2)
            << c.name << ": median input to refresh";
    }
}

TEST(Pacing, ADisplayWithinHalfAPercentOfSixtyIsFollowedRefreshByRefresh) {
    PacedRun run = Simulate(DisplayCase{"59.94", 59.94, 0, false, 0}, 2000, 2 * kMs);
    EXPECT_TRUE(LockedToRefresh(run.pacing));
    EXPECT_NEAR(StepsPerSecond(run), 59.94, 0.05);
    EXPECT_EQ(run.pacing.dropped, 0);
}

TEST(Pacing, SlowerDisplaysDropFramesRatherThanSlowTheClock) {
    PacedRun run = Simulate(DisplayCase{"50", 50, 0, false, 20 * kMs}, 1800, 2 * kMs);
    // One step in six has no refresh of its own at 50 Hz.
    EXPECT_NEAR(static_cast<double>(run.pacing.dropped) / 1800, 1.0 / 6, 0.01);
    EXPECT_NEAR(StepsPerSecond(run), 60.0, 0.3);
}

TEST(Pacing, AStallRestartsTheScheduleInsteadOfBurstingThroughTheMissedSteps) {
    PacedRun run = Simulate(DisplayCase{"60", 60, 0, false, 0}, 1000, 2 * kMs, 500, 400 * kMs);
    EXPECT_EQ(run.pacing.restarts, 1);
    // After the stall the steps keep their pace: none closer than half a step.
    for (size_t i = 502; i < 520; ++i) {
        EXPECT_GT(run.steps[i].wake - run.steps[i - 1].wake, kStepNs / 2) << "step " << i;
    }
}

TEST(Pacing, AShortLagIsCaughtUpAndTheRateKept) {
    PacedRun run =
        Simulate(DisplayCase{"144", 144, 0, false, 0}, 1801 + 100, 2 * kMs, 500, 40 * kMs);
    EXPECT_EQ(run.pacing.restarts, 0);
    EXPECT_NEAR(StepsPerSecond(run), 60.0, 0.3);
}

// A whole game (1801 steps and the countdown's and banner's) takes its real
// time on a machine that cannot keep up: frames are dropped, never steps.
TEST(Pacing, AMachineThatCannotKeepUpDropsFramesAndKeepsRealTime) {
    struct Case {
        const char* name;
        DisplayCase display;
        Load load;
    } cases[] = {
        {"drawing takes 25 ms at 60 Hz", {"60", 60, 0, false, 16666667}, {25 * kMs, 0, 0}},
        {"drawing takes 12 ms at 60 Hz, held up often",
         {"60", 60, 0, false, 16666667},
         {12 * kMs, 3, 30 * kMs}},
        {"held up often at 50 Hz", {"50", 50, 0, false, 20 * kMs}, {2 * kMs, 3, 30 * kMs}},
        {"held up often at 144 Hz", {"144", 144, 0, false, 6944444}, {1 * kMs, 4, 40 * kMs}},
        {"no vsync, drawing takes 20 ms", {"free", 0, 0, false, 0}, {20 * kMs, 0, 0}},
    };
    for (const Case& c : cases) {
        const int steps = 1987;
        PacedRun run = Simulate(c.display, steps, 2 * kMs, -1, 0, c.load);
        double seconds = static_cast<double>(run.steps.back().wake - run.steps.front().wake) / 1e9;
        EXPECT_NEAR(seconds, (steps - 1) / 60.0, 0.1) << c.name;
        EXPECT_GT(run.pacing.dropped, 0) << c.name;
        EXPECT_EQ(run.pacing.restarts, 0) << c.name;
        int shown = 0;
        for (const Step& step : run.steps)
            shown += step.shown;
        EXPECT_GT(shown, steps / 4) << c.name << ": the game is still seen";
    }
}

// Steps slower than real time (a program under valgrind): nothing can keep
// the clock, but the game is still seen, one frame in five at least.
TEST(Pacing, StepsSlowerThanRealTimeStillShowEveryFifthFrame) {
    PacedRun run = Simulate(DisplayCase{"60", 60, 0, false, 16666667}, 600, 40 * kMs);
    int unshownInARow = 0, longest = 0;
    for (const Step& step : run.steps) {
        unshownInARow = step.shown ? 0 : unshownInARow + 1;
        longest = std::max(longest, unshownInARow);
    }
    EXPECT_LE(longest, 4);
}

TEST(Pacing, SlowStepsAreLetRunEarlierSoTheirFramesAreNotLate) {
    // Steps that cost most of a refresh at 144 Hz: the budget learns them.
    PacedRun run = Simulate(DisplayCase{"144", 144, 0, false, 0}, 1000, 5 * kMs);
    EXPECT_LE(run.pacing.late, 3);
    EXPECT_NEAR(StepsPerSecond(run), 60.0, 0.3);
}

TEST(Pacing, CalibrationTellsWaitingPresentsFromFreeOnes) {
    struct Case {
        std::vector<int64_t> returns;
        bool vsync;
        int64_t refresh;
    } cases[] = {
        {{0, 20 * kMs, 36666667, 53333333, 70 * kMs, 86666667}, true, 16666667},
        {{0, 1 * kMs, 1200000, 1400000, 1600000, 1800000}, false, 0},
        // Steady waits but no grid (variable refresh): wait, but aim at no refresh.
        {{0, 10 * kMs, 17 * kMs, 31 * kMs, 36 * kMs, 52 * kMs}, true, 0},
    };
    for (const Case& c : cases) {
        FramePacing pacing;
        CalibratePacing(pacing, c.returns.data(), static_cast<int>(c.returns.size()), 0);
        EXPECT_EQ(pacing.vsync, c.vsync);
        EXPECT_NEAR(static_cast<double>(pacing.refreshNs), static_cast<double>(c.refresh), 1000);
    }
}

}  // namespace
