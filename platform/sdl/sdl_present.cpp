// Presenting a frame: paced to the display's refresh (measured once the
// first picture is shown), or to the system's own frames (the browser).
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_window.h"

namespace {

// Spare time a frame needs before its wake-up to decode one picture or
// sound ahead of its first use (a JPEG of the field takes a few ms).
constexpr int64_t kDecodingTimeNs = 8000000;
// The frames of the clear colour that come before the title (two loop heads).
constexpr int kUnshownStartFrames = 4;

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

}  // namespace

namespace sdl {

int SelectDrawTarget(int) {
    return gSdl.running ? 0 : -1;
}

int PresentFrame(bool unseen) {
    if (!gSdl.running || gSdl.closed)
        return -1;
    if (unseen) {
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
        // Drawn again once what it wanted is ready (at the next loop head).
        if (gSdl.frameAwaitsAssets)
            return 0;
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

int ClearFrame() {
    if (!gSdl.running)
        return -1;
    TrimTextCache();
    BeginFrameList(gSdl.setup.clearRed, gSdl.setup.clearGreen, gSdl.setup.clearBlue);
    return 0;
}

}  // namespace sdl
