// The mouse, the click latch and the picture buttons shared by the title,
// results and ranking screens (the play scene uses the mouse and the latch).
#pragma once

#include "core/game.h"

struct MouseInput {
    int buttons;  // any bit set: a mouse button is held
    int x, y;
};

// Reads the buttons once for the whole frame, then the pointer. A button down
// while the latch is released makes this frame's click.
MouseInput ReadMouse(Game& game);

// The latch at the end of a frame: held while any button is down.
void EndFrameLatch(Game& game, const MouseInput& mouse);

// The box runs w by h from (bx, by), all four edges included.
bool PointerInBox(const MouseInput& mouse, int bx, int by, int w, int h);

enum ButtonState { ButtonIdle, ButtonHovered, ButtonChosen };

// Sets the tint for the button's picture (reddish under the pointer, else
// neutral) and tells whether this frame's click chooses it; a choice uses up
// the click. The caller runs the choice's action and then draws the picture.
ButtonState UpdateButton(Game& game, const MouseInput& mouse, int bx, int by, int w, int h);

// The results' and ranking's picture buttons (150 x 50 at bx, by): tinted
// under the pointer, drawn, the tint left neutral. Whether this frame's
// click chose it (the caller runs the choice's action).
bool PictureButton(Game& game, const MouseInput& mouse, int bx, int by, int image);
