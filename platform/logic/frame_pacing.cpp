#include "platform/logic/frame_pacing.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int64_t kMillisecond = 1000000;
constexpr int kStallSteps = 15;  // behind by more than this: restart, do not burst
constexpr int kDropsInARowMax = 4;
constexpr int64_t kMarginFloorNs = kMillisecond / 2;
constexpr int64_t kMarginCeilingNs = kStepNs / 2;

bool SlowerDisplay(const FramePacing& pacing) {
    return pacing.vsync && pacing.refreshNs > kStepNs && !LockedToRefresh(pacing);
}

// Slower displays: the next step's frame would reach the same refresh, so
// this one is dropped rather than handed over and replaced unseen.
bool NextStepTakesTheSlot(const FramePacing& pacing) {
    return SlowerDisplay(pacing) && pacing.deadlineNs + kStepNs < pacing.nextSlotNs;
}

// The last present waited for its refresh, so the refreshes are known.
bool AimsAtRefresh(const FramePacing& pacing) {
    return !SlowerDisplay(pacing) && pacing.vblankNs != 0 && pacing.refreshNs != 0;
}

// The first refresh at or after the deadline, as the last waiting present
// places them (a hair before the deadline counts: the refreshes jitter).
// A refresh the step cannot be ready for is no target: the next one is.
void Aim(FramePacing& pacing, int64_t nowNs) {
    pacing.targetNs = pacing.deadlineNs;
    if (!AimsAtRefresh(pacing))
        return;
    int64_t period = pacing.refreshNs;
    int64_t from = pacing.deadlineNs - period / 8 - pacing.vblankNs;
    int64_t refreshes = from <= 0 ? 0 : (from + period - 1) / period;
    pacing.targetNs = pacing.vblankNs + refreshes * period;
    while (pacing.targetNs < nowNs + pacing.workNs + period / 8)
        pacing.targetNs += period;
}

// When the current step's frame is handed over (or, if dropped, would be).
int64_t HandOverTime(const FramePacing& pacing) {
    if (SlowerDisplay(pacing))
        return NextStepTakesTheSlot(pacing) ? pacing.deadlineNs
                                            : std::max(pacing.deadlineNs, pacing.nextSlotNs);
    return AimsAtRefresh(pacing) ? pacing.targetNs - pacing.refreshNs / 3 : pacing.deadlineNs;
}

}  // namespace

void CalibratePacing(FramePacing& pacing, const int64_t* presentReturnsNs, int count,
                     int64_t reportedRefreshNs) {
    pacing.wantsCalibration = false;
    pacing.slowTally = 0;
    pacing.vsync = false;
    pacing.refreshNs = 0;
    // The first presents may only fill the swap queue, and the first may
    // include the window's own setting up: the steady intervals come after.
    int64_t intervals[kCalibrationPresents];
    int n = 0;
    for (int i = count / 2; i < count && n < kCalibrationPresents; ++i)
        intervals[n++] = presentReturnsNs[i] - presentReturnsNs[i - 1];
    if (n < 2)
        return;
    int64_t sorted[kCalibrationPresents];
    std::copy(intervals, intervals + n, sorted);
    std::sort(sorted, sorted + n);
    int64_t median = sorted[n / 2];
    if (median < kMillisecond)
        return;  // presents do not wait: pace by the clock alone
    pacing.vsync = true;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        if (intervals[i] < median * 2 / 3 || intervals[i] > median * 4 / 3)
            return;  // no steady refresh (variable refresh): hand over at the deadlines
        sum += intervals[i];
    }
    pacing.refreshNs = sum / n;
    // The driver's figure is exact where it agrees with what was measured.
    if (reportedRefreshNs > 0 &&
        std::abs(reportedRefreshNs - pacing.refreshNs) * 50 < pacing.refreshNs) {
        pacing.refreshNs = reportedRefreshNs;
    }
}

void RestartPacing(FramePacing& pacing, int64_t nowNs) {
    pacing.deadlineNs = nowNs + kStepNs;
    pacing.scheduleNs = pacing.deadlineNs;
    pacing.phaseKnown = false;
    pacing.wakeNs = nowNs;
    pacing.nextSlotNs = nowNs;
    pacing.vblankNs = 0;
    Aim(pacing, nowNs);
}

bool LockedToRefresh(const FramePacing& pacing) {
    return pacing.vsync && pacing.refreshNs > 0 &&
           std::abs(pacing.refreshNs - kStepNs) * 200 <= kStepNs;
}

