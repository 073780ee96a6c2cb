// A private X server (Xvfb) for the real program: the tests and the
// benchmarks each start their own, so they never meet a user's display.
#pragma once

#include <sys/types.h>

#include <string>

struct VirtualDisplay {
    std::string name;  // ":N", for DISPLAY
    pid_t server = -1;
};

// Starts Xvfb with a 1024 x 768 screen; false if it does not come up.
bool StartVirtualDisplay(VirtualDisplay& display);
void StopVirtualDisplay(VirtualDisplay& display);
