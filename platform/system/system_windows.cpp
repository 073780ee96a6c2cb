// The system layer on Windows. The program is started by itself (a double
// click), so it does what the Linux launcher does: it enters the user's game
// directory under %APPDATA%, makes any missing starting file there, and finds
// its pictures, sounds and font beside the .exe. File names are UTF-8 in the
// game and UTF-16 for Windows.
#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>  // first: the others need its types
#include <timeapi.h>
#include <bcrypt.h>
#include <winhttp.h>
#include <fcntl.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/background_exchanges.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_fonts.h"
#include "platform/system/system_network.h"
#include "platform/system/system_page.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"
#include "platform/system/system_window.h"

namespace {

std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

std::string ErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Narrow(buffer) : "error " + std::to_string(error);
    if (buffer != nullptr)
        LocalFree(buffer);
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
        size_t slash = wide.find_last_of(L"\\/");
        return Narrow(slash == std::wstring::npos ? L"" : wide.substr(0, slash + 1));
    }();
    return directory;
}

// Started by a double click, the program has no stderr anyone reads: its
// messages are kept in a file and shown in a message box at exit.
std::wstring gMessagesPath;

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

void KeepMessagesWithoutStderr() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(stderr) >= 0)
        return;
    wchar_t directory[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0)
        return;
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
    std::atexit(ShowKeptMessages);
}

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

HANDLE gInstanceMutex = nullptr;

}  // namespace

int64_t MonotonicNs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t seconds = now.QuadPart / frequency.QuadPart;
    int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart;
}

// The platform paces by vsync and this system's sleep.
bool WaitForNextStepBySystem() {
    return false;
}

void LetTheSystemRun() {}

int64_t WallClockMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>(ticks.QuadPart / 10000) - 11644473600000LL;  // from 1601 to 1970
}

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
    static HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                          TIMER_ALL_ACCESS);
        if (t == nullptr) {
            timeBeginPeriod(1);
            t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        return t;
    }();
    int64_t remaining = deadlineNs - MonotonicNs();
    if (remaining <= 0)
        return;
    if (timer == nullptr) {
        Sleep(static_cast<DWORD>(remaining / 1000000));
        return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -(remaining / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
}

bool ReadFileInPieces(const char* name, const std::function<bool(const char*, size_t)>& take,
                      std::string& reason, bool* missing) {
    if (missing != nullptr)
        *missing = false;
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (missing != nullptr)
            *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        reason = ErrorText(error);
        return false;
    }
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
    bool ok = WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
              written == count && FlushFileBuffers(file);
    DWORD error = GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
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

bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason, bool* written) {
    if (written != nullptr)
        *written = false;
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
    text += line;
    DWORD count = 0;
    ok = ok && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
         count == text.size();
    if (ok && written != nullptr)
        *written = true;
    ok = ok && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        reason = ErrorText(error);
    return ok;
}

bool TakeInstanceLock() {
    KeepMessagesWithoutStderr();
    gInstanceMutex = CreateMutexW(nullptr, TRUE, L"Local\\io.github.mirutafu.Mirutafu");
    if (gInstanceMutex == nullptr) {
        std::fprintf(stderr, "ミルタフ: cannot start: %s\n", ErrorText(GetLastError()).c_str());
        return false;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(gInstanceMutex);
        gInstanceMutex = nullptr;
        std::fprintf(stderr, "ミルタフ: cannot start: another copy is already running\n");
        return false;
    }
    return true;
}

void ReleaseInstanceLock() {
    if (gInstanceMutex != nullptr)
        CloseHandle(gInstanceMutex);
    gInstanceMutex = nullptr;
}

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

