// The scripted side of the platform seam: a script gives the mouse for every
// frame and when the window closes; everything the game asks of the platform
// is recorded frame by frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_implementation.h"

struct MouseState {
    int buttons = 0;
    int x = -100, y = -100;  // off the window unless a test says otherwise
    bool touch = false;      // the buttons are a finger's on a touch screen
};

struct Script {
    // The mouse as read by the frame step that draws presented frame `frame`.
    std::function<MouseState(int frame)> mouse = [](int) { return MouseState{}; };
    int closeAfterFrame = -1;  // the window closes once this frame has been presented
    bool initFails = false;
    uint32_t seed = 12345;
    std::deque<int> forcedRandoms;       // used before the seeded generator
    std::set<std::string> missingFiles;  // pictures and sounds that fail to load
    LocalDate date{2026, 12, 15, 20, 30, 0};
    int frameLimit = 100000;  // a runaway game is closed here
    // For long runs: only the last frame is kept, and sound starts and random
    // draws are counted rather than listed, so the recording stays small.
    bool keepOnlyLastFrame = false;
};

struct DrawCall {
    enum Kind { Image, Text } kind;
    int x, y;
    int image;         // Image: the handle
    std::string text;  // Text: the UTF-8 text as drawn
    int font;          // Text: the font handle, -2 for the default font
    unsigned int colour;
    int tint[3];  // the tint in force when drawn
};

struct PresentedFrame {
    std::vector<DrawCall> draws;  // everything drawn since the last clear
};

struct SoundStart {
    int frame;  // index of the frame being drawn when the sound started
    int sound;
};

struct RandomDraw {
    int n;
    int value;
};

struct FontMade {
    int size;
    int thickness;
};

struct Recording {
    std::vector<PresentedFrame> frames;
    int framesPresented = 0;
    int soundStarts = 0;
    std::vector<SoundStart> sounds;
    std::vector<RandomDraw> randoms;
    std::vector<std::string> imagePaths;  // by handle
    std::vector<std::string> soundPaths;  // by handle
    std::vector<FontMade> fonts;          // by handle
    std::vector<std::string> imageLoads;  // every LoadImageFile call, in order
    std::vector<std::string> filesOpened;
    std::vector<std::string> calls;  // configuration and life-cycle calls, in order
    int endPlatformCalls = 0;
    bool ranOutOfFrames = false;
};

extern const PlatformImplementation kScriptedPlatform;

// Makes the scripted implementation the one in use, afresh, with `script`.
void ResetScriptedPlatform(const Script& script);
const Recording& Recorded();

// Helpers over the recording.
std::string ImagePath(int handle);
std::string SoundPath(int handle);
std::vector<std::string> SoundsStartedOn(int frame);
int CountSoundStarts(const std::string& path);
bool FrameIsBlank(int frame);
// Whether the frame draws a picture whose path contains `name`.
bool DrawsPicture(const PresentedFrame& frame, const char* name);
// The centre of the lowest-numbered tile on the field (hit tiles wait off
// it), and its number.
bool NextTileToClick(const PresentedFrame& frame, MouseState& at, int* digit = nullptr);
// A hand that chooses the mode whose button is at (buttonX, buttonY) on the
// title, then, every third frame while `playing()` holds, clicks the next
// tile it sees or, one time in eight, anywhere (a miss when it lands on
// another tile); released between clicks. Its misses come from `seed`. With
// `reactionFrames`, it clicks a new set's first tile no sooner than that many
// frames after it saw the set, and not at all while it sees no tile, as a
// person would.
std::function<MouseState(int frame)> TileClickingHand(int buttonX, int buttonY, uint32_t seed,
                                                      std::function<bool()> playing,
                                                      int reactionFrames = 0);
