// The seam's calls, handed to the implementation in use.
#include <cstdarg>
#include <cstdio>

#include "platform/platform_implementation.h"
#include "platform/run_input.h"

namespace {

const PlatformImplementation* gInUse = nullptr;
// The run's outside input, for every implementation that gives the hand.
RunInput gRun;

bool RunKeptHere() {
    return gInUse->handInput != nullptr;
}

int EndFedRun() {
    gRun.ended = true;
    return -1;
}

// What an implementation is told of the run with its calls.
bool RunIsFed() {
    return RunKeptHere() && gRun.fed != nullptr;
}

bool RunFrameUnseen() {
    return RunKeptHere() && FrameUnseen(gRun);
}

}  // namespace

void WatchFedRun(uint64_t framesHeldAtEnd, uint64_t watchedFrom) {
    if (gRun.fed == nullptr || gRun.started)
        return;
    gRun.framesHeldAtEnd = framesHeldAtEnd;
    gRun.endsWhenLeaveAsked = true;
    gRun.watchedFrom = watchedFrom;
}

void UsePlatform(const PlatformImplementation& implementation) {
    gInUse = &implementation;
}

const PlatformImplementation& PlatformInUse() {
    return *gInUse;
}

int ChangeWindowMode(int windowed) {
    return gInUse->changeWindowMode(windowed);
}

int SetClearColor(int red, int green, int blue) {
    return gInUse->setClearColor(red, green, blue);
}

int SetDirectInputUse(int use) {
    return gInUse->setDirectInputUse(use);
}

int SetLogFileOutput(int enabled) {
    return gInUse->setLogFileOutput(enabled);
}

int InitPlatform() {
    int result = gInUse->initPlatform();
    if (result == 0 && RunKeptHere() && !gRun.started)
        StartRunInput(gRun);
    return result;
}

int SelectDrawTarget(int target) {
    return gInUse->selectDrawTarget(target);
}

int PresentFrame() {
    if (RunKeptHere() && gRun.ended)
        return -1;
    return gInUse->presentFrame(RunFrameUnseen());
}

// The implementation takes the frame's events; then the frame's input is
// the hand's, recorded, or the fed record's next.
int PumpMessages() {
    if (RunKeptHere() && gRun.ended)
        return -1;
    int result = gInUse->pumpMessages();
    if (result != 0 || !RunKeptHere())
        return result;
    if (gRun.fed != nullptr && gRun.endsWhenLeaveAsked && gInUse->leaveAsked())
        return EndFedRun();
    FrameInput hand = gRun.fed == nullptr ? gInUse->handInput() : FrameInput{};
    if (!TakeFrameInput(gRun, hand))
        return EndFedRun();
    if (gRun.endsWhenLeaveAsked && !FrameUnseen(gRun))
        ShowWatchedHand(WatchedHandNow(gRun));
    return 0;
}

int ClearFrame() {
    return gInUse->clearFrame();
}

unsigned int MakeColor(int red, int green, int blue) {
    return gInUse->makeColor(red, green, blue);
}

int LoadImageFile(const char* path, int kind) {
    return gInUse->loadImageFile(path, kind);
}

int DrawImageAt(int x, int y, int image, int transparent) {
    return gInUse->drawImageAt(x, y, image, transparent);
}

int SetDrawTint(int red, int green, int blue) {
    return gInUse->setDrawTint(red, green, blue);
}

int CreateFontToHandle(const char* face, int size, int thickness, int fontKind, int charSet,
                       int edgeSize, int italic, int handle) {
    return gInUse->createFontToHandle(face, size, thickness, fontKind, charSet, edgeSize, italic,
                                      handle);
}

int DrawTextWithFont(int x, int y, const char* text, unsigned int colour, int font,
                     unsigned int edgeColour, int vertical) {
    return gInUse->drawTextWithFont(x, y, text, colour, font, edgeColour, vertical);
}

int DrawTextDefault(int x, int y, const char* text, unsigned int colour, unsigned int edgeColour) {
    return gInUse->drawTextDefault(x, y, text, colour, edgeColour);
}

int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...) {
    if (format == nullptr)
        return -1;
    char text[2048];  // longer results are cut, never overrun
    va_list values;
    va_start(values, format);
    int length = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    if (length < 0)
        return -1;
    return gInUse->drawTextDefault(x, y, text, colour, 0);
}

int LoadSoundFile(const char* path, int bufferCount, int shareWith) {
    return gInUse->loadSoundFile(path, bufferCount, shareWith);
}

int PlaySoundHandle(int sound, int playType, int fromStart) {
    return gInUse->playSoundHandle(sound, playType, fromStart, RunFrameUnseen());
}

int GetMousePosition(int* x, int* y) {
    if (!RunKeptHere())
        return gInUse->getMousePosition(x, y);
    return gRun.started ? RunMousePosition(gRun, x, y) : -1;
}

int GetMouseButtons() {
    if (!RunKeptHere())
        return gInUse->getMouseButtons();
    return gRun.started ? gRun.frame.buttons : 0;
}

int RandomUpTo(int n) {
    if (!RunKeptHere())
        return gInUse->randomUpTo(n);
    int value = RunRandomUpTo(gRun, n);
    if (gInUse->noteRandomDraw != nullptr)
        gInUse->noteRandomDraw(value);
    return value;
}

int GetLocalDate(LocalDate* date) {
    return RunKeptHere() ? RunLocalDate(gRun, date) : gInUse->getLocalDate(date);
}

int EndPlatform() {
    int result = gInUse->endPlatform(RunIsFed());
    if (RunKeptHere())
        gRun.started = false;
    return result;
}

int FeedInput(const InputRecord* record, uint64_t unseenFrames) {
    if (!RunKeptHere())
        return gInUse->feedInput(record, unseenFrames);
    if (gRun.started)
        return -1;
    FeedRunInput(gRun, record, unseenFrames);
    return 0;
}

const InputRecord* RecordedInput() {
    return RunKeptHere() ? RunRecord(gRun) : gInUse->recordedInput();
}

int GiveSeed(uint32_t seed) {
    if (!RunKeptHere())
        return gInUse->giveSeed(seed);
    if (gRun.started)
        return -1;
    GiveRunSeed(gRun, seed);
    return 0;
}
