#include "platform/frame_pacing.h"

#include <algorithm>

namespace {

constexpr int64_t kMillisecond = 1000000;
constexpr int kStallSteps = 4;  // behind by more than this: restart, do not burst
constexpr int64_t kMarginFloorNs = kMillisecond;
constexpr int64_t kMarginCeilingNs = kStepNs / 2;

bool GridKnown(const FramePacing& pacing) {
    return pacing.vsync && pacing.refreshNs > 0 && pacing.vblankNs > 0;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t RoundDiv(int64_t a, int64_t b) {
    return FloorDiv(a + b / 2, b);
}

// The first refresh at or after `deadline`, or the deadline itself where no
// grid is known. A refresh a hair before the deadline counts: the grid is an
// estimate and its jitter must not push every frame a refresh late.
int64_t DisplayTime(const FramePacing& pacing, int64_t deadline) {
    if (!GridKnown(pacing))
        return deadline;
    int64_t period = pacing.refreshNs;
    int64_t from = deadline - period / 8 - pacing.vblankNs;
    int64_t refreshes = -FloorDiv(-from, period);  // ceiling
    return pacing.vblankNs + refreshes * period;
}

// A slower display: the next step's frame falls on the same refresh, so
// this one could only be shown by delaying the clock.
bool NextStepTakesTheRefresh(const FramePacing& pacing) {
    return GridKnown(pacing) && !LockedToRefresh(pacing) &&
           DisplayTime(pacing, pacing.deadlineNs + kStepNs) <= pacing.targetNs;
}

// A refresh the step cannot be ready for is no target: the next one is.
void Aim(FramePacing& pacing, int64_t nowNs) {
    pacing.targetNs = DisplayTime(pacing, pacing.deadlineNs);
    if (!GridKnown(pacing))
        return;
    while (pacing.targetNs < nowNs + pacing.workNs)
        pacing.targetNs += pacing.refreshNs;
}

}  // namespace

void CalibratePacing(FramePacing& pacing, const int64_t* presentReturnsNs, int count,
                     int64_t reportedRefreshNs) {
    pacing.wantsCalibration = false;
    pacing.presentsSinceCalibration = 0;
    pacing.missScore = 0;
    pacing.marginNs = FramePacing{}.marginNs;
    pacing.offGrid = 0;
    pacing.anchorNs = 0;
    pacing.anchorRefreshes = 0;
    pacing.vblankNs = 0;
    pacing.refreshNs = 0;
    pacing.vsync = false;
    // The first interval may include the window's own setting up.
    int64_t intervals[16];
    int n = 0;
    for (int i = 2; i < count && n < 16; ++i)
        intervals[n++] = presentReturnsNs[i] - presentReturnsNs[i - 1];
    if (n < 2)
        return;
    int64_t sorted[16];
    std::copy(intervals, intervals + n, sorted);
    std::sort(sorted, sorted + n);
    int64_t median = sorted[n / 2];
    if (median < kMillisecond)
        return;  // presents do not wait: pace by the clock alone
    pacing.vsync = true;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        if (intervals[i] < median * 2 / 3 || intervals[i] > median * 4 / 3)
            return;  // no steady grid (variable refresh): present at the deadlines
        sum += intervals[i];
    }
    if (pacing.gridFailures >= 2)
        return;  // the grid has not held before: do not chase it again
    pacing.refreshNs = sum / n;
    // The driver's figure is exact where it is close to what was measured.
    if (reportedRefreshNs > 0 &&
        std::abs(reportedRefreshNs - pacing.refreshNs) * 50 < pacing.refreshNs)
        pacing.refreshNs = reportedRefreshNs;
    pacing.vblankNs = presentReturnsNs[count - 1];
    pacing.anchorNs = pacing.vblankNs;
}

void RestartPacing(FramePacing& pacing, int64_t nowNs) {
    pacing.deadlineNs = nowNs + kStepNs;
    pacing.wakeNs = nowNs;
    Aim(pacing, nowNs);
}

bool LockedToRefresh(const FramePacing& pacing) {
    return GridKnown(pacing) && pacing.anchorRefreshes >= 30 &&
           std::abs(pacing.refreshNs - kStepNs) * 200 <= kStepNs;
}

