/*
 * Turns the window settings into two lines of text and back, and bends a remembered size to the
 * desktop. Parsing writes to the caller's settings only after every check has passed, so a refusal
 * leaves them as they were.
 */
#include "platform/logic/window_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool InRange(int width, int height) {
    return width >= kSmallestWindowWidth && height >= kSmallestWindowHeight &&
           width <= kLargestWindowSide && height <= kLargestWindowSide;
}

}  // namespace

bool ParseWindowSettings(const std::string& text, WindowSettings& settings) {
    // Exactly the two lines FormatWindowSettings writes; %n proves nothing follows.
    int width = 0, height = 0, fullscreen = -1, used = 0;
    if (text.size() > 64 || std::memchr(text.data(), '\0', text.size()) != nullptr)
        return false;
    // The field widths keep the numbers well inside an int. A mismatch before %n still returns 3
    // but leaves `used` at 0, which the size check then refuses.
    if (std::sscanf(text.c_str(), "window %5d %5d\nfullscreen %1d\n%n", &width, &height,
                    &fullscreen, &used) != 3 ||
        static_cast<size_t>(used) != text.size()) {
        return false;
    }
    if (!InRange(width, height) || (fullscreen != 0 && fullscreen != 1))
        return false;
    settings.width = width;
    settings.height = height;
    settings.fullscreen = fullscreen == 1;
    return true;
}

std::string FormatWindowSettings(const WindowSettings& settings) {
    char text[64];
    std::snprintf(text, sizeof text, "window %d %d\nfullscreen %d\n", settings.width,
                  settings.height, settings.fullscreen ? 1 : 0);
    return text;
}

void FitWindowSettings(WindowSettings& settings, int usableWidth, int usableHeight) {
    // The smallest size wins over the desktop: a remembered 800 on 300 usable becomes 320. An
    // unknown size (0) sets no upper bound.
    if (usableWidth > 0)
        settings.width = std::min(settings.width, std::max(usableWidth, kSmallestWindowWidth));
    if (usableHeight > 0)
        settings.height = std::min(settings.height, std::max(usableHeight, kSmallestWindowHeight));
    settings.width = std::max(settings.width, kSmallestWindowWidth);
    settings.height = std::max(settings.height, kSmallestWindowHeight);
}
