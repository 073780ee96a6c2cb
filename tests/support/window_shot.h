// A window's pixels read straight from the X server with XGetImage: no
// server grab (ImageMagick's import grabs the server, and a program starting
// slowly under a tracer was seen standing still behind it) and no process
// started per shot.
#pragma once

#include <string>

#include "tests/support/screens.h"

typedef struct _XDisplay Display;  // Xlib's, without its header's macros

// A connection for shooting the display's windows, on which a window gone
// between finding and reading it is no error; null when it cannot be opened.
Display* OpenShotDisplay(const std::string& name);
void CloseShotDisplay(Display* x);

// The whole window at its present size; an empty shot when the window is
// gone, not yet mapped or cannot be read.
Screenshot ShootWindow(Display* x, unsigned long window);

// The shot as a PNG file (through ImageMagick's convert, which needs no
// display); false when it could not be written.
bool SaveShotAsPng(const Screenshot& shot, const std::string& path);
