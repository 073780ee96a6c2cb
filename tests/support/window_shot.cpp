/*
 * Turns a window on an X display into rows of RGB bytes and, on request, into a PNG. The
 * connection from OpenShotDisplay is passed to ShootWindow, which checks that the window is
 * viewable before it asks for the image; each failure gives a shot of width 0, which SaveShotAsPng
 * refuses.
 */
#include "tests/support/window_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

// A window that went away between finding it and reading it is an empty
// shot, not the end of the process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Counts the zero bits below the mask: 0xff00 gives 8. An empty mask gives 0 instead of looping
// for ever.
int LowestBit(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        shift += 1;
    }
    return shift;
}

// Stretches a channel of any depth to 0-255: with mask 0xf800 the top is 31, so a value of 16
// becomes 16 * 255 / 31 = 131.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    unsigned long value = (pixel & mask) >> LowestBit(mask);
    unsigned long top = mask >> LowestBit(mask);
    return static_cast<unsigned char>(top == 0 ? 0 : value * 255 / top);
}

}  // namespace

Display* OpenShotDisplay(const std::string& name) {
    Display* x = XOpenDisplay(name.c_str());
    // Xlib keeps one error handler for the whole process, so this affects its other connections
    // too.
    if (x != nullptr)
        XSetErrorHandler(IgnoreXError);
    return x;
}

void CloseShotDisplay(Display* x) {
    if (x != nullptr)
        XCloseDisplay(x);
}

Screenshot ShootWindow(Display* x, unsigned long window) {
    Screenshot shot;
    if (x == nullptr || window == 0)
        return shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes) ||
        attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0) {
        return shot;
    }
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = image->width;
    shot.height = image->height;
    shot.pixels.resize(3 * static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    size_t i = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels[i++] = Channel(pixel, image->red_mask);
            shot.pixels[i++] = Channel(pixel, image->green_mask);
            shot.pixels[i++] = Channel(pixel, image->blue_mask);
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
    bool written = std::fwrite(shot.pixels.data(), 1, shot.pixels.size(), pipe) ==
                   shot.pixels.size();
    // pclose comes first so that the pipe is closed and convert reaped even after a short write.
    return pclose(pipe) == 0 && written;
}
