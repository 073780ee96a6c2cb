// The wandering tiles of kusomuzu mode.
#pragma once

#include "core/game.h"

// The first drift values of a game, 0..20 each, x then y for tiles 0 to 4.
void DrawFirstDrift(Game& game);

// Moves every tile not yet hit in this set by one step, holds it inside the
// field and undoes the step if it comes too close to another tile.
void DriftTiles(Game& game);
