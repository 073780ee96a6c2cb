#pragma once

#include "core/game.h"

// Runs the game: start-up, then the scenes until the program ends. With
// `playBack`, runs that replay's game again instead (its score files, not
// the player's; nothing of the player's written), telling `notes` how its
// games are played. Returns the exit code: -1 when the platform cannot
// start, 1 when a score file cannot be read or saved, 0 otherwise.
// With `online`, the run's saved games go to the world rankings.
int GameMain(const Replay* playBack = nullptr, const PlayNotes* notes = nullptr,
             OnlineRun* online = nullptr);
