// What the frame probe shares with the benchmark driver: a file mapped by both,
// holding one record per frame in a ring. A frame that repeats the one on the
// screen is counted though it presents nothing. Both the game and the bare
// reference loop are linked with the same probe, so its small cost is on both
// sides of every comparison.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t kProbeRing = 16384;  // frames; the driver reads far more often than this

struct ProbeFrame {
    int64_t wakeNs;     // CLOCK_MONOTONIC when its work began (its first event poll)
    int64_t endNs;      // CLOCK_MONOTONIC when its work was done (presenting, or asleep)
    int64_t shownNs;    // CLOCK_MONOTONIC when its present returned (endNs if none)
    int64_t cpuNs;      // the process CPU time (user + system, all threads) at the next start
    int32_t buttons;    // mouse buttons the frame's step saw held
    int32_t presented;  // whether the frame was handed to the renderer and presented
};

struct ProbeShared {
    std::atomic<uint64_t> frames;  // frames so far; frame i is in ring[i % kProbeRing]
    std::atomic<uint64_t> window;  // the X11 window id, once the window exists
    ProbeFrame ring[kProbeRing];
};

// The buttons a frame's step saw, for programs that read them other than by
// SDL_GetMouseState (the game reads its per-frame snapshot).
extern "C" void ProbeNoteButtons(int buttons);