PresentPlan PlanPresent(FramePacing& pacing, int64_t nowNs) {
    pacing.steps += 1;
    int64_t work = std::max<int64_t>(0, nowNs - pacing.wakeNs);
    // Quick to rise, slow to fall: one slow step must not be followed by a miss.
    pacing.workNs += (work - pacing.workNs) / (work > pacing.workNs ? 4 : 32);
    if (NextStepTakesTheRefresh(pacing)) {
        pacing.dropped += 1;
        return PresentPlan{false, nowNs};
    }
    pacing.presented += 1;
    if (!GridKnown(pacing))
        return PresentPlan{true, pacing.deadlineNs};
    // Any time after the refresh before the target shows the frame on the
    // target; a quarter refresh of room for the grid's jitter.
    return PresentPlan{true, pacing.targetNs - pacing.refreshNs + pacing.refreshNs / 4};
}

void NotePresent(FramePacing& pacing, int64_t issuedNs, int64_t returnedNs) {
    if (!pacing.vsync || pacing.refreshNs == 0)
        return;
    int64_t period = pacing.refreshNs;
    pacing.presentsSinceCalibration += 1;
    if (GridKnown(pacing)) {
        bool missed = issuedNs >= pacing.targetNs || returnedNs > pacing.targetNs + period / 2;
        if (missed) {
            pacing.missed += 1;
            pacing.missScore += 2;
            pacing.marginNs = std::min(kMarginCeilingNs, pacing.marginNs + 2 * kMillisecond);
        } else {
            pacing.missScore = std::max(0, pacing.missScore - 1);
            pacing.marginNs = std::max(kMarginFloorNs, pacing.marginNs - 10000);
        }
        // Most presents late whatever the margin: the grid is a false one (a
        // multiple of the real rate fits its refreshes too). Measure again.
        if (pacing.missScore >= 16) {
            pacing.missScore = 0;
            pacing.wantsCalibration = true;
            return;
        }
    }
    if (pacing.anchorNs == 0) {
        pacing.anchorNs = returnedNs;
        pacing.anchorRefreshes = 0;
        pacing.vblankNs = returnedNs;
        return;
    }
    // The period is measured over the whole baseline since the anchor, so
    // its error shrinks as the baseline grows.
    int64_t span = returnedNs - pacing.anchorNs;
    int64_t refreshes = RoundDiv(span, period);
    int64_t residual = span - refreshes * period;
    if (refreshes >= 1 && std::abs(residual) <= period / 4) {
        pacing.offGrid = 0;
        pacing.anchorRefreshes = refreshes;
        if (refreshes >= 4)
            pacing.refreshNs = span / refreshes;
        pacing.vblankNs = pacing.anchorNs + refreshes * pacing.refreshNs;
        if (refreshes > 100000) {  // keep the arithmetic small; the period is settled
            pacing.anchorNs = pacing.vblankNs;
            pacing.anchorRefreshes = 0;
        }
        return;
    }
    if (refreshes == 0)
        return;  // returned on the anchor's own refresh: nothing learnt
    pacing.offGrid += 1;
    pacing.anchorNs = returnedNs;  // a new phase: measure from here
    pacing.anchorRefreshes = 0;
    pacing.vblankNs = returnedNs;
    if (pacing.offGrid >= 8) {
        // The refresh changed under us, or there is no grid at all.
        if (pacing.presentsSinceCalibration < 120)
            pacing.gridFailures += 1;
        pacing.wantsCalibration = true;
    }
}

int64_t NextStepWake(FramePacing& pacing, int64_t nowNs) {
    if (LockedToRefresh(pacing))
        pacing.deadlineNs = pacing.targetNs + pacing.refreshNs;
    else
        pacing.deadlineNs += kStepNs;
    if (nowNs > pacing.deadlineNs + kStallSteps * kStepNs) {
        pacing.restarts += 1;
        pacing.deadlineNs = nowNs;
    }
    Aim(pacing, nowNs);
    int64_t due = NextStepTakesTheRefresh(pacing) ? pacing.deadlineNs : pacing.targetNs;
    pacing.wakeNs = std::max(nowNs, due - pacing.workNs - pacing.marginNs);
    return pacing.wakeNs;
}
