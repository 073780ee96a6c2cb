// The system layer on the Windows desktop: the font beside the program
// (MS Gothic where it is missing), the window sized by the player, the
// messages kept for a message box when started without a console.
#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>  // first: the others need its types
#include <fcntl.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/system_fonts.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"
#include "platform/system/system_window.h"
#include "platform/system/windows_strings.h"

namespace {

// Started by a double click, the program has no stderr anyone reads: its
// messages are kept in a file and shown in a message box at exit.
std::wstring gMessagesPath;

// Runs at exit, after KeepMessagesWithoutStderr has sent stderr to the file. The flush comes
// first, as text still in stderr's buffer would otherwise be missing from what is read back. A run
// that wrote no message shows no box.
void ShowKeptMessages() {
    std::fflush(stderr);
    FILE* file = _wfopen(gMessagesPath.c_str(), L"rb");
    if (file == nullptr)
        return;
    std::string text;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    DeleteFileW(gMessagesPath.c_str());
    if (!text.empty())
        MessageBoxW(nullptr, Wide(text).c_str(), L"ミルタフ", MB_OK | MB_ICONERROR);
}

}  // namespace

// Leaves stderr alone when it works, which takes both a handle from Windows and a file number in
// the C library. Otherwise stderr goes to a file in the temporary folder. Without a temporary
// folder, or if the file cannot be opened, the program carries on with its messages unseen.
void KeepMessagesWithoutStderr() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(stderr) >= 0)
        return;
    wchar_t directory[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0)
        return;
    // GetTempPathW's result ends in a backslash, so the name follows directly. Opening with "w"
    // below empties the file, so messages of an earlier run are not shown again.
    gMessagesPath = std::wstring(directory) + L"mirutafu-messages.txt";
    if (_wfreopen(gMessagesPath.c_str(), L"w", stderr) == nullptr) {
        // Started as Explorer starts it there is no console at all: the C
        // library's stderr stands on no file (number -2) and cannot be
        // reopened, so it takes over a stream opened on the messages file.
        FILE* file = _wfopen(gMessagesPath.c_str(), L"w");
        if (file == nullptr)
            return;
        *stderr = *file;
    }
    // Registered only once stderr stands on the file, so a normal start from a console never
    // reaches the message box. Exit handlers run in reverse order of registration, so
    // gMessagesPath, set up before main, still exists when this one runs.
    std::atexit(ShowKeptMessages);
}

// A file's presence is quickly known: nothing to begin early.
void PrepareDesktopSession() {}

void StartFontLookup() {}

void MarkFirstPicture() {}

// IPA Gothic, shipped beside the program; MS Gothic where it is not.
std::string FindJapaneseFont() {
    std::string shipped = ProgramDirectory() + "fonts\\ipag.ttf";
    if (GetFileAttributesW(Wide(shipped).c_str()) != INVALID_FILE_ATTRIBUTES)
        return shipped;
    wchar_t windows[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring msGothic = std::wstring(windows, length) + L"\\Fonts\\msgothic.ttc";
    if (GetFileAttributesW(msGothic.c_str()) != INVALID_FILE_ATTRIBUTES)
        return Narrow(msGothic);
    return "";
}

void ReleaseFontLookup() {}

WindowSizedBy WhoSizesTheWindow() {
    return WindowSizedBy::Player;
}

WindowDrawnBy WhoDrawsTheWindow() {
    return WindowDrawnBy::GraphicsCard;
}

// SDL scales the window by the monitor's factor itself (its DPI scaling hint).
double DesktopScaleToApply() {
    return 1.0;
}

bool NoSoundHardware() {
    return false;  // Windows' own audio service answers for the hardware
}

// Points file descriptor 2 at NUL and keeps a copy of the old target in `saved`. If NUL cannot be
// opened, `saved` stays -1 and the destructor leaves stderr alone. The flush sends text written
// earlier to its old target before the switch.
QuietStderr::QuietStderr() {
    int null = _open("NUL", _O_WRONLY);
    if (null < 0)
        return;
    std::fflush(stderr);
    saved = _dup(2);
    _dup2(null, 2);
    _close(null);
}

QuietStderr::~QuietStderr() {
    if (saved < 0)
        return;
    // Flushed while descriptor 2 still points at NUL; otherwise messages buffered during the quiet
    // time would appear once stderr is back.
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}
