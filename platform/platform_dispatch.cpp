// The seam's calls, handed to the implementation in use.
#include <cstdarg>
#include <cstdio>

#include "platform/platform_implementation.h"

namespace {

const PlatformImplementation* gInUse = nullptr;

}  // namespace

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
    return gInUse->initPlatform();
}

int SelectDrawTarget(int target) {
    return gInUse->selectDrawTarget(target);
}

int PresentFrame() {
    return gInUse->presentFrame();
}

int PumpMessages() {
    return gInUse->pumpMessages();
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
    return gInUse->playSoundHandle(sound, playType, fromStart);
}

int GetMousePosition(int* x, int* y) {
    return gInUse->getMousePosition(x, y);
}

int GetMouseButtons() {
    return gInUse->getMouseButtons();
}

int RandomUpTo(int n) {
    return gInUse->randomUpTo(n);
}

int GetLocalDate(LocalDate* date) {
    return gInUse->getLocalDate(date);
}

int EndPlatform() {
    return gInUse->endPlatform();
}

int FeedInput(const InputRecord* record, uint64_t unseenFrames) {
    return gInUse->feedInput(record, unseenFrames);
}

const InputRecord* RecordedInput() {
    return gInUse->recordedInput();
}

int GiveSeed(uint32_t seed) {
    return gInUse->giveSeed(seed);
}
