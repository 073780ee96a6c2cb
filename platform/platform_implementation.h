// The implementations behind the seam (platform.h): each fills one table of
// its operations, and a program runs on the one it chooses before
// InitPlatform. The desktop program carries the SDL one and the headless one
// (for --verify), the server the headless one, the tests the scripted one
// beside the headless one. Formatted text is formatted once, here, and drawn
// as default text.
#pragma once

#include "platform/platform.h"

struct PlatformImplementation {
    const char* name;
    int (*changeWindowMode)(int windowed);
    int (*setClearColor)(int red, int green, int blue);
    int (*setDirectInputUse)(int use);
    int (*setLogFileOutput)(int enabled);
    int (*initPlatform)();
    int (*selectDrawTarget)(int target);
    // `unseen`: the run passes through this frame unseen (not drawn, paced or heard).
    int (*presentFrame)(bool unseen);
    int (*pumpMessages)();
    int (*clearFrame)();
    unsigned int (*makeColor)(int red, int green, int blue);
    int (*loadImageFile)(const char* path, int kind);
    int (*drawImageAt)(int x, int y, int image, int transparent);
    int (*setDrawTint)(int red, int green, int blue);
    int (*createFontToHandle)(const char* face, int size, int thickness, int fontKind, int charSet,
                              int edgeSize, int italic, int handle);
    int (*drawTextWithFont)(int x, int y, const char* text, unsigned int colour, int font,
                            unsigned int edgeColour, int vertical);
    int (*drawTextDefault)(int x, int y, const char* text, unsigned int colour,
                           unsigned int edgeColour);
    int (*loadSoundFile)(const char* path, int bufferCount, int shareWith);
    int (*playSoundHandle)(int sound, int playType, int fromStart, bool unseen);
    // `fed`: the run was fed from a record (a replay), not played by a hand.
    int (*endPlatform)(bool fed);
    // The hand as this frame sees it, once pumpMessages has taken its events.
    // The run above keeps all else of the outside world (platform/run_input.h):
    // the seed, the date, the numbers drawn and the record.
    FrameInput (*handInput)();
    // Whether the player asked to leave (Esc) since the last frame.
    bool (*leaveAsked)();
};

// The implementation the seam's calls go to from now on.
void UsePlatform(const PlatformImplementation& implementation);
const PlatformImplementation& PlatformInUse();

extern const PlatformImplementation kSdlPlatform;       // platform/sdl/
extern const PlatformImplementation kHeadlessPlatform;  // platform/headless/
