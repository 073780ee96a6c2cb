#pragma once

// Runs the whole program: start-up, then the scenes until the program ends.
// Returns the exit code: -1 when the platform cannot start, 1 when a score
// file cannot be read or saved, 0 otherwise.
int GameMain();
