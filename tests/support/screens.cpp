/*
 * Recognises the game's screens by counting coloured pixels in fixed boxes and checking a few
 * single points, and locates tiles by their colour. The coordinates are those of the 640 x 480
 * field, so a shot at another scale has to pass through FieldOf first.
 */
#include "tests/support/screens.h"

#include <algorithm>

namespace {

// The tiles' own colours, 1 to 5.
const Rgb kTileColours[5] = {
    {232, 48, 58}, {242, 140, 24}, {42, 168, 74}, {42, 111, 224}, {155, 63, 214}};

}  // namespace

// The count comes first for a reason: Count clips its box to the shot but At does not check
// bounds, so an empty shot counts 0 and At is never reached.
bool IsTitle(const Screenshot& shot) {
    return shot.Count(150, 20, 350, 70, IsDark) > 100 &&
           Near(shot.At(30, 300 + 50), Rgb{150, 120, 230}, 80);
}

bool IsCountdown(const Screenshot& shot) {
    return shot.Count(250, 100, 375, 350, IsGreenText) > 2000;
}

bool IsBanner(const Screenshot& shot) {
    // The left of 終, where no countdown digit reaches.
    return shot.Count(100, 100, 245, 350, IsGreenText) > 3000;
}

bool IsResults(const Screenshot& shot) {
    return shot.Count(30, 30, 200, 46, IsDark) > 50 &&
           Near(shot.At(525, 450), Rgb{40, 160, 80}, 70) &&
           Near(shot.At(525, 350), Rgb{40, 120, 220}, 70);
}

bool IsRanking(const Screenshot& shot) {
    return shot.Count(50, 70, 200, 86, IsDark) > 50 &&
           Near(shot.At(555, 50), Rgb{40, 120, 220}, 70);
}

// Takes the middle of the box around every matching pixel: columns 100 to 163 give x = 131.
// `number` must be 1 to 5, as it indexes the colours unchecked.
bool FindTile(const Screenshot& shot, int number, int& x, int& y) {
    const Rgb& colour = kTileColours[number - 1];
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1, n = 0;
    for (int py = 0; py < shot.height; ++py) {
        for (int px = 0; px < shot.width; ++px) {
            if (!Near(shot.At(px, py), colour, 24))
                continue;
            x0 = std::min(x0, px), y0 = std::min(y0, py);
            x1 = std::max(x1, px), y1 = std::max(y1, py);
            n += 1;
        }
    }
    // A few stray pixels are no tile; x and y then keep their old values.
    if (n < 20)
        return false;
    x = (x0 + x1) / 2;
    y = (y0 + y1) / 2;
    return true;
}

bool FindNextTile(const Screenshot& shot, int& x, int& y) {
    for (int number = 1; number <= 5; ++number) {
        if (FindTile(shot, number, x, y))
            return true;
    }
    return false;
}

Screenshot FieldOf(const Screenshot& shot, const FieldView& view) {
    Screenshot field;
    if (view.x + view.width > shot.width || view.y + view.height > shot.height)
        return field;
    field.width = 640;
    field.height = 480;
    field.pixels.resize(640 * 480 * 3);
    unsigned char* to = field.pixels.data();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            Rgb c = shot.At(view.WindowX(x), view.WindowY(y));
            *to++ = static_cast<unsigned char>(c.r);
            *to++ = static_cast<unsigned char>(c.g);
            *to++ = static_cast<unsigned char>(c.b);
        }
    }
    return field;
}
