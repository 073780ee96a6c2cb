// The system layer on Windows, the machine's part: the clock, files (UTF-8
// names in the game, UTF-16 for Windows), the lock against a second copy,
// and the game directory under %APPDATA% (the program is started by itself,
// a double click, so it does what the Linux launcher does: it enters the
// user's game directory, makes any missing starting file there, and finds
// its pictures, sounds and font beside the .exe).
#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>  // first: the others need its types
#include <timeapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_session.h"
#include "platform/system/windows_strings.h"

// Gives the game its clock, sleeping, files, single-copy lock and starting directory through the
// Windows API. Names come in as UTF-8 and pass through Wide on their way to Windows, and through
// Narrow on the way back; failures become words through ErrorText. TakeInstanceLock comes before
// anything that may print, as it first arranges for messages to be kept when there is no stderr.
// PrepareGameDirectory then changes the current directory, so relative names given to the file
// functions afterwards lie in the user's game folder, while AssetPath still leads to the program's
// own.
std::wstring Wide(const std::string& text) {
    // With -1 the length counts the closing zero: "é" is two bytes in UTF-8 but gives 2, one unit
    // and the zero.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // A failed conversion still gets one character, so that the resize below, which drops the
    // closing zero, leaves an empty string instead of going below zero.
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

// The mirror of Wide, with the same two passes: measure, then convert. Text after an embedded zero
// is lost, as the length is found from the closing zero.
std::string Narrow(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// Windows' own words for an error number, in English, or "error 5" and the like where it has none.
// Take the number from GetLastError before any other call can change it.
std::string ErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // Windows allocates the text itself and stores its address in `buffer`, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed to fill them.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Narrow(buffer) : "error " + std::to_string(error);
    if (buffer != nullptr)
        LocalFree(buffer);
    // System messages end in a full stop and a line break; without them the text fits inside a
    // longer line: "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

// The folder of the .exe, with a trailing backslash; looked up once, as
// every picture and sound is found through it.
const std::string& ProgramDirectory() {
    static const std::string directory = [] {
        wchar_t path[MAX_PATH * 4];
        DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
        std::wstring wide(path, length);
        // Cuts after the last separator and keeps it, so callers append a name directly:
        // "C:\Games\a.exe" gives "C:\Games\".
        size_t slash = wide.find_last_of(L"\\/");
        return Narrow(slash == std::wstring::npos ? L"" : wide.substr(0, slash + 1));
    }();
    return directory;
}

namespace {

// True when the file is there afterwards, whether made now or found. CREATE_NEW tests and creates
// in one step, so a file the player already has keeps its contents.
bool MakeFileIfMissing(const std::wstring& name, const unsigned char* bytes, size_t count) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;  // never overwritten
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
              written == count && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok)
        DeleteFileW(name.c_str());  // whole or not at all
    return ok;
}

// Held from TakeInstanceLock to ReleaseInstanceLock; null when this copy holds no lock.
HANDLE gInstanceMutex = nullptr;

}  // namespace

// Nanoseconds from the performance counter, for measuring spans and deadlines; unrelated to the
// time of day.
int64_t MonotonicNs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest are scaled apart, because the counter times 1,000,000,000 would
    // overflow 64 bits after about 15 minutes at 10 MHz. At that frequency a count of 25,000,003
    // is 2 s and a rest of 5,000,003, giving 2,500,000,300 ns.
    int64_t seconds = now.QuadPart / frequency.QuadPart;
    int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart;
}

// The platform paces by vsync and this system's sleep.
void WaitForNextStepBySystem() {}

bool StepsPacedBySystem() {
    return false;
}

void LetTheSystemRun() {}

// Milliseconds since 1970 in UTC. It follows changes to the system clock, so use MonotonicNs for
// durations.
int64_t WallClockMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns units, 10,000 to the millisecond.
    return static_cast<int64_t>(ticks.QuadPart / 10000) - 11644473600000LL;  // from 1601 to 1970
}

// Fills year, month, day, hour, minute and second in that order, the month counted from 1.
// GetLocalTime reports no failure, so the result is true.
bool LocalDateTimeNow(int fields[6]) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    int values[6] = {local.wYear, local.wMonth,  local.wDay,
                     local.wHour, local.wMinute, local.wSecond};
    for (int i = 0; i < 6; ++i)
        fields[i] = values[i];
    return true;
}

