// The window and the platform's life cycle: its start step by step, the
// window's settings and full screen, its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_fonts.h"
#include "platform/system/system_session.h"
#include "platform/system/system_window.h"

SdlPlatform gSdl;

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "ミルタフ: cannot start: %s: %s\n", what, SDL_GetError());
    return -1;
}

// SDL2 falls back to an invisible window when no display can be opened; that
// is only wanted when the user asked for such a driver.
bool HeadlessDriverUnasked() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strcmp(asked, driver) != 0;
}

// The window's settings file: anything missing, unreadable or garbled means
// the defaults, without a word; the game never stops for it.
WindowSettings LoadWindowSettings(const WindowSettings& defaults) {
    WindowSettings settings = defaults;
    RemoveStaleTemporaryOf(kWindowSettingsFile);  // a crash's, mid-save
    std::string text, reason;
    if (ReadFileWhole(kWindowSettingsFile, 64, text, reason))
        ParseWindowSettings(text, settings);
    return settings;
}

// Written whole or not at all, like every file of the game, and only when the
// player changed something; a failure costs only the size next time, so it
// is told and the game ends as it would.
void SaveWindowSettings() {
    std::string text = FormatWindowSettings(gSdl.settings);
    if (text == gSdl.settingsAtStart)
        return;
    std::string reason;
    if (!ReplaceFileWhole(kWindowSettingsFile, text, reason)) {
        std::fprintf(stderr, "ミルタフ: the window's size was not kept: %s: %s\n",
                     kWindowSettingsFile, reason.c_str());
        return;
    }
    gSdl.settingsAtStart = text;
}

void DestroyWindow() {
    if (gSdl.renderer != nullptr)
        SDL_DestroyRenderer(gSdl.renderer);
    if (gSdl.window != nullptr)
        SDL_DestroyWindow(gSdl.window);
    gSdl.renderer = nullptr;
    gSdl.window = nullptr;
}

// How SDL is to behave here.
void SetHints() {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Windows: the window follows the monitor's scale factor, drawn at its real pixels.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    // The browser: the game yields to the page once a frame, where the system
    // layer waits for the next step; SDL's own yields (in presents and
    // delays) would add waits of their own.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    // The browser: keys reach the game only while its canvas has the focus;
    // the page's fields keep theirs (a name typed, Backspace, Tab, Enter).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
}

