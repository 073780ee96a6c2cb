// The three score files n.dat, h.dat and k.dat in the working directory.
#pragma once

#include "app/game.h"

// The table and file name of a game mode (normal, hard or kusomuzu).
ScoreTable& TableOfMode(Game& game, int mode);
const char* ScoreFileOfMode(int mode);

// Reads n.dat, h.dat and k.dat in that order. On the first file that cannot be
// opened or read it prints one line naming the file and the reason, opens no
// further file and returns false.
bool LoadScoreTables(Game& game);

// Writes the mode's table whole or not at all: a temporary file beside it,
// flushed to disk and renamed over it. On failure prints one line naming the
// file and the reason, leaves the old file intact and returns false.
bool SaveScoreTable(Game& game, int mode);
