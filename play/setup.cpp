#include "core/scenes.h"
#include "platform/platform.h"

namespace {

const char* const kBigTiles[kSlots] = {
    "画像/ミルタフ/b1.jpg", "画像/ミルタフ/b2.jpg", "画像/ミルタフ/b3.jpg",
    "画像/ミルタフ/b4.jpg", "画像/ミルタフ/b5.jpg",
};
const char* const kSmallTiles[kSlots] = {
    "画像/ミルタフ/s1.jpg", "画像/ミルタフ/s2.jpg", "画像/ミルタフ/s3.jpg",
    "画像/ミルタフ/s4.jpg", "画像/ミルタフ/s5.jpg",
};

}  // namespace

// One white frame: puts the mode's tiles into the slots and clears the counters.
void StepSetup(Game& game) {
    const char* const* tiles = game.scene == NormalStart ? kBigTiles : kSmallTiles;
    for (int i = 0; i < kSlots; ++i)
        game.slotImage[i] = LoadImageFile(tiles[i], 0);
    game.clickState = 2;
    game.misses = 0;
    game.sceneFrames = 0;
    game.newRank = 0;
    game.layoutPending = 0;
    game.hits = 0;
    game.scene = Countdown;
}