// SDL's video on a real display; false (said why) when there is none.
bool StartVideo() {
    int started;
    {
        // Drivers that cannot connect print their own noise; SDL's reason is reported below.
        QuietStderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (started != 0) {
        Fail("no display");
        return false;
    }
    // The start's long steps (the window, the renderer and its shaders, the
    // fonts) each in a turn of their own where the system runs the turns.
    LetTheSystemRun();
    if (HeadlessDriverUnasked()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        std::fprintf(stderr,
                     "ミルタフ: cannot start: no display to show the window on (SDL fell back to "
                     "the %s video driver; is DISPLAY set?)\n",
                     driver != nullptr ? driver : "no");
        SDL_Quit();
        return false;
    }
    return true;
}

// The field's size times the desktop's scale, unless the player chose another.
void ChooseWindowSize() {
    double scale = DesktopScaleToApply();
    WindowSettings defaults;
    defaults.width = static_cast<int>(kFieldWidth * scale + 0.5);
    defaults.height = static_cast<int>(kFieldHeight * scale + 0.5);
    gSdl.playerSized = WhoSizesTheWindow() == WindowSizedBy::Player;
    gSdl.settings = gSdl.playerSized ? LoadWindowSettings(defaults) : defaults;
    // A size remembered from a larger desktop, or written by hand, is cut to
    // this one's usable area (the settings file keeps it until the player
    // changes something).
    SDL_Rect usable{};
    if (gSdl.playerSized && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        FitWindowSettings(gSdl.settings, usable.w, usable.h);
    gSdl.settingsAtStart = FormatWindowSettings(gSdl.settings);
}

// The window, its renderer (the graphics card's with vsync where the system
// draws so and it can, else the processor's) and the text; false (said why,
// SDL stopped) when no window can be shown.
bool OpenWindow() {
    Uint32 flags = 0;
    // Resizable: by the player, or (in the browser) following the page's
    // size for the canvas.
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!gSdl.setup.windowed || gSdl.settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    gSdl.window = SDL_CreateWindow("ミルタフ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   gSdl.settings.width, gSdl.settings.height, flags);
    if (gSdl.window != nullptr) {
        LetTheSystemRun();
        if (WhoDrawsTheWindow() == WindowDrawnBy::GraphicsCard)
            gSdl.renderer = SDL_CreateRenderer(
                gSdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (gSdl.renderer == nullptr)
            gSdl.renderer = SDL_CreateRenderer(gSdl.window, -1, SDL_RENDERER_SOFTWARE);
    }
    LetTheSystemRun();
    if (gSdl.renderer == nullptr || !StartText()) {
        Fail("no window can be shown");
        DestroyWindow();
        SDL_Quit();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(gSdl.renderer, &info);
    gSdl.rendererHasVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (gSdl.playerSized)
        SDL_SetWindowMinimumSize(gSdl.window, kSmallestWindowWidth, kSmallestWindowHeight);
    UpdateFieldPlacement();
    return true;
}

// A run's state from its start (fresh: nothing closed or asked, the mouse
// still), with the pacing to be measured once the first picture is on the
// screen (the clear-colour frames of the start run through before it,
// unpaced).
void StartRunState() {
    gSdl.running = true;
    BeginFrameList(gSdl.setup.clearRed, gSdl.setup.clearGreen, gSdl.setup.clearBlue);
    gSdl.pacedBySystem = StepsPacedBySystem();
    RestartPacing(gSdl.pacing, MonotonicNs());
    gSdl.pacing.wantsCalibration = true;
    RedrawNextFrame();
}

}  // namespace

void ResetSdlState() {
    SdlSetup setup = gSdl.setup;
    gSdl = SdlPlatform{};
    gSdl.setup = setup;
}

bool PlatformUsable() {
    return gSdl.running;
}

bool IsFullscreen() {
    return (SDL_GetWindowFlags(gSdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Borderless, on the window's own display, without changing its video mode.
void SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(gSdl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return;
    gSdl.settings.fullscreen = on;
    UpdateFieldPlacement();
    RedrawNextFrame();
}

namespace sdl {

int ChangeWindowMode(int windowed) {
    gSdl.setup.windowed = windowed;
    return 0;
}

int SetClearColor(int red, int green, int blue) {
    gSdl.setup.clearRed = static_cast<Uint8>(red);
    gSdl.setup.clearGreen = static_cast<Uint8>(green);
    gSdl.setup.clearBlue = static_cast<Uint8>(blue);
    return 0;
}

// Input always comes from the window system's own state.
int SetDirectInputUse(int) {
    return 0;
}

// This platform never writes a log file.
int SetLogFileOutput(int) {
    return 0;
}

int InitPlatform() {
    if (gSdl.running)
        return 0;
    ResetSdlState();
    StartFontLookup();
    SetHints();
    if (!StartVideo())
        return -1;
    ChooseWindowSize();
    if (!OpenWindow())
        return -1;
    StartRunState();
    return 0;
}

}  // namespace sdl

void UpdateFieldPlacement() {
    int pixelsWide = 0, pixelsHigh = 0, pointsWide = 0, pointsHigh = 0;
    if (SDL_GetRendererOutputSize(gSdl.renderer, &pixelsWide, &pixelsHigh) != 0)
        return;
    SDL_GetWindowSize(gSdl.window, &pointsWide, &pointsHigh);
    gSdl.placement = PlaceField(pixelsWide, pixelsHigh);
    const FieldPlacement& place = gSdl.placement;
    gSdl.fieldFillsOutput =
        place.x == 0 && place.y == 0 && place.width >= pixelsWide && place.height >= pixelsHigh;
    gSdl.pixelsPerPointX = pointsWide > 0 ? static_cast<double>(pixelsWide) / pointsWide : 1.0;
    gSdl.pixelsPerPointY = pointsHigh > 0 ? static_cast<double>(pixelsHigh) / pointsHigh : 1.0;
}

namespace sdl {

int EndPlatform(bool fed) {
    if (!gSdl.running)
        return 0;
    gSdl.running = false;
    if (gSdl.playerSized && !fed)
        SaveWindowSettings();
    StopSound();
    StopText();
    StopPictures();
    ForgetFrameLists();
    DestroyWindow();
    SDL_Quit();
    ResetSdlState();
    return 0;
}

}  // namespace sdl
