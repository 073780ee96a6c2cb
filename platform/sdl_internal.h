// Shared state of the SDL2 side of the platform seam. Only platform/ sees it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/field_placement.h"
#include "platform/frame_pacing.h"
#include "platform/mouse_snapshots.h"
#include "platform/replay.h"
#include "platform/window_settings.h"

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

    // The field in a window of the player's size (field_placement.h), and
    // what is remembered of the window (window_settings.h).
    bool playerSized = false;  // resizable, with full screen on F11 and Alt+Enter
    FieldPlacement placement;
    double pixelsPerPointX = 1.0, pixelsPerPointY = 1.0;  // HiDPI: events come in points
    WindowSettings settings;      // the windowed size and whether full screen is on
    std::string settingsAtStart;  // written back only when the player changed it

    // Pacing: 60 steps a second on any display (frame_pacing.h).
    bool rendererHasVsync = false;
    bool pacedBySystem = false;  // the browser: its animation frames pace the steps
    FramePacing pacing;

    MouseSnapshots mouse;      // the hand's changes since the last frame (mouse_snapshots.h)
    MouseSnapshot frameMouse;  // what this frame sees
    ReplayInput frameInput;    // what the game reads this frame, in field pixels

    // The run is recorded for its replays (replay.h), or is itself a replay:
    // watched in the window, or verified without one.
    enum Run { Playing, Watching, Verifying } run = Playing;
    Replay replay;
    ReplayCursor replayCursor;
    uint64_t framesTaken = 0;
    uint64_t shownFrom = 0;  // watching: the frames before are run through unseen
    bool catchUp = false;    // unseen frames were run through: restart the pacing
    bool scored = false;     // a replay's game reached its score
    int scoreReached = 0;
    std::string replayName, replayFolder;  // what is played back, and its copies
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
// Replays (sdl_replay.cpp): what a run keeps at start-up, and whether this
// frame is run through unseen (not drawn, paced or heard).
void BeginRunRecord(uint32_t seed);
bool FrameUnseen();
void TakeFrameMouseSnapshot();
void UpdateFieldPlacement();  // after the window's size or pixel density changed
// The field pixel under a point of the window (in the window system's units).
void WindowToField(int x, int y, int* fieldX, int* fieldY);

// Textures of pictures and texts (sdl_sharp.cpp): uploaded with their pixels
// kept, for a smooth copy at a whole multiple when the field is stretched
// (null if there is none: the texture itself is drawn).
SDL_Texture* UploadTexture(SDL_Surface* surface);
void DestroyUploadedTexture(SDL_Texture* texture);
SDL_Texture* SharpTexture(SDL_Texture* texture, int scale);

// The frame list: ClearFrame begins one, draws add copies to it, and
// PresentFrame submits it (returns false when it repeats the frame shown).
void BeginFrameList(Uint8 red, Uint8 green, Uint8 blue);
void QueueCopy(SDL_Texture* texture, const SDL_Rect& where, Uint8 red, Uint8 green, Uint8 blue);
void RedrawNextFrame();  // the window's contents were lost, or a texture was replaced
bool SubmitFrame();
void PresentShownFrameAgain();  // for measuring the display: the same picture, presented
void ForgetFrameLists();
