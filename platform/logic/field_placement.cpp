#include "platform/logic/field_placement.h"

#include <cmath>

FieldPlacement PlaceField(int width, int height) {
    FieldPlacement placement;
    if (width <= 0 || height <= 0)
        return placement;  // nothing to show on: keep the field's own size
    // The larger of the two sizes that fit, compared without rounding.
    if (static_cast<long>(width) * kFieldHeight <= static_cast<long>(height) * kFieldWidth) {
        placement.width = width;
        placement.height =
            static_cast<int>(std::lround(static_cast<double>(width) * kFieldHeight / kFieldWidth));
    } else {
        placement.height = height;
        placement.width =
            static_cast<int>(std::lround(static_cast<double>(height) * kFieldWidth / kFieldHeight));
    }
    placement.x = (width - placement.width) / 2;
    placement.y = (height - placement.height) / 2;
    int whole = placement.width / kFieldWidth;
    placement.wholeScale = whole < 1 ? 1 : whole;
    placement.stretched = placement.width != placement.wholeScale * kFieldWidth ||
                          placement.height != placement.wholeScale * kFieldHeight;
    return placement;
}

void OutputToField(const FieldPlacement& placement, double x, double y, int* fieldX, int* fieldY) {
    double scaleX = static_cast<double>(placement.width) / kFieldWidth;
    double scaleY = static_cast<double>(placement.height) / kFieldHeight;
    // A tiny allowance: a pixel's own corner must not fall into the pixel before.
    *fieldX = static_cast<int>(std::floor((x - placement.x) / scaleX + 1e-9));
    *fieldY = static_cast<int>(std::floor((y - placement.y) / scaleY + 1e-9));
}
