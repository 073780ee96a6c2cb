// What a game tells, as it is played, to whoever runs it and needs more
// than its score: a watch (where the game's countdown began) and the
// ranking server's model of the hand (each press, and where the tile whose
// turn it was stood on each frame of play). The one that runs the game
// provides them (replay/replay_commands.h); a player's game has none.
#pragma once

struct Game;

// A press during play: when it came, where the pointer was and where the
// tile whose turn it was stood then.
struct PlayPress {
    int frame;         // the run's frame (framesRun - 1) whose input made it
    int x, y;          // the pointer
    int tileX, tileY;  // the tile whose turn it was (its top-left corner)
    int setShown;      // the run's frame on which the set was first shown
    int hit;           // 1 when it hit that tile
};

struct PlayNotes {
    void* to;  // handed back to each
    // On the countdown's first frame (the run's `frame`).
    void (*countdownBegan)(void* to, int frame);
    // On every frame of play, before its press is judged.
    void (*turnShown)(void* to, int frame, int tileX, int tileY);
    // After a press is judged; `tileSize` is the mode's.
    void (*pressed)(void* to, const PlayPress& press, int tileSize);
    // When the score is known, before it enters its table.
    void (*scored)(void* to, const Game& game, int score);
};
