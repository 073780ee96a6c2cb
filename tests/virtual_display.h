// A private X server for the real program: the tests and the benchmarks each
// start their own, so they never meet a user's display. Xvfb by default; for
// a given refresh rate, X.Org with the dummy video driver and a mode at that
// rate (its vsync follows the mode, with the server's millisecond timer).
#pragma once

#include <sys/types.h>

#include <string>

struct VirtualDisplay {
    std::string name;  // ":N", for DISPLAY
    pid_t server = -1;
    std::string configPath;  // X.Org's, removed when the server stops
};

// Starts Xvfb with a 1024 x 768 screen; false if it does not come up.
bool StartVirtualDisplay(VirtualDisplay& display, double refreshHz = 0);
void StopVirtualDisplay(VirtualDisplay& display);
