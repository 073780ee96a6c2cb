/*
 * Loads the title's pictures into the slots and sets the slots' corners, both from one table.
 */
#include "core/title_buttons.h"

#include "platform/platform.h"

namespace {

struct TitleButton {
    int x, y;
    const char* picture;
};

// The order follows the first five Scene values and the mode numbers: row 4 is KusomuzuStart and
// kKusomuzuMode.
const TitleButton kTitleButtons[kSlots] = {
    {15, 150, "画像/ミルタフ/ノーマルモード.jpg"}, {325, 150, "画像/ミルタフ/ハードモード.jpg"},
    {15, 300, "画像/ミルタフ/ランキング.jpg"},     {325, 300, "画像/ミルタフ/終了.jpg"},
    {450, 410, "画像/ミルタフ/くそむず.jpg"},
};

}  // namespace

void LoadTitlePictures(Game& game) {
    for (int i = 0; i < kSlots; ++i)
        game.slotImage[i] = LoadImageFile(kTitleButtons[i].picture, 0);
}

void PlaceTitleButtons(Game& game) {
    for (int i = 0; i < kSlots; ++i) {
        game.slotX[i] = kTitleButtons[i].x;
        game.slotY[i] = kTitleButtons[i].y;
    }
}
