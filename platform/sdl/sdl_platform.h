// The SDL2 implementation of the platform seam, shared by Linux, Windows and
// the browser: its shared state and the pieces its files give each other.
// Only platform/sdl/ sees it.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/logic/field_placement.h"
#include "platform/logic/frame_pacing.h"
#include "platform/logic/mouse_snapshots.h"
#include "platform/logic/window_settings.h"
#include "platform/platform.h"

// What each part of the implementation keeps, in the one state below.
// The frame being drawn and the one on the screen (sdl_frame.cpp).
struct Copy {
    SDL_Texture* texture;
    SDL_Rect where;
    Uint8 tint[3];
};

struct FrameList {
    Uint8 clear[3] = {0, 0, 0};
    std::vector<Copy> copies;
};

// A picture, decoded when first drawn (sdl_pictures.cpp).
struct Picture {
    std::string path;
    bool decoded = false;
    bool wanted = false;             // drawn before the first picture, not yet decoded
    SDL_Texture* texture = nullptr;  // none if the file could not be decoded
    int width = 0, height = 0;
};

// A texture's pixels for drawing it sharp at a whole multiple (sdl_sharp.cpp).
struct SharpSource {
    SDL_Surface* pixels = nullptr;  // ARGB8888, transparent pixels coloured by their neighbours
    SDL_Texture* sharp = nullptr;   // `scale` times as large, filtered smoothly
    int scale = 0;
};

// A sound with its channels, used in turn (sdl_sound.cpp).
struct Sound {
    std::string path;
    bool decoded;
    Mix_Chunk* chunk;  // none if the file could not be decoded
    int firstChannel;
    int channels;
    int nextChannel;
};

// A rasterised text and a font at one size (sdl_text.cpp).
struct CachedText {
    SDL_Texture* texture;
    int width, height;
};

struct Font {
    int size, thickness;
    bool opened;
    TTF_Font* font;       // none if the face could not be opened at this size
    bool wanted = false;  // drawn with before the first picture, not yet opened
};

// Settings made before InitPlatform, kept from run to run.
struct SdlSetup {
    int windowed = 1;
    Uint8 clearRed = 0, clearGreen = 0, clearBlue = 0;
};

// All the implementation's state; a run starts from a fresh one
// (ResetSdlState), its setup kept.
struct SdlPlatform {
    SdlSetup setup;

    bool running = false;     // between a successful InitPlatform and EndPlatform
    bool closed = false;      // the window was closed (or SIGINT/SIGTERM arrived)
    bool leaveAsked = false;  // Esc since the run's input last asked
    bool focused = true;
    bool minimised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Uint8 tintRed = 255, tintGreen = 255, tintBlue = 255;

    // The field in a window of the player's size (field_placement.h), and
    // what is remembered of the window (window_settings.h).
    bool playerSized = false;  // resizable, with full screen on F11 and Alt+Enter
    FieldPlacement placement;
    bool fieldFillsOutput = true;  // no bars around the field: nothing to cut
    double pixelsPerPointX = 1.0, pixelsPerPointY = 1.0;  // HiDPI: events come in points
    WindowSettings settings;      // the windowed size and whether full screen is on
    std::string settingsAtStart;  // written back only when the player changed it

    // Pacing: 60 steps a second on any display (frame_pacing.h).
    bool rendererHasVsync = false;
    bool pacedBySystem = false;  // the browser: its animation frames pace the steps
    FramePacing pacing;

    MouseSnapshots mouse;            // the hand's changes since the last frame (mouse_snapshots.h)
    MouseSnapshot frameMouse;        // what this frame sees of the hand
    bool catchUp = false;            // unseen frames were run through: restart the pacing
    bool pictureShown = false;       // the start's first picture (the title) was presented
    int framesUnshown = 0;           // frames of the start run through before the first picture
    bool frameAwaitsAssets = false;  // the frame drew what is not ready: not shown, drawn again
    int framesShown = 0;             // frames submitted since the start

    // The frame lists: a frame is handed to the renderer only when it
    // differs from the one shown (or the window lost what it showed).
    FrameList drawing, shown;
    bool redraw = true;
    bool shownValid = false;
    std::vector<Picture> pictures;  // by handle
    std::unordered_map<SDL_Texture*, SharpSource> sharpSources;
    std::vector<Sound> sounds;  // by handle
    int channelsInUse = 0;
    bool audioStarted = false;  // opening the device was tried
    bool audioOpen = false;
    std::string facePath;
    std::vector<Font> fonts;  // by handle
    Font defaultFont{16, 6, false, nullptr};
    std::unordered_map<std::string, CachedText> textCache;
};

extern SdlPlatform gSdl;

// Everything back to a fresh run's state but the setup: at a run's start,
// and at its end once all it held is let go.
void ResetSdlState();

bool PlatformUsable();
// Full screen, borderless on the window's own display (sdl_window.cpp).
bool IsFullscreen();
void SetFullscreen(bool on);

// Subsystems started by InitPlatform and stopped by EndPlatform.
bool StartText();
void StopText();
void TrimTextCache();
void StopPictures();
// Pictures, fonts and sounds are decoded (opened) when first used, or one at
// a time in a frame's spare time before that (false when none is left).
bool DecodeOnePendingPicture();
bool OpenOnePendingFont();
bool DecodeOnePendingSound();
bool DecodeOnePendingAsset();
// Where the system runs the turns (the browser), a frame before the first
// picture that draws what is not ready yet only notes it (`wanted`, and true):
// the frame is not shown, and the next loop head makes what it wanted ready,
// a turn each, before it is drawn again. The first picture waits for what it
// shows, not for the pictures of later screens.
bool NotedForTheFirstPicture(bool& wanted);
bool DecodeOneWantedPicture();
bool OpenOneWantedFont();

// Readies the first of `items` that `isReady` says is not (false when all are).
template <typename Item, typename IsReady, typename MakeReady>
bool ReadyFirstPending(std::vector<Item>& items, IsReady isReady, MakeReady makeReady) {
    for (Item& item : items) {
        if (!isReady(item)) {
            makeReady(item);
            return true;
        }
    }
    return false;
}
bool StartSound();  // opens the audio device once (the first use, or spare time); false: silent
void StopSound();
void NoteMouseEvent(const SDL_Event& event);
// Once a frame, after its events: what the game reads until the next frame
// (false when a fed record has run out).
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
bool FrameHasPictures();        // the frame being drawn shows more than the clear colour
void PresentShownFrameAgain();  // for measuring the display: the same picture, presented
void ForgetFrameLists();
