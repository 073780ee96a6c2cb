#include "core/buttons.h"
#include "core/play_notes.h"
#include "core/scenes.h"
#include "core/sounds.h"
#include "platform/platform.h"
#include "play/drift.h"
#include "play/layout.h"

namespace {

constexpr int kParked = -200;         // a hit tile waits off the field until the next layout
constexpr int kLastPlayFrame = 1800;  // tested before the count: 1801 counted frames

int TileSize(int mode) {
    return mode == kNormalMode ? 64 : 32;
}

// For the history: when hits came, and the quickest set of five.
void NoteHit(Game& game) {
    Game::PlayTimes& times = game.playTimes;
    if (times.firstHit < 0)
        times.firstHit = times.clock;
    times.lastHit = times.clock;
    if (game.hits % kSlots == 1) {
        int reaction = times.clock - times.setStart;
        if (times.fastestFirstHit < 0 || reaction < times.fastestFirstHit)
            times.fastestFirstHit = reaction;
    }
    if (game.hits % kSlots == 0) {
        int set = times.clock - times.setStart;
        if (times.fastestSet < 0 || set < times.fastestSet)
            times.fastestSet = set;
    }
}

// For a replay's verification: a press, where the pointer was and where the
// tile whose turn it was stood (`turn`, before the press was judged).
void NotePress(Game& game, const MouseInput& mouse, const PlayPress& turn, int hitsBefore) {
    const Game::PlayTimes& times = game.playTimes;
    PlayPress press = turn;
    press.frame = game.framesRun - 1;
    press.x = mouse.x;
    press.y = mouse.y;
    press.setShown = press.frame - (times.clock - times.setStart);
    press.hit = game.hits > hitsBefore ? 1 : 0;
    game.notes->pressed(game.notes->to, press, TileSize(game.mode));
}

// Every tile under the pointer is judged against the same click, in slot
// order; after a hit on tile i it is tile i + 1's turn.
void JudgeTaps(Game& game, const MouseInput& mouse) {
    int size = TileSize(game.mode);
    for (int i = 0; i < kSlots; ++i) {
        game.slotHover[i] = PointerInBox(mouse, game.slotX[i], game.slotY[i], size, size);
        if (!game.slotHover[i] || game.clickState != 1)
            continue;
        if (i == game.hits % kSlots) {
            game.hits += 1;
            NoteHit(game);
            PlayEffect(game.selectSound);
            game.slotX[i] = kParked;
            game.slotY[i] = kParked;
            if (game.hits % kSlots == 0)
                game.layoutPending = 0;
        } else {
            game.misses += 1;
            PlayEffect(game.missSound);
        }
    }
}

}  // namespace

void StepPlay(Game& game) {
    if (game.layoutPending == 0)
        LayOutTiles(game);
    MouseInput mouse = ReadMouse(game);
    int hitsBefore = game.hits;
    PlayPress turn{};
    turn.tileX = game.slotX[hitsBefore % kSlots];
    turn.tileY = game.slotY[hitsBefore % kSlots];
    JudgeTaps(game, mouse);
    if (game.notes != nullptr) {
        game.notes->turnShown(game.notes->to, game.framesRun - 1, turn.tileX, turn.tileY);
        if (game.clickState == 1)
            NotePress(game, mouse, turn, hitsBefore);
    }
    for (int i = 0; i < kSlots; ++i)
        DrawImageAt(game.slotX[i], game.slotY[i], game.slotImage[i], 0);
    if (game.mode == kKusomuzuMode)
        DriftTiles(game);
    EndFrameLatch(game, mouse);
    if (game.sceneFrames == kLastPlayFrame) {
        game.scene = Finish;
        PlayEffect(game.breakSound);
        game.sceneFrames = 0;
    }
    game.sceneFrames += 1;
    game.playTimes.clock += 1;
}