// A high-resolution waitable timer (Windows 10 1803 and later), else a plain
// one: the pacing needs sleeps finer than the default 15.6 ms tick.
void SleepUntilNs(int64_t deadlineNs) {
    // Made at the first call and kept for the program's life. It is one timer for all callers:
    // arming it from a second thread would replace the first one's due time.
    static HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                          TIMER_ALL_ACCESS);
        if (t == nullptr) {
            // A plain timer is only as fine as the system tick, so the tick is asked down to 1 ms.
            timeBeginPeriod(1);
            t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        return t;
    }();
    int64_t remaining = deadlineNs - MonotonicNs();
    if (remaining <= 0)
        return;
    // With no timer at all, Sleep takes whole milliseconds, rounded down: 2,500,000 ns sleeps for
    // 2.
    if (timer == nullptr) {
        Sleep(static_cast<DWORD>(remaining / 1000000));
        return;
    }
    LARGE_INTEGER due;
    // Negative means relative to now: 2,500,000 ns left becomes -25,000. A positive value would be
    // read as an absolute date.
    due.QuadPart = -(remaining / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
}

// Hands the file to `take` in pieces of up to 64 KiB. `take` may return false to stop early, which
// still counts as success. A read error can come after some pieces were delivered, so on false the
// caller must discard what it gathered.
bool ReadFileInPieces(const char* name, const std::function<bool(const char*, size_t)>& take,
                      std::string& reason, bool* missing) {
    if (missing != nullptr)
        *missing = false;
    // Sharing everything lets other programs write, rename or delete the file while it is being
    // read.
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Tells a file that is not there from one that cannot be opened, so a caller can treat the
        // first as a fresh start.
        if (missing != nullptr)
            *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        reason = ErrorText(error);
        return false;
    }
    // Devices and pipes can be opened by name too, and reading one could wait without end.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        reason = "not a regular file";
        return false;
    }
    char piece[65536];
    bool ok = true;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, piece, sizeof piece, &count, nullptr)) {
            reason = ErrorText(GetLastError());
            ok = false;
            break;
        }
        if (count == 0 || !take(piece, count))
            break;
    }
    CloseHandle(file);
    return ok;
}

// Writes a temporary copy and moves it over `name` only when it is complete and flushed. A failure
// before the move leaves the old file as it was.
bool ReplaceFileWhole(const char* name, const unsigned char* bytes, size_t count,
                      std::string& reason) {
    std::string temporaryCopy = TemporaryNameOf(name);
    const char* temporaryName = temporaryCopy.c_str();
    std::wstring temporary = Wide(temporaryName);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = ErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure; so does a size beyond 32 bits, which the cast would cut and
    // the comparison then catches.
    bool ok = WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
              written == count && FlushFileBuffers(file);
    // Kept now, since CloseHandle and DeleteFileW may change the last error before it is put into
    // words.
    DWORD error = GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    // The file must be closed first: it was opened without sharing, so the move would be refused.
    if (ok && !MoveFileExW(temporary.c_str(), Wide(name).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        reason = ErrorText(error);
    }
    return ok;
}

// The user's own folder holds the game's files: no other eyes to keep off.
bool ReplacePrivateFileWhole(const char* name, const unsigned char* bytes, size_t count,
                             std::string& reason) {
    return ReplaceFileWhole(name, bytes, count, reason);
}

// Adds `line` at the end of the file, making the file with `header` first if it is new or empty.
// `line` should bring its own line break, as none is added after it.
bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason, bool* written) {
    if (written != nullptr)
        *written = false;
    // Append access puts each write at the end wherever the file pointer stands, so the look at
    // the last byte below cannot misplace it. Read access is there for that look.
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = ErrorText(GetLastError());
        return false;
    }
    std::string text;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok && size.QuadPart == 0) {
        text = header;
    } else if (ok) {
        // The last byte: a line torn by a crash is closed first.
        LARGE_INTEGER lastByte{};
        lastByte.QuadPart = size.QuadPart - 1;
        char last = '\n';
        DWORD read = 0;
        if (SetFilePointerEx(file, lastByte, nullptr, FILE_BEGIN) &&
            ReadFile(file, &last, 1, &read, nullptr) && read == 1 && last != '\n')
            text = "\n";
    }
    // Header or closing line break and the line itself go out in a single write.
    text += line;
    DWORD count = 0;
    ok = ok && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
         count == text.size();
    // Set before the flush: a caller may get false with `written` true, meaning the line is in the
    // file but perhaps not yet on the disk, and that trying again would add it twice.
    if (ok && written != nullptr)
        *written = true;
    ok = ok && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        reason = ErrorText(error);
    return ok;
}

