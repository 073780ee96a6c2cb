/*
 * Runs the calls in order, stops at the first failure and counts only the heads that pass.
 */
#include "core/loop_head.h"

#include "platform/platform.h"

bool RunLoopHead(Game& game) {
    if (PresentFrame() != 0 || PumpMessages() != 0 || ClearFrame() != 0)
        return false;
    game.framesRun += 1;
    return true;
}
