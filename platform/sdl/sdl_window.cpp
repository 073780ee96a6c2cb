// Window, frame pacing, messages and the platform's life cycle.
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

// Spare time a frame needs before its wake-up to decode one picture or
// sound ahead of its first use (a JPEG of the field takes a few ms).
constexpr int64_t kDecodingTimeNs = 8000000;
// The frames of the clear colour that come before the title (two loop heads).
constexpr int kUnshownStartFrames = 4;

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

int64_t ReportedRefreshNs() {
    SDL_DisplayMode mode{};
    int index = SDL_GetWindowDisplayIndex(gSdl.window);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
        return 1000000000LL / mode.refresh_rate;
    return 0;  // Xvfb and some drivers report none
}

// A few presents back to back, of the picture already on the screen: their
// intervals tell whether presents wait for the refresh and how long it is.
void MeasureDisplay() {
    int64_t returns[kCalibrationPresents] = {};
    int count = 0;
    if (gSdl.rendererHasVsync) {
        for (; count < kCalibrationPresents; ++count) {
            PresentShownFrameAgain();
            returns[count] = MonotonicNs();
        }
    }
    CalibratePacing(gSdl.pacing, returns, count, ReportedRefreshNs());
    RestartPacing(gSdl.pacing, MonotonicNs());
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

void DestroyWindow() {
    if (gSdl.renderer != nullptr)
        SDL_DestroyRenderer(gSdl.renderer);
    if (gSdl.window != nullptr)
        SDL_DestroyWindow(gSdl.window);
    gSdl.renderer = nullptr;
    gSdl.window = nullptr;
}

}  // namespace

bool PlatformUsable() {
    return gSdl.running;
}

namespace sdl {

int ChangeWindowMode(int windowed) {
    gSdl.windowed = windowed;
    return 0;
}

int SetClearColor(int red, int green, int blue) {
    gSdl.clearRed = static_cast<Uint8>(red);
    gSdl.clearGreen = static_cast<Uint8>(green);
    gSdl.clearBlue = static_cast<Uint8>(blue);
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
    StartFontLookup();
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
    int started;
    {
        // Drivers that cannot connect print their own noise; SDL's reason is reported below.
        QuietStderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (started != 0)
        return Fail("no display");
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
        return -1;
    }
    // The field's size times the desktop's scale, unless the player chose another.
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
    Uint32 flags = 0;
    // Resizable: by the player, or (in the browser) following the page's
    // size for the canvas.
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!gSdl.windowed || gSdl.settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    gSdl.window = SDL_CreateWindow("ミルタフ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   gSdl.settings.width, gSdl.settings.height, flags);
    if (gSdl.window != nullptr) {
        LetTheSystemRun();
        gSdl.renderer = SDL_CreateRenderer(gSdl.window, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (gSdl.renderer == nullptr) {
            gSdl.renderer = SDL_CreateRenderer(gSdl.window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    LetTheSystemRun();
    if (gSdl.renderer == nullptr || !StartText()) {
        int result = Fail("no window can be shown");
        DestroyWindow();
        SDL_Quit();
        return result;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(gSdl.renderer, &info);
    gSdl.rendererHasVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (gSdl.playerSized)
        SDL_SetWindowMinimumSize(gSdl.window, kSmallestWindowWidth, kSmallestWindowHeight);
    UpdateFieldPlacement();
    gSdl.running = true;
    gSdl.leaveAsked = false;
    gSdl.closed = false;
    gSdl.focused = true;
    gSdl.minimised = false;
    gSdl.mouse = MouseSnapshots{};
    gSdl.frameMouse = MouseSnapshot{};
    BeginFrameList(gSdl.clearRed, gSdl.clearGreen, gSdl.clearBlue);
    gSdl.pacing = FramePacing{};
    gSdl.pacedBySystem = WaitForNextStepBySystem();
    // The display is measured once the first picture is on the screen (the
    // clear-colour frames of the start run through before it, unpaced).
    RestartPacing(gSdl.pacing, MonotonicNs());
    gSdl.pacing.wantsCalibration = true;
    gSdl.pictureShown = false;
    gSdl.framesUnshown = 0;
    gSdl.framesShown = 0;
    RedrawNextFrame();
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

int SelectDrawTarget(int) {
    return gSdl.running ? 0 : -1;
}

int PresentFrame() {
    if (!gSdl.running || gSdl.closed)
        return -1;
    if (RunFrameUnseen()) {
        gSdl.catchUp = true;  // the first frame shown starts the schedule afresh
        return 0;
    }
    if (gSdl.catchUp) {
        gSdl.catchUp = false;
        RestartPacing(gSdl.pacing, MonotonicNs());
        RedrawNextFrame();
    }
    // The frames of the start before the first picture hold only the clear
    // colour: no one can see or click them, so they run through at once,
    // unshown, and the title is the first thing presented.
    // (A start that draws nothing for longer, every file missing, say, is
    // paced as usual after a few such frames.)
    if (!gSdl.pictureShown) {
        if (!FrameHasPictures() && ++gSdl.framesUnshown <= kUnshownStartFrames)
            return 0;
        gSdl.pictureShown = true;
        MarkFirstPicture();
    }
    if (gSdl.pacedBySystem) {
        SubmitFrame();
        // The page shows a frame once the next animation frame's work is
        // done: the first picture's two frames stay light, so it comes at once.
        if (++gSdl.framesShown > 2)
            DecodeOnePendingAsset();
        WaitForNextStepBySystem();
        return 0;
    }
    FramePacing& pacing = gSdl.pacing;
    // The display is measured by presenting a picture already shown (the
    // title at start-up), so the player sees it at once; the schedule then
    // starts afresh from that moment.
    if (pacing.wantsCalibration && FrameHasPictures()) {
        SubmitFrame();
        MeasureDisplay();
        return 0;
    }
    PresentPlan plan = PlanPresent(pacing, MonotonicNs());
    // A dropped frame leaves the screen as it is: the next frame compares with what is shown.
    if (plan.show) {
        SleepUntilNs(plan.notBeforeNs);  // at once if it has passed
        int64_t issued = MonotonicNs();
        if (SubmitFrame())
            NotePresent(pacing, issued, MonotonicNs());
    }
    int64_t wake = NextStepWake(pacing, MonotonicNs());
    if (wake - MonotonicNs() > kDecodingTimeNs)
        DecodeOnePendingAsset();
    SleepUntilNs(wake);
    return 0;
}

int PumpMessages() {
    if (!gSdl.running || gSdl.closed)
        return -1;
    // Where the system runs the turns (the browser), the pictures and fonts
    // loaded so far are made ready before the first picture is drawn, each
    // in a turn of its own, rather than all in the frame that draws them.
    if (gSdl.pacedBySystem && !gSdl.pictureShown) {
        while (DecodeOnePendingPicture() || OpenOnePendingFont())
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

int ClearFrame() {
    if (!gSdl.running)
        return -1;
    TrimTextCache();
    BeginFrameList(gSdl.clearRed, gSdl.clearGreen, gSdl.clearBlue);
    return 0;
}

int EndPlatform() {
    if (!gSdl.running)
        return 0;
    gSdl.running = false;
    if (gSdl.playerSized && !RunIsFed())
        SaveWindowSettings();
    StopSound();
    StopText();
    StopPictures();
    ForgetFrameLists();
    DestroyWindow();
    SDL_Quit();
    return 0;
}

}  // namespace sdl
