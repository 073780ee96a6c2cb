// How a game was played, as its notes told it (core/play_notes.h): what a
// replay played again keeps for the watch and the ranking server's model of
// the hand.
#pragma once

#include "core/play_notes.h"

// A press needs a release before it: a game holds at most one every second frame of its 1801.
constexpr int kPlayPressesMax = 1024;
// Where the tile whose turn it was stood on a frame of play: a drifting tile
// the hand set off towards is judged from where it was then, not from where
// it ended.
struct PlayTurn {
    int frame;  // the run's frame
    int tileX, tileY;
};
constexpr int kPlayFramesMax = 1801;
struct PlayLog {
    int countdownFrame;  // the run's frame on which the game's countdown began
    int tileSize;
    int pressCount;
    PlayPress presses[kPlayPressesMax];
    int turnCount;
    PlayTurn turns[kPlayFramesMax];
};
