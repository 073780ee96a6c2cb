#include "play/drift.h"

#include "platform/platform.h"
#include "play/layout.h"

namespace {

constexpr int kMaxDriftX = 608;  // 640 - 32: a kusomuzu tile stays wholly on the field
constexpr int kMaxDriftY = 448;  // 480 - 32

bool OnFieldCorner(int x, int y) {
    return (x == 0 || x == kMaxDriftX) && (y == 0 || y == kMaxDriftY);
}

int HoldInside(int value, int max) {
    if (value >= max)
        return max;
    if (value <= 0)
        return 0;
    return value;
}

bool TooCloseToAnother(const Game& game, int i) {
    for (int j = 0; j < kSlots; ++j) {
        if (j != i && TilesTooClose(game.slotX[i], game.slotY[i], game.slotX[j], game.slotY[j])) {
            return true;
        }
    }
    return false;
}

}  // namespace

void DrawFirstDrift(Game& game) {
    for (int i = 0; i < kSlots; ++i) {
        game.driftX[i] = RandomUpTo(20);
        game.driftY[i] = RandomUpTo(20);
    }
}

void DriftTiles(Game& game) {
    int firstOnField = game.hits % kSlots;  // tiles before it are parked in this set
    for (int i = 0; i < kSlots; ++i) {
        // Every tile draws, parked or not, so the sequence of draws is fixed.
        int r = RandomUpTo(20);
        if (r == 0 || OnFieldCorner(game.slotX[i], game.slotY[i]) || game.slotBumped[i]) {
            game.driftX[i] = RandomUpTo(18);
            game.driftY[i] = RandomUpTo(18);
            game.slotBumped[i] = 0;
        }
        if (i < firstOnField)
            continue;
        int oldX = game.slotX[i];
        int oldY = game.slotY[i];
        game.slotX[i] = HoldInside(oldX - game.driftX[i] + 9, kMaxDriftX);
        game.slotY[i] = HoldInside(oldY - game.driftY[i] + 9, kMaxDriftY);
        // Undone on both axes. A further undo against a later tile would put
        // back the same place, so the first one found decides.
        if (TooCloseToAnother(game, i)) {
            game.slotX[i] = oldX;
            game.slotY[i] = oldY;
            game.slotBumped[i] = 1;
        }
    }
}
