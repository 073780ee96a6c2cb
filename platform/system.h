// What differs between the systems the game runs on, behind one set of
// functions: one file per system (system_posix.cpp for Linux,
// system_windows.cpp), chosen by the build. Everything else of the platform
// is SDL, shared by all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The monotonic clock, and a sleep to an absolute moment of it (at once if it
// has passed); never a busy wait.
int64_t MonotonicNs();
void SleepUntilNs(int64_t deadlineNs);

// Where the system paces the frames itself (the browser's animation frames),
// waits until the next step is due and returns true; elsewhere returns false
// at once, and the platform's own pacing (frame_pacing.h) applies.
bool WaitForNextStepBySystem();

// The wall clock in milliseconds since 1970 (seeds the random numbers), and
// the local date and time now: year, month 1-12, day, hour, minute, second.
int64_t WallClockMs();
bool LocalDateTimeNow(int fields[6]);

// Replaces the file `name` by `bytes`, whole or not at all: written to
// `temporaryName`, flushed to the disk, then moved over `name`. On failure
// the temporary file is removed, `name` is as it was, and `reason` says why.
bool ReplaceFileWhole(const char* name, const char* temporaryName, const unsigned char* bytes,
                      size_t count, std::string& reason);

// Appends `line` (ending in a newline) to the file `name`, made with `header`
// first if it is new or empty, and flushed to the disk before it returns. A
// line torn by an earlier crash is closed with a newline first, so the new
// line starts on a line of its own. On failure `reason` says why.
bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason);

// One copy of the game per user. TakeInstanceLock prints its own one-line
// message when it fails.
bool TakeInstanceLock();
void ReleaseInstanceLock();

// The game directory and the assets. Where a launcher prepared the working
// directory (Linux), there is nothing to do and assets are relative to it;
// where the program is started by itself (Windows), it enters the user's game
// directory, makes any missing score file, and finds the assets beside the
// program. PrepareGameDirectory prints its own message when it fails.
bool PrepareGameDirectory();
std::string AssetPath(const char* relative);

// Folders and files for the replays: a folder made if missing (true if it
// is there), the names in a folder (none if it cannot be read), a file
// removed; and a private temporary folder ("" on failure), removed with all
// it holds.
bool MakeDirectory(const char* name);
std::vector<std::string> ListDirectory(const char* name);
bool RemoveFile(const char* name);
std::string MakeTemporaryDirectory();
void RemoveDirectoryTree(const std::string& path);
// Makes `path` the working directory, and goes back to the one before.
bool EnterDirectory(const std::string& path);
void ReturnToPreviousDirectory();

// A Japanese Gothic font file, or "" if none; and the release of what finding
// it took.
std::string FindJapaneseFont();
void ReleaseFontLookup();

// Whether the player sizes the window and can make it full screen (the
// desktops; the browser sizes its canvas itself), and the desktop's scale
// factor that the program must apply to the window itself (1 where the window
// system or SDL applies it already).
bool PlayerSizesTheWindow();
double DesktopScaleToApply();

// Where the player's progress can be shown beside the game (the browser's
// page, next to its canvas), and the showing of it: a whole HTML page.
// Elsewhere false and nothing (the desktops have mirutafu --stats).
bool ShowsProgressBesideTheGame();
void ShowProgressBesideTheGame(const std::string& page);

// Whether there is no sound hardware at all, so drivers that open it need
// not be probed.
bool NoSoundHardware();

// Keeps libraries' own messages off stderr while it lives.
struct QuietStderr {
    int saved = -1;
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};
