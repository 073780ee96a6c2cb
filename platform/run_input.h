// The run's outside input (the seed, the date, each frame's mouse),
// recorded from the hand or fed from a record, and the random numbers drawn
// from that seed: kept by the seam's dispatcher above the implementations,
// which only give it the hand (platform_implementation.h).
#pragma once

#include <cstdint>

#include "platform/logic/input_record.h"
#include "platform/logic/mersenne_twister.h"
#include "platform/platform.h"
#include "platform/run_options.h"
#include "platform/system/system_page.h"

struct RunInput {
    RunHooks hooks;
    const InputRecord* fed = nullptr;  // null: the hand's input, recorded
    bool seedGiven = false;            // the hand's run: seeded with givenSeed, not the clock
    uint32_t givenSeed = 0;
    uint64_t unseenFrames = 0;  // fed: the frames before are not shown
    InputRecord record;         // the hand's, so far
    InputCursor cursor;
    MersenneTwister twister;
    uint64_t framesTaken = 0;
    FrameInput frame;  // what the game reads this frame
    // fed and watched: frames the run goes on after its record ends, the
    // hand still and its buttons up, so that the last screen stays in view;
    // and the player's asking to leave ends it.
    uint64_t framesHeldAtEnd = 0;
    bool endsWhenLeaveAsked = false;
    uint64_t watchedFrom = 0;  // watched: the frame watching began at, before any seek
    bool started = false;      // between InitPlatform and EndPlatform
    bool ended = false;        // the fed record ran out, or the watcher left
};

// Before the run starts: feed it `record` (null: the hand again).
void FeedRunInput(RunInput& run, const InputRecord* record, uint64_t unseenFrames);
// Before the run starts: the seed of the hand's run, instead of the clock's.
void GiveRunSeed(RunInput& run, uint32_t seed);
// At start-up: the seed from the wall clock (which differs from run to run;
// a tick count since the start would not) or from the record, and the date.
void StartRunInput(RunInput& run);
// Once a frame, after its events: `live` recorded as what the frame sees, or
// the record's next frame instead; false when a fed record has run out.
bool TakeFrameInput(RunInput& run, const FrameInput& live);
// Whether this frame is run through unseen (not drawn, paced or heard).
bool FrameUnseen(const RunInput& run);
// A watched run's hand on this frame, for the system to show.
WatchedHand WatchedHandNow(const RunInput& run);
int RunMousePosition(const RunInput& run, int* x, int* y);
int RunRandomUpTo(RunInput& run, int n);
int RunLocalDate(const RunInput& run, LocalDate* date);
const InputRecord* RunRecord(const RunInput& run);
