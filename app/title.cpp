#include "core/buttons.h"
#include "core/scenes.h"
#include "core/sounds.h"
#include "platform/platform.h"

void StepTitle(Game& game) {
    MouseInput mouse = ReadMouse(game);
    DrawTextWithFont(150, 20, "ミルタフ", MakeColor(0, 0, 0), game.titleFont, 0, 0);
    for (int i = 0; i < kSlots; ++i) {
        ButtonState button = UpdateButton(game, mouse, game.slotX[i], game.slotY[i], 300, 100);
        game.slotHover[i] = button != ButtonIdle;
        if (button == ButtonChosen) {
            game.scene = i;
            if (i == Quit)
                EndPlatform();  // at once: the rest of the frame has no effect
            game.mode = i;
            PlayEffect(game.selectSound);
        }
        DrawImageAt(game.slotX[i], game.slotY[i], game.slotImage[i], 0);
    }
    // The kusomuzu button is the last one drawn: leave the countdown untinted.
    if (game.scene == KusomuzuStart)
        SetDrawTint(255, 255, 255);
    EndFrameLatch(game, mouse);
}
