// The model of the hand: a ranked game's presses held to the floors a
// person's hand cannot beat (server/rules/hand_figures.h), judged from how the
// server's own re-run saw them (where each tile stood at each press and on
// each frame) and from the replay's record of the pointer between them. A
// game has one hand: a finger's figures only when a finger made every hit,
// the mouse's (the stricter) for every press otherwise. Pure: tested without
// a server.
#pragma once

#include <string>

#include "platform/logic/input_record.h"
#include "replay/play_log.h"
#include "server/rules/hand_figures.h"

struct HandJudgement {
    const char* hand = "mouse";  // "mouse", "finger", or "mixed" (judged as a mouse)
    int hitsJudged = 0;
    int belowFloor = 0;   // hits sooner than their floor
    int jumps = 0;        // hits reached by a jump no hand makes
    int byFinger = 0;     // hits pressed by a finger
    double spread = 0.0;  // standard deviation of ln(interval / floor)
    // For a moderator: how close the game came to the floors. `pace`: the
    // median of interval / floor (a person plays at two or more, a program
    // near one); `quickest`: the smallest of them; `steepest`: the largest
    // step of the pointer over what a hand moves in its time.
    double pace = 0.0, quickest = 0.0, steepest = 0.0;
    int samplePeriodFrames = 1;  // how often the pointer's position changed while it moved
    std::string broken;          // empty, or the rule broken, with its figures
};

// The floor of one hit, in milliseconds: from the previous hit (or the set's
// showing, `firstOfSet`) over `distance` pixels to a tile `size` wide.
double HitFloorMs(const HandFigures& hand, double distance, int size, bool firstOfSet);

// `input`: the run's record, whose frames the log's frames index.
HandJudgement JudgeHand(const PlayLog& log, const InputRecord& input);
