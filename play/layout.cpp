#include "play/layout.h"

#include "core/loop_head.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxLayoutX = 570;
constexpr int kMaxLayoutY = 400;

bool LayoutAccepted(const Game& game) {
    bool accepted = true;
    for (int a = 0; a < kSlots; ++a) {
        for (int b = a + 1; b < kSlots; ++b) {
            if (TilesTooClose(game.slotX[a], game.slotY[a], game.slotX[b], game.slotY[b])) {
                accepted = false;
            }
        }
    }
    return accepted;
}

}  // namespace

bool TilesTooClose(int xa, int ya, int xb, int yb) {
    return xa <= xb + 64 && xb <= xa + 64 && ya <= yb + 64 && yb <= ya + 64;
}

void LayOutTiles(Game& game) {
    bool accepted = false;
    int framesShown = 0;  // white, while the tiles are placed
    auto head = [&framesShown, &game] {
        framesShown += 1;
        return RunLoopHead(game);
    };
    while (head() && !accepted) {
        for (int i = 0; i < kSlots; ++i) {
            game.slotX[i] = RandomUpTo(kMaxLayoutX);
            game.slotY[i] = RandomUpTo(kMaxLayoutY);
        }
        accepted = LayoutAccepted(game);
    }
    // Also when the window was closed: the scene loop ends the program next.
    game.layoutPending = 1;
    game.playTimes.clock += framesShown;
    game.playTimes.setStart = game.playTimes.clock;  // the set is shown from this frame on
}
