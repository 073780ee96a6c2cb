/*
 * Presents, pumps messages, then clears; the first nonzero result skips the rest.
 */
#include "app/loop_head.h"

#include "platform/platform.h"

bool RunLoopHead() {
    return PresentFrame() == 0 && PumpMessages() == 0 && ClearFrame() == 0;
}
