// The three score files in the working directory, one per mode (core/modes.h).
#pragma once

#include "core/game.h"

// The table of a game mode (normal, hard or kusomuzu).
ScoreTable& TableOfMode(Game& game, int mode);

// Reads the score files in the order of kModes, keeping the bytes read for
// the run's replays; a replay played back reads its own copies instead. On
// the first file that cannot be opened or read it prints one line naming the
// file and the reason, opens no further file and returns false.
bool LoadScoreTables(Game& game);

// Writes the mode's table whole or not at all: a temporary file beside it,
// flushed to disk and renamed over it. On failure prints one line naming the
// file and the reason, leaves the old file intact and returns false. Called
// as a game's records are kept (records/game_records.h), which a replay
// played back never keeps.
bool SaveScoreTable(Game& game, int mode);
