// The program's place among the user's programs, as each system has it: one
// copy per user, the session the window system starts in, the program's end
// told where it lives in a page, and libraries' messages kept off stderr.
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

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

// The program's end with `code`, told where it lives in a page (the
// browser: the page then shows that the game has ended); elsewhere nothing.
void TellProgramEnded(int code);

// Keeps libraries' own messages off stderr while it lives.
struct QuietStderr {
    int saved = -1;
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};
