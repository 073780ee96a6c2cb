// The stream of mouse events turned into one snapshot of the hand per frame.
// Pure: events in, snapshots out, so it is tested without a window.
//
// A frame sees at most one change of each button, so a release and a new
// press between two frames reach the game as two frames (never merged into
// one long hold), and the frame that sees a press sees the pointer where the
// button went down. With at most one change between two frames, the frame
// sees the freshest state. Changes beyond a few are not replayed: the oldest
// are taken into the state unseen, so input never lags behind the hand.
#pragma once

constexpr int kMaxPendingChanges =
    10;  // five clicks (a fast hand on five tiles): ten frames behind at most

struct MouseSnapshot {
    int buttons = 0;     // 1 left, 2 right, 4 middle
    bool touch = false;  // the buttons held went down under a finger, not a mouse
    int x = 0, y = 0;
    bool positionFresh = true;  // the live pointer, not a position kept with a change
};

struct MouseChange {
    int buttons;  // all buttons held after the change
    int x, y;     // where the pointer was when it happened
    bool touch;   // made by a finger on a touch screen
};

struct MouseSnapshots {
    int seenButtons = 0;     // what the last snapshot showed, changes not yet seen excluded
    bool seenTouch = false;  // whether the last press it showed was a finger's
    int liveX = 0, liveY = 0;
    MouseChange pending[kMaxPendingChanges];
    int pendingCount = 0;
    int dropped = 0;  // changes taken in unseen, for whoever wonders
};

void NoteMouseMotion(MouseSnapshots& mouse, int x, int y);
// `button` is the bit (1, 2 or 4); `down` whether it went down; `touch`
// whether a finger made it (a touch screen's press, as a mouse's).
void NoteMouseButton(MouseSnapshots& mouse, int button, bool down, int x, int y,
                     bool touch = false);
// The snapshot for the next frame; takes the changes it shows off the queue.
MouseSnapshot TakeMouseSnapshot(MouseSnapshots& mouse);
