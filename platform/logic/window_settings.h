// The player's window: its last size and whether it was full screen, kept
// in a small text file in the game directory between runs. Pure: text in,
// settings out, so it is tested without a window.
#pragma once

#include <string>

constexpr const char* kWindowSettingsFile = "window.cfg";
constexpr int kSmallestWindowWidth = 320;  // half the field: still playable
constexpr int kSmallestWindowHeight = 240;
constexpr int kLargestWindowSide = 16384;

struct WindowSettings {
    int width = 0, height = 0;  // the window's size as the window system counts it
    bool fullscreen = false;
};

// False for anything but a whole, well-formed file with sizes in range: the
// caller then uses its defaults.
bool ParseWindowSettings(const std::string& text, WindowSettings& settings);
std::string FormatWindowSettings(const WindowSettings& settings);
// A remembered size that fits the desktop's usable area (`usableWidth` by
// `usableHeight`; 0 when unknown), and is never under the smallest window.
void FitWindowSettings(WindowSettings& settings, int usableWidth, int usableHeight);
