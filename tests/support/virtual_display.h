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

// Starts Xvfb with a screen of `screen` ("1024x768" unless given), or for a
// refresh rate X.Org at 800 x 600; false if it does not come up.
bool StartVirtualDisplay(VirtualDisplay& display, double refreshHz = 0,
                         const std::string& screen = "1024x768");
void StopVirtualDisplay(VirtualDisplay& display);
