// The implementations behind the seam (platform.h): each fills one table of
// its operations, and a program runs on the one it chooses before
// InitPlatform. The desktop program carries the SDL one and the headless one
// (for --verify), the server the headless one, the tests the scripted one
// beside the headless one. Formatted text is formatted once, here, and drawn
// as default text.
#pragma once

#include "platform/platform.h"

// The operations an implementation answers just as the seam asks them, each
// once: its result, its entry in the table, the seam's name, its parameters
// and how they are passed on. The table's entries and the dispatcher's calls
// through them are made from this one list (platform_dispatch.cpp), so that
// a new operation is written here once, not twice.
#define PLATFORM_PLAIN_OPERATIONS(OPERATION)                                                       \
    OPERATION(int, changeWindowMode, ChangeWindowMode, (int windowed), (windowed))                 \
    OPERATION(int, setClearColor, SetClearColor, (int red, int green, int blue),                   \
              (red, green, blue))                                                                  \
    OPERATION(int, setDirectInputUse, SetDirectInputUse, (int use), (use))                         \
    OPERATION(int, setLogFileOutput, SetLogFileOutput, (int enabled), (enabled))                   \
    OPERATION(int, selectDrawTarget, SelectDrawTarget, (int target), (target))                     \
    OPERATION(int, clearFrame, ClearFrame, (), ())                                                 \
    OPERATION(unsigned int, makeColor, MakeColor, (int red, int green, int blue),                  \
              (red, green, blue))                                                                  \
    OPERATION(int, loadImageFile, LoadImageFile, (const char* path, int kind), (path, kind))       \
    OPERATION(int, drawImageAt, DrawImageAt, (int x, int y, int image, int transparent),           \
              (x, y, image, transparent))                                                          \
    OPERATION(int, setDrawTint, SetDrawTint, (int red, int green, int blue), (red, green, blue))   \
    OPERATION(int, createFontToHandle, CreateFontToHandle,                                         \
              (const char* face, int size, int thickness, int fontKind, int charSet, int edgeSize, \
               int italic, int handle),                                                            \
              (face, size, thickness, fontKind, charSet, edgeSize, italic, handle))                \
    OPERATION(int, drawTextWithFont, DrawTextWithFont,                                             \
              (int x, int y, const char* text, unsigned int colour, int font,                      \
               unsigned int edgeColour, int vertical),                                             \
              (x, y, text, colour, font, edgeColour, vertical))                                    \
    OPERATION(int, drawTextDefault, DrawTextDefault,                                               \
              (int x, int y, const char* text, unsigned int colour, unsigned int edgeColour),      \
              (x, y, text, colour, edgeColour))                                                    \
    OPERATION(int, loadSoundFile, LoadSoundFile,                                                   \
              (const char* path, int bufferCount, int shareWith), (path, bufferCount, shareWith))

// An implementation's table: the plain operations in the list's order, then
// those the run above adds to, each told what it needs of the run.
struct PlatformImplementation {
    const char* name;
#define PLATFORM_TABLE_ENTRY(result, entry, seamName, parameters, arguments) \
    result(*entry) parameters;
    PLATFORM_PLAIN_OPERATIONS(PLATFORM_TABLE_ENTRY)
#undef PLATFORM_TABLE_ENTRY
    int (*initPlatform)();
    // `unseen`: the run passes through this frame unseen (not drawn, paced or heard).
    int (*presentFrame)(bool unseen);
    int (*pumpMessages)();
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

extern const PlatformImplementation kSdlPlatform;       // platform/sdl/
extern const PlatformImplementation kHeadlessPlatform;  // platform/headless/
