// Random layout of a fresh set of five tiles.
#pragma once

#include "core/game.h"

// Tiles whose top-left corners differ by at most 64 pixels on both axes.
bool TilesTooClose(int xa, int ya, int xb, int yb);

// Draws all five positions afresh until no two tiles are too close; every
// attempt takes a presented white frame of its own (n attempts, n + 1 frames).
void LayOutTiles(Game& game);
