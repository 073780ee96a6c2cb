// What a run of the game reads from the outside world: the random seed, the
// local date at start-up, and the mouse as each frame saw it (run-length
// coded). Every run records it; fed back to a platform it runs the game again
// frame for frame. Pure data and arithmetic, tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/logic/steps.h"

struct FrameInput {
    int buttons = 0;     // as GetMouseButtons returns it
    int x = 0, y = 0;    // as GetMousePosition returns it
    bool touch = false;  // the buttons went down under a finger (the game never sees it;
                         // the ranking server holds a finger to its own floors)
};

struct InputRun {
    uint32_t frames;  // how many frames in a row saw `input`
    FrameInput input;
};

// A game is 1801 frames of play with its countdown and banner; a run may
// idle on the title for long, but no more than six hours of it is kept.
constexpr uint64_t kInputRecordFramesMax = 6ull * 60 * 60 * kStepsPerSecond;

struct InputRecord {
    uint32_t seed = 0;
    int date[6] = {};  // year, month, day, hour, minute, second at start-up
    std::vector<InputRun> runs;
    uint64_t frames = 0;  // the sum of the runs
};

void AppendFrameInput(InputRecord& record, const FrameInput& input);

// Frame by frame through a record's runs.
struct InputCursor {
    size_t run = 0;
    uint32_t within = 0;
};
// False when the record has no more frames.
bool NextFrameInput(const InputRecord& record, InputCursor& cursor, FrameInput& input);
