#pragma once

#include "core/game.h"

// The head of every loop of the scene loop and of the layout loop: present the
// back buffer, handle window messages, clear to white. False when any of them
// fails (the window was closed or the platform shut down). Counts the frames
// run.
bool RunLoopHead(Game& game);
