// The window system's events: keys (full screen, Esc), the window's size,
// focus and closing, the mouse; and the wait while the window is inactive.
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_clock.h"

namespace {

// F11 and Alt+Enter toggle full screen; Esc leaves it, and is told to the
// run as the player asking to leave (which ends a watched one).
void HandleKey(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE && key.repeat == 0)
        gSdl.leaveAsked = true;  // what it means is the run's to say (a watched one ends)
    if (!gSdl.playerSized || key.repeat != 0)
        return;
    SDL_Keycode code = key.keysym.sym;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER)))
        SetFullscreen(!IsFullscreen());
    else if (code == SDLK_ESCAPE && IsFullscreen())
        SetFullscreen(false);
}

void NoteWindowSize(int width, int height) {
    UpdateFieldPlacement();
    RedrawNextFrame();
    // The size to come back to: the window's own, not the screen's while full.
    if (gSdl.playerSized && !IsFullscreen()) {
        gSdl.settings.width = width;
        gSdl.settings.height = height;
    }
}

void HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN)
        HandleKey(event.key);
    if (event.type == SDL_QUIT)
        gSdl.closed = true;
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                gSdl.closed = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                gSdl.focused = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                gSdl.focused = false;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                gSdl.minimised = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                gSdl.minimised = false;
                RedrawNextFrame();
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                gSdl.pacing.wantsCalibration = true;  // another monitor, maybe another rate
                UpdateFieldPlacement();               // maybe another pixel density
                RedrawNextFrame();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                NoteWindowSize(event.window.data1, event.window.data2);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
                RedrawNextFrame();  // the window system may have lost what was shown
                break;
            default:
                break;
        }
    }
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET)
        RedrawNextFrame();
    NoteMouseEvent(event);
}

}  // namespace

namespace sdl {

int PumpMessages() {
    if (!gSdl.running || gSdl.closed)
        return -1;
    // What the frame before drew and was not ready (the first picture's
    // pictures and fonts, in the browser) is made ready, each in a turn of
    // its own, rather than all in the frame that draws them.
    if (gSdl.frameAwaitsAssets) {
        gSdl.frameAwaitsAssets = false;
        while (DecodeOneWantedPicture() || OpenOneWantedFont())
            LetTheSystemRun();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleEvent(event);
    bool waited = false;
    // The game stands still while the window is inactive: wait, do not spin
    // (in the browser, by giving its frames back to the page).
    while (!gSdl.closed && (!gSdl.focused || gSdl.minimised)) {
        if (gSdl.pacedBySystem) {
            WaitForNextStepBySystem();
            while (SDL_PollEvent(&event))
                HandleEvent(event);
        } else if (SDL_WaitEventTimeout(&event, 100)) {
            HandleEvent(event);
        }
        waited = true;
    }
    if (waited) {
        RestartPacing(gSdl.pacing, MonotonicNs());
        RedrawNextFrame();
    }
    TakeFrameMouseSnapshot();
    return gSdl.closed ? -1 : 0;
}

}  // namespace sdl
