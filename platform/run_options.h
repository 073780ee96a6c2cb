// What the caller of a run may ask of it beside the seam's calls (platform.h):
// how a fed run is watched, and what a test scripts of a hand's run. The
// run itself is kept by the seam's dispatcher (platform/run_input.h), the
// same for every implementation.
#pragma once

#include <cstdint>

// What the caller of a run may script of the hand's run beside its hand:
// each null is the world's own (the clock's date, the seeded generator's
// numbers). A fed run takes its date and numbers from its record alone.
struct RunHooks {
    // The date instead of the clock's (false: the clock's).
    bool (*localDate)(int fields[6]) = nullptr;
    // A number drawn instead of the generator's next (false: the generator's).
    bool (*forcedDraw)(int n, int* value) = nullptr;
    // Told each number the run drew, fed or not.
    void (*drawNoted)(int n, int value) = nullptr;
};

// From the next run on: what its caller scripts of it.
void SetRunHooks(const RunHooks& hooks);

// After FeedInput: the fed run is watched from frame `watchedFrom` (its
// shown frames may start later, where the watcher sought), its last screen
// held for `framesHeldAtEnd` frames, and it ends when the watcher asks to
// leave. Each frame shown, its hand is told to the system (ShowWatchedHand).
void WatchFedRun(uint64_t framesHeldAtEnd, uint64_t watchedFrom);
