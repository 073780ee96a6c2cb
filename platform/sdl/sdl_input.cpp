// The mouse: the hand as each frame sees it, in field pixels.
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"

namespace {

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
                                event.type == SDL_MOUSEBUTTONDOWN, x, y,
                                event.button.which == SDL_TOUCH_MOUSEID);
            }
            break;
        default:
            break;
    }
}

namespace {

// Inside the window the events tell where the pointer is. Outside it they
// stop at the window's edges, so the global pointer less the client area's
// origin is used instead (unless the frame shows a change kept with its place).
// Either way in field pixels, whatever the window's size.
FrameInput LiveInput() {
    FrameInput input{gSdl.frameMouse.buttons, gSdl.frameMouse.x, gSdl.frameMouse.y,
                     gSdl.frameMouse.touch};
    if (gSdl.frameMouse.positionFresh && SDL_GetMouseFocus() != gSdl.window) {
        int windowX = 0, windowY = 0;
        int globalX = 0, globalY = 0;
        SDL_GetGlobalMouseState(&globalX, &globalY);
        SDL_GetWindowPosition(gSdl.window, &windowX, &windowY);
        WindowToField(globalX - windowX, globalY - windowY, &input.x, &input.y);
    }
    return input;
}

}  // namespace

// One moment of the player's hand, taken once a frame, which the run's input
// (above the implementations) records or, in a replay, sets aside for its
// record's.
void TakeFrameMouseSnapshot() {
    gSdl.frameMouse = TakeMouseSnapshot(gSdl.mouse);
}

namespace sdl {

FrameInput HandInput() {
    return PlatformUsable() ? LiveInput() : FrameInput{};
}

bool LeaveAsked() {
    bool asked = gSdl.leaveAsked;
    gSdl.leaveAsked = false;
    return asked;
}

}  // namespace sdl
