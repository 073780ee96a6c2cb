/*
 * Lets a test see and work a window over its own X connection. ShootWindow clips the window to the
 * screen, reads the visible part and places it in a black shot of the window's full size, which
 * SaveShotAsPng can pipe to convert. MovePointer and SetLeftButton send fake input through XTest
 * and wait for the server, so a click is a move, a press and a release, in that order.
 */
#include "tests/support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>

namespace {

// A window that went away between finding it and reading it is an empty
// shot, not the end of the process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Where a colour channel lies in a pixel, found once per image: the shots are
// read many times a second by an on-screen player.
struct ChannelMask {
    unsigned long mask;
    int shift;
    // The channel's largest value once shifted down; 0 for an empty mask.
    unsigned long top;
};

// The test for 0 comes first, since an empty mask would never end the loop. 0xff0000 gives shift
// 16 and top 255.
ChannelMask MaskOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && ((mask >> shift) & 1) == 0)
        shift += 1;
    return ChannelMask{mask, shift, mask >> shift};
}

// Scales to 0-255: a six-bit green of 32 with top 63 gives 32 * 255 / 63 = 129.
unsigned char Channel(unsigned long pixel, const ChannelMask& channel) {
    if (channel.top == 0)
        return 0;
    return static_cast<unsigned char>(((pixel & channel.mask) >> channel.shift) * 255 /
                                      channel.top);
}

}  // namespace

Display* OpenTestDisplay(const std::string& name) {
    Display* x = XOpenDisplay(name.c_str());
    if (x != nullptr)
        XSetErrorHandler(IgnoreXError);
    return x;
}

void CloseTestDisplay(Display* x) {
    if (x != nullptr)
        XCloseDisplay(x);
}

Screenshot ShootWindow(Display* x, unsigned long window) {
    Screenshot shot;
    if (x == nullptr || window == 0)
        return shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0) {
        return shot;
    }
    // XGetImage reads only what lies on the screen: the part of a window
    // beyond its edge stays black, and the shot keeps the window's size.
    int rootX = 0, rootY = 0;
    Window child = 0;
    // Finds where the window's top left corner lies on the root; it is negative when the window
    // hangs over the left or top edge.
    XTranslateCoordinates(x, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    XWindowAttributes screen{};
    if (!XGetWindowAttributes(x, attributes.root, &screen))
        return shot;
    // The visible part in window coordinates. On a screen 1024 wide, a window 800 wide at rootX
    // -50 is read from column 50 to 800, and at rootX 400 from 0 to 624.
    int left = std::max(0, -rootX), top = std::max(0, -rootY);
    int right = std::min(attributes.width, screen.width - rootX);
    int bottom = std::min(attributes.height, screen.height - rootY);
    if (right <= left || bottom <= top)
        return shot;
    XImage* image = XGetImage(x, window, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.assign(3 * static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height), 0);
    ChannelMask red = MaskOf(image->red_mask), green = MaskOf(image->green_mask),
                blue = MaskOf(image->blue_mask);
    for (int y = 0; y < image->height; ++y) {
        // The image starts at (left, top) of the window, so each row is offset in the shot: with
        // width 800, left 50 and top 0, row 1 starts at byte 3 * (800 + 50) = 2550.
        size_t i = 3 * (static_cast<size_t>(top + y) * static_cast<size_t>(shot.width) +
                        static_cast<size_t>(left));
        for (int column = 0; column < image->width; ++column) {
            unsigned long pixel = XGetPixel(image, column, y);
            shot.pixels[i++] = Channel(pixel, red);
            shot.pixels[i++] = Channel(pixel, green);
            shot.pixels[i++] = Channel(pixel, blue);
        }
    }
    XDestroyImage(image);
    return shot;
}

bool SaveShotAsPng(const Screenshot& shot, const std::string& path) {
    if (shot.width == 0)
        return false;
    std::string command = "convert ppm:- '" + path + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr)
        return false;
    std::fprintf(pipe, "P6 %d %d 255\n", shot.width, shot.height);
    bool written =
        std::fwrite(shot.pixels.data(), 1, shot.pixels.size(), pipe) == shot.pixels.size();
    // Closing first reaps convert even when the write fell short; its exit status counts as well.
    return pclose(pipe) == 0 && written;
}

void MovePointer(Display* x, unsigned long window, int windowX, int windowY) {
    if (x == nullptr)
        return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest takes root coordinates, so the window's position is looked up anew on each move.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), windowX, windowY, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(x, -1, rootX, rootY, CurrentTime);
    // Waits until the server has handled the request; False keeps events already queued.
    XSync(x, False);
}

// Acts wherever the pointer is, so MovePointer has to come first. The button stays down until a
// call with false.
void SetLeftButton(Display* x, bool down) {
    if (x == nullptr)
        return;
    XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
    XSync(x, False);
}
