// Mouse, random numbers and the local date.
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

// Once a frame, after its events: what GetMouseButtons and GetMousePosition
// report until the next frame, one moment of the player's hand.
void TakeFrameMouseSnapshot() {
    gSdl.frameMouse = TakeMouseSnapshot(gSdl.mouse);
}

int GetMouseButtons() {
    if (!PlatformUsable())
        return 0;
    return gSdl.frameMouse.buttons;
}

// Inside the window the events tell where the pointer is. Outside it they
// stop at the window's edges, so the global pointer less the client area's
// origin is used instead (unless the frame shows a change kept with its place).
// Either way in field pixels, whatever the window's size.
int GetMousePosition(int* x, int* y) {
    if (!PlatformUsable())
        return -1;
    int pointerX = gSdl.frameMouse.x, pointerY = gSdl.frameMouse.y;
    if (gSdl.frameMouse.positionFresh && SDL_GetMouseFocus() != gSdl.window) {
        int windowX = 0, windowY = 0;
        int globalX = 0, globalY = 0;
        SDL_GetGlobalMouseState(&globalX, &globalY);
        SDL_GetWindowPosition(gSdl.window, &windowX, &windowY);
        WindowToField(globalX - windowX, globalY - windowY, &pointerX, &pointerY);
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
    SeedMersenneTwister(gTwister, static_cast<uint32_t>(WallClockMs() & 0x7fffffff));
}

int RandomUpTo(int n) {
    return MapRandomUpTo(NextMersenneTwister(gTwister), n);
}

int GetLocalDate(LocalDate* date) {
    int fields[6];
    if (date == nullptr || !LocalDateTimeNow(fields))
        return -1;
    date->year = fields[0];
    date->month = fields[1];
    date->day = fields[2];
    date->hour = fields[3];
    date->minute = fields[4];
    date->second = fields[5];
    return 0;
}
