// The field in windows of any size, the pointer mapped back, and the window
// settings file read back or rejected whole.
#include "platform/logic/field_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/logic/window_settings.h"

namespace {

struct Fit {
    int width, height;                              // the output, in pixels
    int x, y, fieldWidth, fieldHeight, wholeScale;  // where the field goes
    bool stretched;
};

const Fit kFits[] = {
    {640, 480, 0, 0, 640, 480, 1, false},
    {1280, 960, 0, 0, 1280, 960, 2, false},
    {1920, 1440, 0, 0, 1920, 1440, 3, false},
    {1000, 600, 100, 0, 800, 600, 1, true},      // bars left and right
    {1280, 1200, 0, 120, 1280, 960, 2, false},   // bars above and below
    {1920, 1080, 240, 0, 1440, 1080, 2, true},   // a full-HD screen
    {2560, 1440, 320, 0, 1920, 1440, 3, false},  // exactly 3x between bars
    {3840, 2160, 480, 0, 2880, 2160, 4, true},
    {960, 720, 0, 0, 960, 720, 1, true},     // a 150 % desktop
    {320, 240, 0, 0, 320, 240, 1, true},     // smaller than the field
    {641, 481, 0, 0, 641, 481, 1, true},     // one pixel more: not whole any more
    {1281, 960, 0, 0, 1280, 960, 2, false},  // an odd pixel of bar
};

TEST(FieldPlacement, FitsTheFieldCentredWithItsShape) {
    for (const Fit& fit : kFits) {
        FieldPlacement place = PlaceField(fit.width, fit.height);
        SCOPED_TRACE(std::to_string(fit.width) + " x " + std::to_string(fit.height));
        EXPECT_EQ(place.x, fit.x);
        EXPECT_EQ(place.y, fit.y);
        EXPECT_EQ(place.width, fit.fieldWidth);
        EXPECT_EQ(place.height, fit.fieldHeight);
        EXPECT_EQ(place.wholeScale, fit.wholeScale);
        EXPECT_EQ(place.stretched, fit.stretched);
        // Never outside the output, and 4:3 within a pixel.
        EXPECT_LE(place.x + place.width, fit.width);
        EXPECT_LE(place.y + place.height, fit.height);
        EXPECT_NEAR(place.width * 3.0, place.height * 4.0, 4.0);
    }
}

TEST(FieldPlacement, AnEmptyOutputKeepsTheFieldsOwnSize) {
    FieldPlacement place = PlaceField(0, 0);
    EXPECT_EQ(place.width, 640);
    EXPECT_EQ(place.height, 480);
    EXPECT_FALSE(place.stretched);
}

struct Point {
    int width, height;  // the output
    double x, y;        // an output pixel
    int fieldX, fieldY;
};

const Point kPoints[] = {
    {640, 480, 0, 0, 0, 0},
    {640, 480, 639, 479, 639, 479},
    {640, 480, -5, 700, -5, 700},  // outside the window: unclamped
    {1280, 960, 1, 1, 0, 0},       // the four pixels of field pixel (0, 0)
    {1280, 960, 2, 3, 1, 1},
    {1280, 960, 1279, 959, 639, 479},
    {1280, 960, -1, -2, -1, -1},      // left of the window: rounded down
    {1000, 600, 100, 0, 0, 0},        // the field's corner
    {1000, 600, 99, 300, -1, 240},    // in the left bar: left of the field
    {1000, 600, 900, 300, 640, 240},  // in the right bar: right of it
    {1000, 600, 899, 599, 639, 479},
    {1920, 1080, 240 + 720, 540, 320, 240},  // the middle
    {2560, 1440, 320 + 3 * 100 + 2, 3 * 50, 100, 50},
};

TEST(FieldPlacement, MapsOutputPixelsBackToFieldPixels) {
    for (const Point& point : kPoints) {
        FieldPlacement place = PlaceField(point.width, point.height);
        int x = 12345, y = 12345;
        OutputToField(place, point.x, point.y, &x, &y);
        SCOPED_TRACE(std::to_string(point.width) + " x " + std::to_string(point.height) + " at " +
                     std::to_string(point.x) + ", " + std::to_string(point.y));
        EXPECT_EQ(x, point.fieldX);
        EXPECT_EQ(y, point.fieldY);
    }
}

// Every field pixel's block maps back to that pixel at every whole multiple.
TEST(FieldPlacement, EveryPixelOfABlockMapsToItsFieldPixel) {
    for (int scale = 1; scale <= 4; ++scale) {
        FieldPlacement place = PlaceField(640 * scale + 2 * 37, 480 * scale);
        for (int field = 0; field < 640; field += 71) {
            for (int inside = 0; inside < scale; ++inside) {
                int x = 0, y = 0;
                OutputToField(place, 37 + field * scale + inside, field * 3 / 4 * scale + inside,
                              &x, &y);
                EXPECT_EQ(x, field) << "scale " << scale;
                EXPECT_EQ(y, field * 3 / 4) << "scale " << scale;
            }
        }
    }
}

TEST(WindowSettings, ReadsBackWhatItWrites) {
    for (WindowSettings written : {WindowSettings{1280, 960, false}, WindowSettings{320, 240, true},
                                   WindowSettings{3840, 2160, true}}) {
        WindowSettings read;
        ASSERT_TRUE(ParseWindowSettings(FormatWindowSettings(written), read));
        EXPECT_EQ(read.width, written.width);
        EXPECT_EQ(read.height, written.height);
        EXPECT_EQ(read.fullscreen, written.fullscreen);
    }
}

TEST(WindowSettings, AnythingGarbledIsRejectedWhole) {
    const std::string good = "window 1280 960\nfullscreen 1\n";
    const char* const kGarbled[] = {
        "",
        "window 1280 960\n",                  // cut short
        "window 1280 960\nfullscreen ",       // torn
        "window 1280 960\nfullscreen 2\n",    // not a yes or no
        "window 100 960\nfullscreen 0\n",     // smaller than playable
        "window 1280 99999\nfullscreen 0\n",  // larger than any screen
        "window -1280 960\nfullscreen 0\n",
        "window 1280 960\nfullscreen 0\nextra\n",  // something after
        "size 1280 960\nfullscreen 0\n",
        "window 12x0 960\nfullscreen 0\n",
        "\xff\xfe\x00\x01garbage",
    };
    for (const char* text : kGarbled) {
        WindowSettings settings{800, 600, false};
        EXPECT_FALSE(ParseWindowSettings(text, settings)) << text;
        EXPECT_EQ(settings.width, 800) << "a rejected file leaves the defaults";
        EXPECT_EQ(settings.height, 600);
        EXPECT_FALSE(settings.fullscreen);
    }
    std::string withNul = good;
    withNul[3] = '\0';
    WindowSettings settings;
    EXPECT_FALSE(ParseWindowSettings(withNul, settings));
    EXPECT_TRUE(ParseWindowSettings(good, settings));
}

TEST(WindowSettings, ARememberedSizeIsFittedToTheDesktop) {
    struct Case {
        WindowSettings remembered;
        int usableWidth, usableHeight;
        int width, height;
    };
    const Case kCases[] = {
        {{16384, 16384, false}, 1920, 1050, 1920, 1050},  // a hostile file: the usable area
        {{1280, 960, false}, 1920, 1050, 1280, 960},      // fits: kept
        {{1280, 960, true}, 1024, 738, 1024, 738},        // full screen keeps a fitting window
        {{2000, 500, false}, 1920, 1050, 1920, 500},      // each side on its own
        {{1280, 960, false}, 0, 0, 1280, 960},            // no desktop known: kept
        {{1280, 960, false}, 200, 100, 320, 240},         // a tiny desktop: never under playable
    };
    for (const Case& c : kCases) {
        WindowSettings settings = c.remembered;
        FitWindowSettings(settings, c.usableWidth, c.usableHeight);
        EXPECT_EQ(settings.width, c.width) << c.remembered.width << " in " << c.usableWidth;
        EXPECT_EQ(settings.height, c.height) << c.remembered.height << " in " << c.usableHeight;
        EXPECT_EQ(settings.fullscreen, c.remembered.fullscreen);
    }
}

}  // namespace
