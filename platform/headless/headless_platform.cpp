#include "platform/headless/headless_platform.h"

#include "platform/platform_implementation.h"
#include "platform/run_input.h"

namespace {

struct Headless {
    bool running = false;
    bool ended = false;  // the fed record ran out
    RunInput input;
    int imagesLoaded = 0, fontsMade = 0, soundsLoaded = 0;
    HeadlessRun run;
};

Headless gHeadless;

}  // namespace

namespace headless {

int Settled(int) {
    return 0;
}

int SettledColour(int, int, int) {
    return 0;
}

int InitPlatform() {
    if (gHeadless.running)
        return 0;
    // A run afresh; the input keeps what FeedInput gave it.
    gHeadless.ended = false;
    gHeadless.imagesLoaded = gHeadless.fontsMade = gHeadless.soundsLoaded = 0;
    gHeadless.run = HeadlessRun{};
    StartRunInput(gHeadless.input);
    gHeadless.running = true;
    return 0;
}

int SelectDrawTarget(int) {
    return gHeadless.running ? 0 : -1;
}

int PresentFrame() {
    if (!gHeadless.running || gHeadless.ended)
        return -1;
    gHeadless.run.frames += 1;
    return 0;
}

int PumpMessages() {
    if (!gHeadless.running || gHeadless.ended)
        return -1;
    if (!TakeFrameInput(gHeadless.input, FrameInput{}))
        gHeadless.ended = true;
    return gHeadless.ended ? -1 : 0;
}

int ClearFrame() {
    return gHeadless.running ? 0 : -1;
}

unsigned int MakeColor(int red, int green, int blue) {
    return static_cast<unsigned int>(((red & 255) << 16) | ((green & 255) << 8) | (blue & 255));
}

// Handles as a window would give them, so the game's choices are the same;
// nothing is read.
int LoadImageFile(const char* path, int) {
    if (!gHeadless.running || path == nullptr)
        return -1;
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

int PlaySoundHandle(int sound, int, int) {
    if (!gHeadless.running || sound < 0)
        return -1;
    gHeadless.run.soundStarts.push_back(HeadlessSoundStart{gHeadless.run.frames, sound});
    return 0;
}

int GetMousePosition(int* x, int* y) {
    return gHeadless.running ? RunMousePosition(gHeadless.input, x, y) : -1;
}

int GetMouseButtons() {
    return gHeadless.running ? gHeadless.input.frame.buttons : 0;
}

int RandomUpTo(int n) {
    int value = RunRandomUpTo(gHeadless.input, n);
    gHeadless.run.randomDraws.push_back(value);
    return value;
}

int GetLocalDate(LocalDate* date) {
    return RunLocalDate(gHeadless.input, date);
}

int EndPlatform() {
    gHeadless.running = false;
    return 0;
}

int FeedInput(const InputRecord* record, uint64_t unseenFrames) {
    if (gHeadless.running)
        return -1;
    FeedRunInput(gHeadless.input, record, unseenFrames);
    return 0;
}

const InputRecord* RecordedInput() {
    return RunRecord(gHeadless.input);
}

int GiveSeed(uint32_t seed) {
    if (gHeadless.running)
        return -1;
    GiveRunSeed(gHeadless.input, seed);
    return 0;
}

}  // namespace headless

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
    headless::InitPlatform,
    headless::SelectDrawTarget,
    headless::PresentFrame,
    headless::PumpMessages,
    headless::ClearFrame,
    headless::MakeColor,
    headless::LoadImageFile,
    headless::DrawImageAt,
    headless::SettledColour,
    headless::CreateFontToHandle,
    headless::DrawTextWithFont,
    headless::DrawTextDefault,
    headless::LoadSoundFile,
    headless::PlaySoundHandle,
    headless::GetMousePosition,
    headless::GetMouseButtons,
    headless::RandomUpTo,
    headless::GetLocalDate,
    headless::EndPlatform,
    headless::FeedInput,
    headless::RecordedInput,
    headless::GiveSeed,
};
