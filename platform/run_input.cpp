/*
 * Keeps one run repeatable: its seed, date and mouse frames come either from the hand, and are
 * recorded, or from a fed record. Whether `fed` is null makes that choice throughout. Feeding or
 * giving a seed comes first, then the start seeds the twister, and each frame taken replaces the
 * one that the mouse and watching calls read.
 */
#include "platform/run_input.h"

#include "platform/system/system_clock.h"

void FeedRunInput(RunInput& run, const InputRecord* record, uint64_t unseenFrames) {
    run.fed = record;
    run.unseenFrames = record != nullptr ? unseenFrames : 0;
    // Feeding clears the watch settings, so they must be set after it.
    run.framesHeldAtEnd = 0;
    run.endsWhenLeaveAsked = false;
}

void GiveRunSeed(RunInput& run, uint32_t seed) {
    run.seedGiven = true;
    run.givenSeed = seed;
}

void StartRunInput(RunInput& run) {
    run.started = true;
    run.ended = false;
    // The cursor starts over, so the same record can be fed to another run.
    run.cursor = InputCursor{};
    run.framesTaken = 0;
    run.frame = FrameInput{};
    if (run.fed != nullptr) {
        SeedMersenneTwister(run.twister, run.fed->seed);
        return;
    }
    run.record = InputRecord{};
    // The mask keeps a clock seed within 31 bits; a given seed is used whole.
    run.record.seed =
        run.seedGiven ? run.givenSeed : static_cast<uint32_t>(WallClockMs() & 0x7fffffff);
    if (run.hooks.localDate == nullptr || !run.hooks.localDate(run.record.date))
        LocalDateTimeNow(run.record.date);
    SeedMersenneTwister(run.twister, run.record.seed);
}

bool TakeFrameInput(RunInput& run, const FrameInput& live) {
    run.framesTaken += 1;
    if (run.fed == nullptr) {
        run.frame = live;
        if (run.record.frames < kInputRecordFramesMax) {
            AppendFrameInput(run.record, live);
        } else {
            // Past what a replay may hold the frames are of no use: only
            // their count goes on, so that a long session's memory stays
            // bounded.
            std::vector<InputRun>().swap(run.record.runs);
            run.record.frames += 1;
        }
        return true;
    }
    if (NextFrameInput(*run.fed, run.cursor, run.frame))
        return true;
    // Held frames count down to zero, then the run ends; framesTaken rises meanwhile too.
    if (run.framesHeldAtEnd == 0)
        return false;
    run.framesHeldAtEnd -= 1;
    run.frame.buttons = 0;
    return true;
}

bool FrameUnseen(const RunInput& run) {
    // With unseenFrames 3, the first and second frames taken are unseen and the third is shown.
    return run.fed != nullptr && run.framesTaken < run.unseenFrames;
}

WatchedHand WatchedHandNow(const RunInput& run) {
    WatchedHand hand;
    // Counted from zero: the first frame taken is 0, and before it this is -1, hence the signed
    // cast.
    hand.frame = static_cast<int64_t>(run.framesTaken) - 1;
    hand.first = static_cast<int64_t>(run.watchedFrom);
    hand.last = run.fed != nullptr ? static_cast<int64_t>(run.fed->frames) : hand.frame;
    hand.x = run.frame.x;
    hand.y = run.frame.y;
    hand.pressed = run.frame.buttons != 0;
    return hand;
}

int RunMousePosition(const RunInput& run, int* x, int* y) {
    if (x != nullptr)
        *x = run.frame.x;
    if (y != nullptr)
        *y = run.frame.y;
    return 0;
}

int RunRandomUpTo(RunInput& run, int n) {
    int value = 0;
    // A forced number leaves the twister where it was, so the next unforced draw gets the number
    // this one would have had.
    if (run.fed != nullptr || run.hooks.forcedDraw == nullptr || !run.hooks.forcedDraw(n, &value))
        value = MapRandomUpTo(NextMersenneTwister(run.twister), n);
    if (run.hooks.drawNoted != nullptr)
        run.hooks.drawNoted(n, value);
    return value;
}

int RunLocalDate(const RunInput& run, LocalDate* date) {
    int fields[6];
    if (date == nullptr)
        return -1;
    if (run.fed != nullptr) {
        for (int i = 0; i < 6; ++i)
            fields[i] = run.fed->date[i];  // the day it was played
    } else if ((run.hooks.localDate == nullptr || !run.hooks.localDate(fields)) &&
               !LocalDateTimeNow(fields)) {
        return -1;
    }
    *date = LocalDate{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    return 0;
}

const InputRecord* RunRecord(const RunInput& run) {
    return run.fed != nullptr ? run.fed : &run.record;
}
