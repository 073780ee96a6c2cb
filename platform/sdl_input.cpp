// Mouse, random numbers and the local date.
#include <time.h>

#include "platform/mersenne_twister.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"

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

// A press that begins and ends between two frames (a touchpad tap) would be
// missed by a state poll alone; it is reported as held by the next read.
void NoteMouseEvent(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN)
        gSdl.pressedSinceRead |= ButtonBit(event.button.button);
}

int GetMouseButtons() {
    if (!PlatformUsable())
        return 0;
    Uint32 state = SDL_GetMouseState(nullptr, nullptr);
    int buttons = gSdl.pressedSinceRead;
    gSdl.pressedSinceRead = 0;
    if (state & SDL_BUTTON_LMASK)
        buttons |= 1;
    if (state & SDL_BUTTON_RMASK)
        buttons |= 2;
    if (state & SDL_BUTTON_MMASK)
        buttons |= 4;
    return buttons;
}

// Inside the window the event-driven state is current as of the last
// PumpMessages. Outside it that state stops at the window's edges, so the
// global pointer less the client area's origin is used instead.
int GetMousePosition(int* x, int* y) {
    if (!PlatformUsable())
        return -1;
    int pointerX = 0, pointerY = 0;
    if (SDL_GetMouseFocus() == gSdl.window) {
        SDL_GetMouseState(&pointerX, &pointerY);
    } else {
        int windowX = 0, windowY = 0;
        SDL_GetGlobalMouseState(&pointerX, &pointerY);
        SDL_GetWindowPosition(gSdl.window, &windowX, &windowY);
        pointerX -= windowX;
        pointerY -= windowY;
    }
    if (x != nullptr)
        *x = pointerX;
    if (y != nullptr)
        *y = pointerY;
    return 0;
}

// Seeded from the wall clock, which differs from run to run (a tick count
// since the program's start would not).
void SeedRandom() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t milliseconds = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    SeedMersenneTwister(gTwister, static_cast<uint32_t>(milliseconds & 0x7fffffff));
}

int RandomUpTo(int n) {
    return MapRandomUpTo(NextMersenneTwister(gTwister), n);
}

int GetLocalDate(LocalDate* date) {
    if (date == nullptr)
        return -1;
    time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return -1;
    date->year = local.tm_year + 1900;
    date->month = local.tm_mon + 1;
    date->day = local.tm_mday;
    date->hour = local.tm_hour;
    date->minute = local.tm_min;
    date->second = local.tm_sec;
    return 0;
}
