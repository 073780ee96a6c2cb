// The game's side of the frame probe: the buttons each step saw, from the
// platform's own GetMouseButtons (wrapped by its C++ name).
#include "bench/frame_probe.h"

extern "C" {
int __real__Z15GetMouseButtonsv();

int __wrap__Z15GetMouseButtonsv() {
    int buttons = __real__Z15GetMouseButtonsv();
    ProbeNoteButtons(buttons);
    return buttons;
}
}
