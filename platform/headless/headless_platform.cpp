/*
 * Answers the game's platform calls without a window: each function checks little, counts what it
 * must and returns. The table at the end hands them over by position, so their order there
 * matters. They share one state, which InitPlatform opens and EndPlatform closes; outside that
 * span the drawing, loading and sound calls return -1. Presents advance the frame count that dates
 * each sound start.
 */
#include "platform/headless/headless_platform.h"

#include "platform/platform_implementation.h"

namespace {

struct Headless {
    bool running = false;
    int imagesLoaded = 0, fontsMade = 0, soundsLoaded = 0;
    HeadlessRun run;
};

Headless gHeadless;

}  // namespace

namespace headless {

// One function fills several slots of the table that take a single int, since success is the
// answer to each.
int Settled(int) {
    return 0;
}

int SettledColour(int, int, int) {
    return 0;
}

int InitPlatform() {
    // A second start during a run succeeds but keeps its counts, handles and record.
    if (gHeadless.running)
        return 0;
    // A run afresh.
    gHeadless.imagesLoaded = gHeadless.fontsMade = gHeadless.soundsLoaded = 0;
    gHeadless.run = HeadlessRun{};
    gHeadless.running = true;
    return 0;
}

int SelectDrawTarget(int) {
    return gHeadless.running ? 0 : -1;
}

int PresentFrame(bool) {
    if (!gHeadless.running)
        return -1;
    gHeadless.run.frames += 1;
    return 0;
}

int PumpMessages() {
    return gHeadless.running ? 0 : -1;
}

// No hand: a run here is fed from a record, or stands still.
FrameInput HandInput() {
    return FrameInput{};
}

bool LeaveAsked() {
    return false;
}

int ClearFrame() {
    return gHeadless.running ? 0 : -1;
}

unsigned int MakeColor(int red, int green, int blue) {
    // Only the low eight bits of each part count, so 256 becomes 0; 255, 128, 0 gives 0xFF8000.
    return static_cast<unsigned int>(((red & 255) << 16) | ((green & 255) << 8) | (blue & 255));
}

// Handles as a window would give them, so the game's choices are the same;
// nothing is read.
int LoadImageFile(const char* path, int) {
    if (!gHeadless.running || path == nullptr)
        return -1;
    // Handles start at 0, so only a negative one means failure; loading the same path again gives
    // a new handle.
    return gHeadless.imagesLoaded++;
}

int DrawImageAt(int, int, int image, int) {
    return gHeadless.running && image >= 0 ? 0 : -1;
}

int CreateFontToHandle(const char*, int, int, int, int, int, int, int) {
    return gHeadless.running ? gHeadless.fontsMade++ : -1;
}

int DrawTextWithFont(int, int, const char* text, unsigned int, int font, unsigned int, int) {
    return gHeadless.running && text != nullptr && font >= 0 ? 0 : -1;
}

int DrawTextDefault(int, int, const char* text, unsigned int, unsigned int) {
    return gHeadless.running && text != nullptr ? 0 : -1;
}

int LoadSoundFile(const char* path, int, int) {
    if (!gHeadless.running || path == nullptr)
        return -1;
    return gHeadless.soundsLoaded++;
}

int PlaySoundHandle(int sound, int, int, bool) {
    if (!gHeadless.running || sound < 0)
        return -1;
    // A sound started before the first present is noted under frame 0.
    gHeadless.run.soundStarts.push_back(HeadlessSoundStart{gHeadless.run.frames, sound});
    return 0;
}

int EndPlatform(bool) {
    // The record stays readable after the end, until the next InitPlatform clears it.
    gHeadless.running = false;
    return 0;
}

}  // namespace headless

// The reference is to the live record: copy it to keep a run's result past the next start.
const HeadlessRun& HeadlessRunSoFar() {
    return gHeadless.run;
}

// Settings made before start-up mean nothing without a window.
const PlatformImplementation kHeadlessPlatform = {
    "headless",
    headless::Settled,
    headless::SettledColour,
    headless::Settled,
    headless::Settled,
    headless::SelectDrawTarget,
    headless::ClearFrame,
    headless::MakeColor,
    headless::LoadImageFile,
    headless::DrawImageAt,
    headless::SettledColour,
    headless::CreateFontToHandle,
    headless::DrawTextWithFont,
    headless::DrawTextDefault,
    headless::LoadSoundFile,
    // and those the run above adds to:
    headless::InitPlatform,
    headless::PresentFrame,
    headless::PumpMessages,
    headless::PlaySoundHandle,
    headless::EndPlatform,
    headless::HandInput,
    headless::LeaveAsked,
};
