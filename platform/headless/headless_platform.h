// The headless implementation of the seam: no window, no sound, no SDL. It
// runs the game on a fed record (platform/run_input.h) as fast as it goes,
// discarding what is drawn and played; --verify and the server run replays
// on it. It notes the sound starts, frame by frame, by which (with the
// numbers drawn, noted by the run itself) a run's exactness is judged.
#pragma once

#include <cstdint>
#include <vector>

struct HeadlessSoundStart {
    uint64_t frame;  // the frame being drawn when it started
    int sound;       // the handle, as LoadSoundFile gave it
};

struct HeadlessRun {
    uint64_t frames = 0;           // frames presented
    std::vector<HeadlessSoundStart> soundStarts;
};

// What the run so far played (cleared at InitPlatform).
const HeadlessRun& HeadlessRunSoFar();