PresentPlan PlanPresent(FramePacing& pacing, int64_t nowNs) {
    // A step held up for longer than a step was not working: the schedule
    // catches up on that, the budget must not learn it.
    int64_t work = std::clamp<int64_t>(nowNs - pacing.wakeNs, 0, kStepNs / 2);
    // Quick to rise, slow to fall: one slow step must not be followed by a late one.
    pacing.workNs += (work - pacing.workNs) / (work > pacing.workNs ? 4 : 32);
    // Later than its deadline by a whole step (the machine could not keep
    // up): showing it would hold the next steps back further; they run at
    // once instead, unshown, until they are back on time.
    bool behind =
        nowNs > pacing.deadlineNs + kStepNs || (LockedToRefresh(pacing) && pacing.phaseKnown &&
                                                pacing.targetNs > pacing.deadlineNs + kStepNs / 2);
    if (NextStepTakesTheSlot(pacing) || (behind && pacing.droppedInARow < kDropsInARowMax)) {
        pacing.dropped += 1;
        pacing.droppedInARow += 1;
        return PresentPlan{false, nowNs};
    }
    pacing.droppedInARow = 0;
    int64_t handOver = HandOverTime(pacing);
    // Late by its own cost (not held up by a present): more margin next time.
    if (nowNs > handOver + kMillisecond / 2 && !pacing.startedLate) {
        pacing.late += 1;
        pacing.marginNs = std::min(kMarginCeilingNs, pacing.marginNs + kMillisecond);
    } else {
        pacing.marginNs = std::max(kMarginFloorNs, pacing.marginNs - 10000);
    }
    if (SlowerDisplay(pacing))
        pacing.nextSlotNs = std::max(nowNs, handOver) + pacing.refreshNs;
    return PresentPlan{true, handOver};
}

void NotePresent(FramePacing& pacing, int64_t issuedNs, int64_t returnedNs) {
    if (!pacing.vsync || pacing.refreshNs == 0)
        return;
    // Handed over a third of a refresh early, a present that waits returns
    // at the refresh; a queued swap returns at once and places nothing.
    int64_t period = pacing.refreshNs;
    bool waited = returnedNs - issuedNs > period / 4;
    // Followed refresh by refresh, waiting presents come one refresh apart;
    // if not, the display is another one than the one measured.
    int64_t gap = returnedNs - pacing.vblankNs;
    if (LockedToRefresh(pacing) && waited && pacing.vblankNs != 0 && gap < 2 * period &&
        std::abs(gap - period) > period / 8) {
        pacing.slowTally += 2;
    }
    pacing.vblankNs = waited ? returnedNs : 0;
    // A slower display: the next hand-over a third of a refresh before the
    // refresh after this one.
    if (SlowerDisplay(pacing) && waited)
        pacing.nextSlotNs = returnedNs + period - period / 3;
    // A present waits a refresh at most, the frame before it being shown by
    // then: presents that keep waiting longer mean a slower display than the
    // one measured (the window moved). Measure it again.
    if (returnedNs - issuedNs > period + kMillisecond)
        pacing.slowTally += 2;
    else
        pacing.slowTally = std::max(0, pacing.slowTally - 1);
    if (pacing.slowTally >= 16)
        pacing.wantsCalibration = true;
}

int64_t NextStepWake(FramePacing& pacing, int64_t nowNs) {
    bool locked = LockedToRefresh(pacing);
    pacing.scheduleNs += locked ? pacing.refreshNs : kStepNs;
    if (locked && pacing.phaseKnown) {
        // Real time's refresh for this step, whether or not the last one was
        // made: one missed is not carried on.
        pacing.deadlineNs = pacing.scheduleNs + pacing.phaseNs;
    } else if (locked) {
        pacing.deadlineNs = pacing.targetNs + pacing.refreshNs;
    } else {
        pacing.deadlineNs += kStepNs;
    }
    if (nowNs > pacing.deadlineNs + kStallSteps * kStepNs) {
        pacing.restarts += 1;
        pacing.deadlineNs = nowNs;
        pacing.scheduleNs = nowNs;
        pacing.phaseKnown = false;
        pacing.nextSlotNs = nowNs;
        pacing.vblankNs = 0;  // the refreshes are placed again by the next present
    }
    Aim(pacing, nowNs);
    if (locked && !pacing.phaseKnown && AimsAtRefresh(pacing)) {
        // The first refresh aimed at after a start: real time's schedule
        // takes its phase from there.
        pacing.phaseNs = pacing.targetNs - pacing.scheduleNs;
        pacing.phaseKnown = true;
        pacing.deadlineNs = pacing.targetNs;
    }
    // Refresh by refresh, the refreshes drift a little from the measured
    // period: the phase follows them while the steps are on time.
    if (locked && pacing.phaseKnown &&
        std::abs(pacing.targetNs - pacing.deadlineNs) < pacing.refreshNs / 4) {
        pacing.phaseNs += pacing.targetNs - pacing.deadlineNs;
        pacing.deadlineNs = pacing.targetNs;
    }
    int64_t wake = HandOverTime(pacing) - pacing.workNs - pacing.marginNs;
    pacing.startedLate = nowNs > wake + kMillisecond / 2;
    pacing.wakeNs = std::max(nowNs, wake);
    return pacing.wakeNs;
}
