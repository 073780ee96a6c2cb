// The platform seam: every window, drawing, sound, input, random and clock
// operation the game uses. Three implementations stand behind it: the SDL
// one (platform/sdl/), the headless one (platform/headless/) and the tests'
// scripted one (tests/support/). Beside the seam the game reaches the machine
// only through the system layer (platform/system/), which deals in bytes,
// time, files and the desktop and names nothing of the game: its files
// (system_files.h: the score, history, replay and outbox code write real
// files, which the tests put faults into), its clocks and HTTP exchanges for
// the world rankings (system_clock.h, system_network.h: online/), the
// program's session and lock (system_session.h: the entry point) and the
// browser's page beside the field (system_page.h: history/progress.cpp).
// Results are 0 on success and -1 on failure
// unless said otherwise; handles are opaque integers and -1 is the invalid
// handle, with which drawing and playing do nothing. Strings are UTF-8.
#pragma once

#include <cstdint>

#include "platform/logic/input_record.h"
#include "platform/logic/steps.h"

int ChangeWindowMode(int windowed);
int SetClearColor(int red, int green, int blue);
int SetDirectInputUse(int use);
int SetLogFileOutput(int enabled);
int InitPlatform();
int SelectDrawTarget(int target);
int PresentFrame();
int PumpMessages();
int ClearFrame();
unsigned int MakeColor(int red, int green, int blue);
int LoadImageFile(const char* path, int kind);
int DrawImageAt(int x, int y, int image, int transparent);
int SetDrawTint(int red, int green, int blue);
int CreateFontToHandle(const char* face, int size, int thickness, int fontKind, int charSet,
                       int edgeSize, int italic, int handle);
int DrawTextWithFont(int x, int y, const char* text, unsigned int colour, int font,
                     unsigned int edgeColour, int vertical);
int DrawTextDefault(int x, int y, const char* text, unsigned int colour, unsigned int edgeColour);
int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
int PlaySoundHandle(int sound, int playType, int fromStart);
int GetMousePosition(int* x, int* y);
int GetMouseButtons();
int RandomUpTo(int n);
struct LocalDate {
    int year, month, day, hour, minute, second;
};
int GetLocalDate(LocalDate* date);
int EndPlatform();

// The run's outside input: the random seed, the local date at start-up and
// the mouse as each frame saw it. Every run records it (RecordedInput: the
// record so far). FeedInput, before InitPlatform, makes the run take it from
// `record` instead (kept by the caller until EndPlatform): nothing of the
// first `unseenFrames` is shown, paced or heard, and the run ends (as if the
// window closed) when the record has no more frames.
int FeedInput(const InputRecord* record, uint64_t unseenFrames);
const InputRecord* RecordedInput();
// Before InitPlatform: the run's random numbers seeded with `seed` (a ranked
// run's, from the ranking server's ticket) instead of the clock's.
int GiveSeed(uint32_t seed);
