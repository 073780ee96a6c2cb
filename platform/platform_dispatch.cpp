// The seam's calls, handed to the implementation in use.
#include <cstdarg>
#include <cstdio>

#include "platform/platform_implementation.h"
#include "platform/run_input.h"

namespace {

// UsePlatform must set this before any call that goes through it, since those calls do not check
// for null.
const PlatformImplementation* gInUse = nullptr;
// The run's outside input, for every implementation that gives the hand.
RunInput gRun;

// Once this has run, PumpMessages and PresentFrame return -1 without reaching the implementation.
int EndFedRun() {
    gRun.ended = true;
    return -1;
}

// What an implementation is told of the run with its calls.
bool RunIsFed() {
    return gRun.fed != nullptr;
}

bool RunFrameUnseen() {
    return FrameUnseen(gRun);
}

}  // namespace

// Takes effect only after FeedInput has given a record and before the run starts; at any other
// time it is ignored.
void WatchFedRun(uint64_t framesHeldAtEnd, uint64_t watchedFrom) {
    if (gRun.fed == nullptr || gRun.started)
        return;
    gRun.framesHeldAtEnd = framesHeldAtEnd;
    gRun.endsWhenLeaveAsked = true;
    gRun.watchedFrom = watchedFrom;
}

void SetRunHooks(const RunHooks& hooks) {
    gRun.hooks = hooks;
}

void UsePlatform(const PlatformImplementation& implementation) {
    gInUse = &implementation;
}

#define PLATFORM_CALL(result, entry, seamName, parameters, arguments) \
    result seamName parameters {                                      \
        return gInUse->entry arguments;                               \
    }
// Makes one forwarding function per list entry; ClearFrame, for instance, becomes a function
// returning gInUse->clearFrame().
PLATFORM_PLAIN_OPERATIONS(PLATFORM_CALL)
#undef PLATFORM_CALL

int InitPlatform() {
    int result = gInUse->initPlatform();
    // A failed start leaves the run's input unstarted, and a repeated call during a started run
    // does not begin it again.
    if (result == 0 && !gRun.started)
        StartRunInput(gRun);
    return result;
}

int PresentFrame() {
    if (gRun.ended)
        return -1;
    return gInUse->presentFrame(RunFrameUnseen());
}

// The implementation takes the frame's events; then the frame's input is
// the hand's, recorded, or the fed record's next.
int PumpMessages() {
    if (gRun.ended)
        return -1;
    int result = gInUse->pumpMessages();
    if (result != 0)
        return result;
    // Asked only after pumpMessages has taken the events, and before TakeFrameInput, so the frame
    // on which the player leaves uses up no input from the record.
    if (gRun.fed != nullptr && gRun.endsWhenLeaveAsked && gInUse->leaveAsked())
        return EndFedRun();
    // A fed run never asks for the real hand; it passes a blank one.
    FrameInput hand = gRun.fed == nullptr ? gInUse->handInput() : FrameInput{};
    if (!TakeFrameInput(gRun, hand))
        return EndFedRun();
    // Comes after TakeFrameInput so that the hand shown belongs to this frame, and is skipped
    // while frames are still unseen.
    if (gRun.endsWhenLeaveAsked && !FrameUnseen(gRun))
        ShowWatchedHand(WatchedHandNow(gRun));
    return 0;
}

int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...) {
    if (format == nullptr)
        return -1;
    char text[2048];  // longer results are cut, never overrun
    va_list values;
    va_start(values, format);
    // A result of 2048 bytes or more returns its full length but is stored as the first 2047 and a
    // terminator, and is still drawn. Only a negative length, a formatting error, stops the call.
    int length = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    if (length < 0)
        return -1;
    return gInUse->drawTextDefault(x, y, text, colour, 0);
}

int PlaySoundHandle(int sound, int playType, int fromStart) {
    return gInUse->playSoundHandle(sound, playType, fromStart, RunFrameUnseen());
}

int GetMousePosition(int* x, int* y) {
    // Before the run starts, x and y are left untouched.
    return gRun.started ? RunMousePosition(gRun, x, y) : -1;
}

int GetMouseButtons() {
    return gRun.started ? gRun.frame.buttons : 0;
}

int RandomUpTo(int n) {
    return RunRandomUpTo(gRun, n);
}

int GetLocalDate(LocalDate* date) {
    return RunLocalDate(gRun, date);
}

int EndPlatform() {
    int result = gInUse->endPlatform(RunIsFed());
    // Clearing this lets FeedInput and GiveSeed be accepted again before another InitPlatform.
    gRun.started = false;
    return result;
}

int FeedInput(const InputRecord* record, uint64_t unseenFrames) {
    // Refused once the run has started, so its source of input cannot change midway.
    if (gRun.started)
        return -1;
    FeedRunInput(gRun, record, unseenFrames);
    return 0;
}

const InputRecord* RecordedInput() {
    return RunRecord(gRun);
}

int GiveSeed(uint32_t seed) {
    if (gRun.started)
        return -1;
    GiveRunSeed(gRun, seed);
    return 0;
}
