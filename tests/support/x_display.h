// A test's own connection to an X display: a window's pixels read with
// XGetImage (no server grab, which ImageMagick's import takes and behind which
// a program starting slowly under a tracer was seen standing still) and the
// pointer moved and pressed through XTest, with no process started per shot
// or click, so an on-screen player keeps up on a busy machine.
#pragma once

#include <string>

#include "tests/support/screens.h"

typedef struct _XDisplay Display;  // Xlib's, without its header's macros

// A connection on which a window gone between finding and using it is no
// error; null when it cannot be opened.
Display* OpenTestDisplay(const std::string& name);
void CloseTestDisplay(Display* x);

// The whole window at its present size; an empty shot when the window is
// gone, not yet mapped or cannot be read.
Screenshot ShootWindow(Display* x, unsigned long window);

// The shot as a PNG file (through ImageMagick's convert, which needs no
// display); false when it could not be written.
bool SaveShotAsPng(const Screenshot& shot, const std::string& path);

// The pointer to (x, y) in the window; returns when the server has it.
void MovePointer(Display* x, unsigned long window, int windowX, int windowY);

// The left button down or up; returns when the server has it.
void SetLeftButton(Display* x, bool down);
