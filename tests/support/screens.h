// Reading the game's screens from pixels: shared by the real-window tests and
// the benchmarks, which both look at the real program's window.
#pragma once

#include <cstdlib>
#include <vector>

#include "tests/support/button_centres.h"

struct Rgb {
    int r, g, b;
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // RGB, row by row
    Rgb At(int x, int y) const {
        size_t i =
            3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Pixels in the box whose colour passes `test`.
    template <typename Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const {
        int count = 0;
        for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y) {
            for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x)
                count += test(At(x, y));
        }
        return count;
    }
};

inline bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
inline bool IsGreenText(Rgb c) {
    return c.g > 150 && c.r < 80 && c.b < 80;
}
inline bool IsDark(Rgb c) {
    return c.r < 60 && c.g < 60 && c.b < 60;
}

// Where the 640 x 480 field is in a window's screenshot.
struct FieldView {
    int x = 0, y = 0, width = 640, height = 480;
    // The window pixel at the middle of field pixel (fieldX, fieldY).
    int WindowX(int fieldX) const { return x + (2 * fieldX + 1) * width / 1280; }
    int WindowY(int fieldY) const { return y + (2 * fieldY + 1) * height / 960; }
};

// The field of a screenshot at 640 x 480, each pixel sampled at its middle;
// empty if the field is not all inside the screenshot.
Screenshot FieldOf(const Screenshot& shot, const FieldView& view);

bool IsTitle(const Screenshot& shot);
bool IsCountdown(const Screenshot& shot);
bool IsBanner(const Screenshot& shot);
bool IsResults(const Screenshot& shot);
bool IsRanking(const Screenshot& shot);

// The centre of tile `number` (1 to 5), if it is on the field.
bool FindTile(const Screenshot& shot, int number, int& x, int& y);
// The centre of the lowest-numbered tile on the field, the one to click next.
bool FindNextTile(const Screenshot& shot, int& x, int& y);
