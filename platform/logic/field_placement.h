// Where the 640 x 480 field lies in a window of any size, and back from the
// window's pixels to the field's. Pure arithmetic: tested without a window.
//
// The field keeps its 4:3 shape, as large as fits, centred, with the clear
// colour around it. At a whole multiple every field pixel is a square block
// of screen pixels (drawn nearest-neighbour). In between, each picture is
// enlarged to the largest whole multiple that fits and stretched the rest of
// the way smoothly ("sharp bilinear"): pixels stay square and sharp, softened
// only along their edges, and the field fills the window.
#pragma once

constexpr int kFieldWidth = 640;
constexpr int kFieldHeight = 480;

struct FieldPlacement {
    int x = 0, y = 0;         // the field's top-left corner, in output pixels
    int width = kFieldWidth;  // its size on the screen, in output pixels
    int height = kFieldHeight;
    int wholeScale = 1;      // the whole multiple the field is drawn at (at least 1)
    bool stretched = false;  // not a whole multiple: pictures at wholeScale, stretched
};

// For an output (the window's drawable area) of `width` x `height` pixels.
FieldPlacement PlaceField(int width, int height);

// The field pixel under output pixel (`x`, `y`), which may lie outside the
// field (in the bars, or beyond the window): unclamped, rounded down.
void OutputToField(const FieldPlacement& placement, double x, double y, int* fieldX, int* fieldY);