// The lock is the existence of a named mutex, not its ownership. Windows closes the handle when
// the process ends, so a crashed copy leaves no lock behind.
bool TakeInstanceLock() {
    KeepMessagesWithoutStderr();
    gInstanceMutex = CreateMutexW(nullptr, TRUE, L"Local\\io.github.mirutafu.Mirutafu");
    if (gInstanceMutex == nullptr) {
        std::fprintf(stderr, "ミルタフ: cannot start: %s\n", ErrorText(GetLastError()).c_str());
        return false;
    }
    // CreateMutexW succeeds even when the name exists and only the last error tells, so nothing
    // may come between the two calls.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(gInstanceMutex);
        gInstanceMutex = nullptr;
        std::fprintf(stderr, "ミルタフ: cannot start: another copy is already running\n");
        return false;
    }
    return true;
}

// Harmless without a lock or when called twice, as the handle is set to null.
void ReleaseInstanceLock() {
    if (gInstanceMutex != nullptr)
        CloseHandle(gInstanceMutex);
    gInstanceMutex = nullptr;
}

// Checks the installed folders, then makes and enters the user's folder, then fills in starting
// files. The first failure prints its message and returns false; what was already made stays.
bool PrepareGameDirectory(const GameDirectory& game) {
    for (int i = 0; i < game.assetFolderCount; ++i) {
        const char* folder = game.assetFolders[i];
        std::string path = ProgramDirectory() + folder;
        DWORD attributes = GetFileAttributesW(Wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::fprintf(stderr,
                         "ミルタフ: the game's %s folder is missing from %s; reinstall the game\n",
                         folder, ProgramDirectory().c_str());
            return false;
        }
    }
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') {
        std::fprintf(stderr,
                     "ミルタフ: APPDATA is not set, so there is no place for the game's files\n");
        return false;
    }
    std::wstring directory = std::wstring(appData) + L"\\" + Wide(game.name);
    // An existing folder is the usual case. A plain file of that name gives the same error and is
    // caught when entering it fails.
    if (!CreateDirectoryW(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "ミルタフ: cannot make the game directory %s: %s\n",
                     Narrow(directory).c_str(), ErrorText(GetLastError()).c_str());
        return false;
    }
    if (!SetCurrentDirectoryW(directory.c_str())) {
        std::fprintf(stderr, "ミルタフ: cannot enter the game directory %s: %s\n",
                     Narrow(directory).c_str(), ErrorText(GetLastError()).c_str());
        return false;
    }
    for (int i = 0; i < game.startingFileCount; ++i) {
        const char* name = game.startingFiles[i];
        // The name is relative, so this must follow SetCurrentDirectoryW.
        if (!MakeFileIfMissing(Wide(name), game.startingBytes, game.startingByteCount)) {
            std::fprintf(stderr, "ミルタフ: cannot write %s\\%s: %s\n", Narrow(directory).c_str(),
                         name, ErrorText(GetLastError()).c_str());
            return false;
        }
    }
    return true;
}

std::string AssetPath(const char* relative) {
    return ProgramDirectory() + relative;
}

// True when the folder exists afterwards, made now or before. Parent folders are not made.
bool MakeDirectory(const char* name) {
    std::wstring wide = Wide(name);
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Names only, of files and folders alike, in whatever order the file system gives; sort them if
// order matters. A folder that cannot be searched gives the same empty list as an empty one.
std::vector<std::string> ListDirectory(const char* name) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((Wide(name) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string entry = Narrow(found.cFileName);
        if (entry != "." && entry != "..")
            names.push_back(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool RemoveFile(const char* name) {
    return DeleteFileW(Wide(name).c_str()) != 0;
}

// Windows refuses a folder that still has entries, so this cannot take files with it.
bool RemoveEmptyDirectory(const char* name) {
    return RemoveDirectoryW(Wide(name).c_str()) != 0;
}
