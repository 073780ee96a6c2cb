// Frame pacing: the game steps 60 times a second whatever the display's
// refresh rate. Pure arithmetic over a clock the caller reads, so it can be
// driven by a simulated display in tests; the SDL side sleeps and presents.
//
// Each step has a deadline on a 60 Hz schedule and its frame is shown on the
// first refresh after it. Where presents wait for the refresh, the last one
// tells when the refreshes come, so the frame is handed over a third of a
// refresh before the one it is aimed at; where swaps are only queued, it is
// handed over at its deadline. The step itself runs as late before the hand-
// over as its measured cost allows (fresh input).
// A display within 0.5 % of 60 Hz is followed refresh by refresh instead, as
// plain vsync would, as long as that keeps real time.
// When the machine cannot keep up (drawing and presenting a frame take longer
// than a step, or the process was held up), the steps go on and frames are
// dropped until they are back on the schedule, so a game of N steps takes
// N / 60 s of real time; only a stall longer than a quarter of a second
// starts the schedule afresh. Never more than four frames in a row are
// dropped: on a machine too slow for the steps themselves (under valgrind,
// say) the game is still seen. On a display slower than 60 Hz, frames are handed over
// at most once a refresh: a step whose frame the next step's would replace
// before the next refresh is dropped, so no present ever holds the clock up.
#pragma once

#include <cstdint>

#include "platform/logic/steps.h"

// One step, rounded to the nearest nanosecond.
constexpr int64_t kStepNs = (1000000000LL + kStepsPerSecond / 2) / kStepsPerSecond;
constexpr int kCalibrationPresents = 10;

struct FramePacing {
    bool vsync = false;     // presents wait for the refresh (measured)
    int64_t refreshNs = 0;  // the display's refresh period as measured; 0 unknown

    int64_t deadlineNs = 0;      // the deadline of the step being run
    int64_t scheduleNs = 0;      // where real time says that step is due
    int droppedInARow = 0;       // frames dropped since the last one shown
    bool phaseKnown = false;     // followed refresh by refresh: the deadlines' offset from it known
    int64_t phaseNs = 0;         // that offset
    int64_t wakeNs = 0;          // when the step was let run
    bool startedLate = false;    // a present held the step past its wake-up
    int64_t nextSlotNs = 0;      // slower displays: the earliest next hand-over
    int64_t vblankNs = 0;        // the refresh the last present waited for; 0 if it did not wait
    int64_t targetNs = 0;        // the refresh the step's frame is aimed at (its deadline if none)
    int64_t workNs = 2000000;    // a step's cost up to its present, smoothed
    int64_t marginNs = 1000000;  // safety margin; grows after a late hand-over

    bool wantsCalibration = false;  // the display no longer behaves as measured
    int slowTally = 0;  // rises by 2 for a present that waited over a refresh, falls by 1 otherwise

    // Counters, for the tests.
    int64_t dropped = 0;
    int64_t late = 0;  // frames handed over after their deadline
    int64_t restarts = 0;
};

struct PresentPlan {
    bool show;            // false: drop this frame, the next step's takes its refresh
    int64_t notBeforeNs;  // hand the frame over at this moment (at once if past)
};

// Back-to-back vsync presents (kCalibrationPresents of them) at start-up, or
// after the window moved to another display: their intervals tell whether
// presents wait and how long a refresh is. `reportedRefreshNs` is the
// driver's figure, 0 if none.
void CalibratePacing(FramePacing& pacing, const int64_t* presentReturnsNs, int count,
                     int64_t reportedRefreshNs);
// Starts the schedule afresh: the next step is due one step from now.
void RestartPacing(FramePacing& pacing, int64_t nowNs);
// The display within 0.5 % of 60 Hz: one step a refresh.
bool LockedToRefresh(const FramePacing& pacing);
// Called with the frame drawn: whether to show it and when.
PresentPlan PlanPresent(FramePacing& pacing, int64_t nowNs);
// Called when a present returns; `issuedNs` is when it was handed over.
void NotePresent(FramePacing& pacing, int64_t issuedNs, int64_t returnedNs);
// Moves to the next step; returns when to let it run (sleep until then).
int64_t NextStepWake(FramePacing& pacing, int64_t nowNs);