// IPA Gothic, shipped beside the program; MS Gothic where it is not.
bool MakeDirectory(const char* name) {
    std::wstring wide = Wide(name);
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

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

bool RemoveEmptyDirectory(const char* name) {
    return RemoveDirectoryW(Wide(name).c_str()) != 0;
}

// A file's presence is quickly known: nothing to begin early.
void PrepareDesktopSession() {}

void StartFontLookup() {}

void MarkFirstPicture() {}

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

// SDL scales the window by the monitor's factor itself (its DPI scaling hint).
double DesktopScaleToApply() {
    return 1.0;
}

bool ShowsPageBesideTheGame() {
    return false;
}

void ShowPageBesideTheGame(const std::string&) {}

void ShowWatchedHand(const WatchedHand&) {}

// No page asks.
void AnswerPageQuestion(const char*, PageQuestionAnswer) {}

void TellProgramEnded(int) {}

bool NoSoundHardware() {
    return false;  // Windows' own audio service answers for the hardware
}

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
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}

// The network: WinHTTP, Windows' own HTTP client (its proxy settings and
// certificates), one session an exchange on the exchange's own thread
// (background_exchanges.cpp).
namespace {

std::string WinHttpError(const std::string& step) {
    return step + " failed (WinHTTP error " + std::to_string(GetLastError()) + ")";
}

struct WinHttpHandles {
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~WinHttpHandles() {
        for (HINTERNET handle : {request, connection, session}) {
            if (handle != nullptr)
                WinHttpCloseHandle(handle);
        }
    }
};

}  // namespace

void PerformHttpExchange(const HttpRequest& request, HttpAnswer& answer) {
    std::wstring url = Wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256] = L"", path[2048] = L"";
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        answer.error = "the address " + request.url + " cannot be read";
        return;
    }
    WinHttpHandles handles;
    handles.session = WinHttpOpen(L"mirutafu", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handles.session == nullptr)
        handles.session = WinHttpOpen(L"mirutafu", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handles.session == nullptr) {
        answer.error = WinHttpError("WinHttpOpen");
        return;
    }
    int timeout = request.timeoutMs;
    WinHttpSetTimeouts(handles.session, timeout, timeout, timeout, timeout);
    handles.connection = WinHttpConnect(handles.session, host, parts.nPort, 0);
    std::wstring method = Wide(request.method);
    handles.request =
        handles.connection == nullptr
            ? nullptr
            : WinHttpOpenRequest(handles.connection, method.c_str(), path, nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (handles.request == nullptr) {
        answer.error = WinHttpError("connecting to " + request.url);
        return;
    }
    std::wstring headers;
    if (!request.contentType.empty())
        headers += L"Content-Type: " + Wide(request.contentType) + L"\r\n";
    if (!request.headerName.empty())
        headers += Wide(request.headerName) + L": " + Wide(request.headerValue) + L"\r\n";
    DWORD bodySize = static_cast<DWORD>(request.body.size());
    if (!WinHttpSendRequest(handles.request,
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(-1L), const_cast<char*>(request.body.data()),
                            bodySize, bodySize, 0) ||
        !WinHttpReceiveResponse(handles.request, nullptr)) {
        answer.error = WinHttpError("sending to " + request.url);
        return;
    }
    DWORD status = 0, statusSize = sizeof status;
    WinHttpQueryHeaders(handles.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(handles.request, buffer, sizeof buffer, &got)) {
            answer.error = WinHttpError("reading the answer of " + request.url);
            answer.body.clear();
            return;
        }
        if (got == 0)
            break;
        if (answer.body.size() + got > kHttpAnswerBytesMax) {
            answer.error = "the answer of " + request.url + " is too large";
            answer.body.clear();
            return;
        }
        answer.body.append(buffer, got);
    }
    answer.status = static_cast<int>(status);
}

bool SecureRandomBytes(unsigned char* bytes, size_t count) {
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// The user's own folder holds the game's files: no other eyes to keep off.
bool ReplacePrivateFileWhole(const char* name, const unsigned char* bytes, size_t count,
                             std::string& reason) {
    return ReplaceFileWhole(name, bytes, count, reason);
}

bool ExchangesEndWhileWaiting() {
    return true;
}
