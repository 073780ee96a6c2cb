// What the frame probe shares with the benchmark driver: a file mapped by both,
// holding one record per presented frame in a ring. Both the game and the bare
// reference loop are linked with the same probe, so its small cost is on both
// sides of every comparison.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t kProbeRing = 16384;  // frames; the driver reads far more often than this

struct ProbeFrame {
    int64_t wakeNs;     // CLOCK_MONOTONIC when the pacing sleep before this frame ended
    int64_t presentNs;  // CLOCK_MONOTONIC when SDL_RenderPresent returned
    int64_t cpuNs;      // the process's CPU time (user + system, all threads) at that moment
    int32_t buttons;    // mouse buttons the frame's step saw held
    int32_t unused;
};

struct ProbeShared {
    std::atomic<uint64_t> frames;  // presented so far; frame i is in ring[i % kProbeRing]
    std::atomic<uint64_t> window;  // the X11 window id, once the window exists
    ProbeFrame ring[kProbeRing];
};
