// Time, as each system gives it. Built from posix_clock.cpp on Linux and in
// the browser (with the browser's animation frames in system_browser.cpp),
// and from system_windows.cpp on Windows.
#pragma once

#include <cstdint>

// The monotonic clock, and a sleep to an absolute moment of it (at once if it
// has passed); never a busy wait.
int64_t MonotonicNs();
void SleepUntilNs(int64_t deadlineNs);

// Whether the system paces the frames itself (the browser's animation
// frames); elsewhere the platform's own pacing (platform/logic/frame_pacing.h)
// applies.
bool StepsPacedBySystem();
// Where it does, waits until the next step is due; elsewhere returns at once.
void WaitForNextStepBySystem();

// A moment for the system between long steps of the start, where it runs
// the program's turns itself (the browser's page: its input, its painting,
// its other scripts), so that no step holds it long; elsewhere nothing.
void LetTheSystemRun();

// The wall clock in milliseconds since 1970 (seeds the random numbers), and
// the local date and time now: year, month 1-12, day, hour, minute, second.
int64_t WallClockMs();
bool LocalDateTimeNow(int fields[6]);
