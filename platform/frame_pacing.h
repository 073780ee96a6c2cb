// Frame pacing: the game steps 60 times a second whatever the display's
// refresh rate. Pure arithmetic over a clock the caller reads, so it can be
// driven by a fake display in tests; the SDL side sleeps and presents.
//
// Each step has a deadline on a 60 Hz schedule. Where presents wait for the
// vertical blank and the refresh grid has been learnt, a step's frame is
// shown on the first refresh at or after its deadline, the step itself runs
// as late before that refresh as its measured cost allows (fresh input), and
// on a display slower than 60 Hz a frame whose refresh the next step's frame
// also falls on is dropped. A display within 0.5 % of 60 Hz is followed
// refresh by refresh instead, as plain vsync would.
#pragma once

#include <cstdint>

constexpr int64_t kStepNs = 16666667;  // 60 steps a second

struct FramePacing {
    bool vsync = false;             // presents wait for the vertical blank (calibrated)
    int64_t refreshNs = 0;          // the display's refresh period as learnt; 0 unknown
    int64_t vblankNs = 0;           // a recent vertical blank (a blocking present's return)
    int64_t anchorNs = 0;           // start of the baseline the period is measured over
    int64_t anchorRefreshes = 0;    // refreshes counted since the anchor
    int offGrid = 0;                // presents in a row that did not fit the grid
    bool wantsCalibration = false;  // the grid was lost: measure the display again
    int gridFailures = 0;           // calibrations whose grid did not hold
    int64_t presentsSinceCalibration = 0;
    int missScore = 0;  // rises by 2 a miss, falls by 1 a hit: misses that keep coming

    int64_t deadlineNs = 0;      // the 60 Hz deadline of the step being run
    int64_t targetNs = 0;        // when the step's frame is due on the screen
    int64_t wakeNs = 0;          // when the step was let run
    int64_t workNs = 2000000;    // a step's cost up to its present, smoothed
    int64_t marginNs = 3000000;  // safety margin before the refresh; grows after a miss

    // Counters, for the benchmarks.
    int64_t steps = 0;
    int64_t presented = 0;
    int64_t dropped = 0;
    int64_t missed = 0;
    int64_t restarts = 0;
};

struct PresentPlan {
    bool show;            // false: drop this frame, its refresh belongs to the next step's
    int64_t notBeforeNs;  // do not hand the frame over before this moment
};

// Back-to-back vsync presents measured at start-up (or after the window moved
// to another display): their intervals tell whether presents wait and how
// long a refresh is. `reportedRefreshNs` is the driver's figure, 0 if none.
void CalibratePacing(FramePacing& pacing, const int64_t* presentReturnsNs, int count,
                     int64_t reportedRefreshNs);
// Starts the schedule afresh: the next step is due one step from now.
void RestartPacing(FramePacing& pacing, int64_t nowNs);
// The display within 0.5 % of 60 Hz and its grid learnt: follow its refreshes.
bool LockedToRefresh(const FramePacing& pacing);
// Called with the frame drawn: whether to show it and when.
PresentPlan PlanPresent(FramePacing& pacing, int64_t nowNs);
// Called when a present returns; `issuedNs` is when it was handed over.
void NotePresent(FramePacing& pacing, int64_t issuedNs, int64_t returnedNs);
// Moves to the next step; returns when to let it run (sleep until then).
int64_t NextStepWake(FramePacing& pacing, int64_t nowNs);
