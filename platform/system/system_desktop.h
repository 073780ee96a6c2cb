// The desktop around the game, as each system has it: one copy per user, the
// font, the window's scale, a page beside the game, the sound hardware.
// Built from system_linux.cpp, system_windows.cpp or system_browser.cpp.
#pragma once

#include <string>

// One copy of the game per user. TakeInstanceLock prints its own one-line
// message when it fails.
bool TakeInstanceLock();
void ReleaseInstanceLock();

// What the window system's start needs from the session, set up first thing
// in main (before any thread, as it changes the environment): Linux
// without a D-Bus session bus starts none for the game (libdbus would fork
// dbus-launch from a process with threads running, and the child can hang on
// a lock one of them held, the game waiting on it for ever). Elsewhere
// nothing.
void PrepareDesktopSession();

// A Japanese Gothic font file, or "" if none; and the release of what finding
// it took. StartFontLookup begins the search early, in the background where
// the search is slow (Linux's fontconfig), while the window is made;
// FindJapaneseFont then waits for its answer.
void StartFontLookup();
std::string FindJapaneseFont();
void ReleaseFontLookup();

// Who sizes the window: the player on the desktops (resizable, full screen,
// the size kept), the page in the browser (the canvas as large as the page
// allows, at the device's own pixels). And the desktop's scale factor that
// the program must apply to the window itself (1 where the window system or
// SDL applies it already).
enum class WindowSizedBy { Player, Page };
WindowSizedBy WhoSizesTheWindow();
double DesktopScaleToApply();

// Where a page can be shown beside the game (the browser's page, next to its
// canvas), and the showing of it: a whole HTML page. Elsewhere false and
// nothing.
bool ShowsPageBesideTheGame();
void ShowPageBesideTheGame(const std::string& page);

// The program's end with `code`, told where it lives in a page (the
// browser: the page then shows that the game has ended); elsewhere nothing.
void TellProgramEnded(int code);

// The run's first picture handed to the screen: the browser marks the moment
// on the page's timeline ("mirutafu-first-picture", for the browser's own
// tools and benchmarks); elsewhere nothing.
void MarkFirstPicture();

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
