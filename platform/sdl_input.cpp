// Mouse, random numbers and the local date.
#include <algorithm>

#include "platform/mersenne_twister.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "platform/system.h"

namespace {

MersenneTwister gTwister;

int ButtonBit(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

void WindowToField(int x, int y, int* fieldX, int* fieldY) {
    OutputToField(gSdl.placement, x * gSdl.pixelsPerPointX, y * gSdl.pixelsPerPointY, fieldX,
                  fieldY);
}

// Kept in field pixels, mapped with the window's size at the event's moment.
void NoteMouseEvent(const SDL_Event& event) {
    int x = 0, y = 0;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            WindowToField(event.motion.x, event.motion.y, &x, &y);
            NoteMouseMotion(gSdl.mouse, x, y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ButtonBit(event.button.button) != 0) {
                WindowToField(event.button.x, event.button.y, &x, &y);
                NoteMouseButton(gSdl.mouse, ButtonBit(event.button.button),
                                event.type == SDL_MOUSEBUTTONDOWN, x, y);
            }
            break;
        default:
            break;
    }
}

// Inside the window the events tell where the pointer is. Outside it they
// stop at the window's edges, so the global pointer less the client area's
// origin is used instead (unless the frame shows a change kept with its place).
// Either way in field pixels, whatever the window's size.
ReplayInput LiveInput() {
    ReplayInput input{gSdl.frameMouse.buttons, gSdl.frameMouse.x, gSdl.frameMouse.y};
    if (gSdl.frameMouse.positionFresh && SDL_GetMouseFocus() != gSdl.window) {
        int windowX = 0, windowY = 0;
        int globalX = 0, globalY = 0;
        SDL_GetGlobalMouseState(&globalX, &globalY);
        SDL_GetWindowPosition(gSdl.window, &windowX, &windowY);
        WindowToField(globalX - windowX, globalY - windowY, &input.x, &input.y);
    }
    return input;
}

// Once a frame, after its events: what GetMouseButtons and GetMousePosition
// report until the next frame, one moment of the player's hand; recorded, or
// in a replay taken from it (the end of a replay ends the run).
void TakeFrameMouseSnapshot() {
    gSdl.frameMouse = TakeMouseSnapshot(gSdl.mouse);
    gSdl.framesTaken += 1;
    if (gSdl.run == SdlPlatform::Playing) {
        gSdl.frameInput = LiveInput();
        AppendReplayFrame(gSdl.replay, gSdl.frameInput);
    } else if (!NextReplayFrame(gSdl.replay, gSdl.replayCursor, gSdl.frameInput)) {
        gSdl.closed = true;
    }
}

int GetMouseButtons() {
    if (!PlatformUsable())
        return 0;
    return gSdl.frameInput.buttons;
}

int GetMousePosition(int* x, int* y) {
    if (!PlatformUsable())
        return -1;
    if (x != nullptr)
        *x = gSdl.frameInput.x;
    if (y != nullptr)
        *y = gSdl.frameInput.y;
    return 0;
}

// Seeded from the wall clock, which differs from run to run (a tick count
// since the program's start would not); a replay's from its record.
void SeedRandom() {
    uint32_t seed = gSdl.run == SdlPlatform::Playing
                        ? static_cast<uint32_t>(WallClockMs() & 0x7fffffff)
                        : gSdl.replay.seed;
    SeedMersenneTwister(gTwister, seed);
    if (gSdl.run == SdlPlatform::Playing)
        BeginRunRecord(seed);
}

int RandomUpTo(int n) {
    return MapRandomUpTo(NextMersenneTwister(gTwister), n);
}

int GetLocalDate(LocalDate* date) {
    int fields[6];
    if (date == nullptr)
        return -1;
    if (gSdl.run != SdlPlatform::Playing)
        std::copy(gSdl.replay.date, gSdl.replay.date + 6, fields);  // the day it was played
    else if (!LocalDateTimeNow(fields))
        return -1;
    date->year = fields[0];
    date->month = fields[1];
    date->day = fields[2];
    date->hour = fields[3];
    date->minute = fields[4];
    date->second = fields[5];
    return 0;
}
