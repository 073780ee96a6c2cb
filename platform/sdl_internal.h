// Shared state of the SDL2 side of the platform seam. Only platform/ sees it.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/frame_pacing.h"
#include "platform/mouse_snapshots.h"

struct SdlPlatform {
    // Settings made before InitPlatform.
    int windowed = 1;
    Uint8 clearRed = 0, clearGreen = 0, clearBlue = 0;

    bool running = false;  // between a successful InitPlatform and EndPlatform
    bool closed = false;   // the window was closed (or SIGINT/SIGTERM arrived)
    bool focused = true;
    bool minimised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Uint8 tintRed = 255, tintGreen = 255, tintBlue = 255;

    // Pacing: 60 steps a second on any display (frame_pacing.h).
    bool rendererHasVsync = false;
    bool pacedBySystem = false;  // the browser: its animation frames pace the steps
    FramePacing pacing;

    MouseSnapshots mouse;      // the hand's changes since the last frame (mouse_snapshots.h)
    MouseSnapshot frameMouse;  // what this frame sees
};

extern SdlPlatform gSdl;

bool PlatformUsable();

// Subsystems started by InitPlatform and stopped by EndPlatform.
bool StartText();
void StopText();
void TrimTextCache();
void StopPictures();
void StartSound();
void StopSound();
void SeedRandom();
void NoteMouseEvent(const SDL_Event& event);
void TakeFrameMouseSnapshot();

// The frame list: ClearFrame begins one, draws add copies to it, and
// PresentFrame submits it (returns false when it repeats the frame shown).
void BeginFrameList(Uint8 red, Uint8 green, Uint8 blue);
void QueueCopy(SDL_Texture* texture, const SDL_Rect& where, Uint8 red, Uint8 green, Uint8 blue);
void RedrawNextFrame();  // the window's contents were lost, or a texture was replaced
bool SubmitFrame();
void PresentShownFrameAgain();  // for measuring the display: the same picture, presented
void ForgetFrameLists();
