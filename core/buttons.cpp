/*
 * Turns the mouse into one click per press: ReadMouse raises the latch to 1 when a button goes
 * down, UpdateButton spends it by setting 2, and EndFrameLatch must come last in the frame, so
 * that a button still held cannot click again on the next one.
 */
#include "core/buttons.h"

#include "platform/platform.h"

MouseInput ReadMouse(Game& game) {
    MouseInput mouse{};
    mouse.buttons = GetMouseButtons();
    GetMousePosition(&mouse.x, &mouse.y);
    if (game.clickState == 0 && mouse.buttons != 0)
        game.clickState = 1;
    return mouse;
}

void EndFrameLatch(Game& game, const MouseInput& mouse) {
    game.clickState = mouse.buttons != 0 ? 2 : 0;
}

bool PointerInBox(const MouseInput& mouse, int bx, int by, int w, int h) {
    return bx <= mouse.x && mouse.x <= bx + w && by <= mouse.y && mouse.y <= by + h;
}

ButtonState UpdateButton(Game& game, const MouseInput& mouse, int bx, int by, int w, int h) {
    if (!PointerInBox(mouse, bx, by, w, h)) {
        SetDrawTint(255, 255, 255);
        return ButtonIdle;
    }
    SetDrawTint(255, 100, 100);
    // After a choice has set the latch to 2, another button under the same pointer gets only
    // ButtonHovered.
    if (game.clickState != 1)
        return ButtonHovered;
    game.clickState = 2;
    return ButtonChosen;
}

bool PictureButton(Game& game, const MouseInput& mouse, int bx, int by, int image) {
    bool chosen = UpdateButton(game, mouse, bx, by, 150, 50) == ButtonChosen;
    DrawImageAt(bx, by, image, 0);
    SetDrawTint(255, 255, 255);
    return chosen;
}
