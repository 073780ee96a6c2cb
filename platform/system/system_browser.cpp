// The system layer in the browser (WebAssembly). The game's blocking loop
// yields to the browser once a frame through ASYNCIFY: the frames are paced
// by requestAnimationFrame against the 60-steps schedule. The game's files
// live in IndexedDB (IDBFS mounted on the game directory) and a file replaced
// is on disk before the game goes on; Web Locks keep a second tab from
// starting.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/logic/frame_pacing.h"
#include "platform/system/posix_files.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_fonts.h"
#include "platform/system/system_network.h"
#include "platform/system/system_page.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"
#include "platform/system/system_window.h"

// The JavaScript below is kept from clang-format and written without arrow
// functions: this emscripten passes it through the C preprocessor, which
// splits "=>".
// clang-format off

// The next animation frame's timestamp, in milliseconds of performance.now().
// The page may hold the frames (Module.mirutafuHeld, a watcher's pause):
// the run waits until it lets go (Module.mirutafuRelease).
EM_ASYNC_JS(double, NextAnimationFrameMs, (), {
    while (Module.mirutafuHeld)
        await new Promise(function(resolve) { Module.mirutafuRelease = resolve; });
    return await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});

// A turn of the page's event loop (a message, not a timer: no clamping),
// then on.
EM_ASYNC_JS(void, YieldToPage, (), {
    await new Promise(function(resolve) {
        const channel = new MessageChannel();
        channel.port1.onmessage = function() { resolve(); };
        channel.port2.postMessage(0);
    });
});

// FS.syncfs as a promise: true loads from IndexedDB, false writes to it.
EM_JS(void, DefineSync, (), {
    Module.mirutafuSync = function(load) {
        return new Promise(function(resolve, reject) {
            FS.syncfs(load, function(error) { if (error) reject(error); else resolve(); });
        });
    };
});

// Mounts IndexedDB on /game and loads it; null or the reason it failed.
EM_ASYNC_JS(char*, MountGameDirectory, (), {
    if (!Module.mirutafuHasIndexedDB)  // system_browser_early.js
        return allocateUTF8('IndexedDB is not available (turned off, or a private window that has none)');
    try {
        FS.mkdir('/game');
        FS.mount(IDBFS, {}, '/game');
        await Module.mirutafuStorageOpened;  // opened ahead (system_browser_early.js)
        await Module.mirutafuSync(true);
        return 0;
    } catch (e) {
        return allocateUTF8(String((e && e.message) || e || 'IndexedDB cannot be opened'));
    }
});

// Writes the game directory to IndexedDB; null or the reason it failed.
EM_ASYNC_JS(char*, SyncGameDirectory, (), {
    try {
        await Module.mirutafuSync(false);
        return 0;
    } catch (e) {
        return allocateUTF8(String((e && e.message) || e || 'IndexedDB refused the save'));
    }
});

// 1 if this tab holds the game's lock (held until the tab closes), else 0;
// asked for once (system_browser_early.js), maybe already as the script ended.
EM_ASYNC_JS(int, TakeWebLock, (), {
    return (await Module.mirutafuTakeLock()) ? 1 : 0;
});

// Steps so far, for the page and the benchmark (Module.mirutafuSteps).
EM_JS(void, CountStep, (), {
    Module.mirutafuSteps = (Module.mirutafuSteps || 0) + 1;
});

// The progress page to the page's panel beside the canvas (index.html).
EM_JS(void, ShowPageBeside, (const char* page), {
    if (Module.showProgress) Module.showProgress(UTF8ToString(page));
});

// A watched frame's hand, for the page's layer over the canvas.
EM_JS(void, PublishWatchedHand, (double frame, double first, double last, int x, int y,
                                 int pressed), {
    Module.mirutafuWatched = {frame: frame, first: first, last: last, x: x, y: y,
                              pressed: pressed !== 0};
});

// The network: fetch, same-origin with the page where the address is a
// path. The exchanges live in the page (Module.mirutafuHttp) until taken.
EM_JS(int, StartFetch, (const char* method, const char* url, const char* contentType,
                        const char* body, int bodyLength, const char* headerName,
                        const char* headerValue, int timeoutMs), {
    const http = Module.mirutafuHttp || (Module.mirutafuHttp = {next: 1, exchanges: {}});
    const id = http.next++;
    const exchange = http.exchanges[id] = {done: false, status: 0, body: null, error: ""};
    const headers = {};
    const type = UTF8ToString(contentType);
    if (type) headers["Content-Type"] = type;
    const name = UTF8ToString(headerName);
    if (name) headers[name] = UTF8ToString(headerValue);
    const init = {method: UTF8ToString(method), headers: headers, signal: AbortSignal.timeout(timeoutMs)};
    if (bodyLength > 0) init.body = HEAPU8.slice(body, body + bodyLength);
    fetch(UTF8ToString(url), init)
        .then(async (response) => {
            const bytes = new Uint8Array(await response.arrayBuffer());
            exchange.status = response.status;
            exchange.body = bytes;
        })
        .catch((error) => { exchange.error = String((error && error.message) || error); })
        .finally(() => { exchange.done = true; });
    return id;
});

// -2: no such exchange; -1: under way; else the length of its answer's body.
EM_JS(int, FetchState, (int id), {
    const exchange = Module.mirutafuHttp && Module.mirutafuHttp.exchanges[id];
    if (!exchange) return -2;
    if (!exchange.done) return -1;
    return exchange.body ? exchange.body.length : 0;
});

// The exchange's status (0: none came), its body copied to `body` when
// `copy`, its error to `error`; the exchange forgotten.
EM_JS(int, TakeFetch, (int id, char* body, int copy, char* error, int errorSize), {
    const http = Module.mirutafuHttp;
    const exchange = http.exchanges[id];
    delete http.exchanges[id];
    if (copy && exchange.body) HEAPU8.set(exchange.body, body);
    stringToUTF8(exchange.error || "", error, errorSize);
    return exchange.status;
});

// clang-format on

namespace {

std::string TakeReason(char* reason) {
    if (reason == nullptr)
        return "";
    std::string text = reason;
    free(reason);
    return text.empty() ? "unknown error" : text;
}

int64_t gDeadlineNs = 0;

}  // namespace

int64_t MonotonicNs() {
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

// The browser paces the frames (WaitForNextStepBySystem); a sleep within a
// frame would only hold the page up.
void SleepUntilNs(int64_t) {}

// Yields to the browser until the animation frame at which the next step is
// due: 60 steps a second whatever the screen's rate; on a 60 Hz screen one
// step a frame (a frame early by less than 2 ms counts), on faster screens
// the frames between are skipped; a long stall restarts the schedule.
void WaitForNextStepBySystem() {
    constexpr int64_t kEarlyNs = 2000000;
    for (;;) {
        int64_t frame = static_cast<int64_t>(NextAnimationFrameMs() * 1e6);
        if (gDeadlineNs == 0 || frame > gDeadlineNs + 4 * kStepNs) {
            gDeadlineNs = frame + kStepNs;  // the first frame, or after a stall
            CountStep();
            return;
        }
        if (frame >= gDeadlineNs - kEarlyNs) {
            gDeadlineNs += kStepNs;
            CountStep();
            return;
        }
    }
}

bool StepsPacedBySystem() {
    return true;
}

void LetTheSystemRun() {
    YieldToPage();
}

namespace {

// The file replaced whole in the game directory's memory, not yet saved to
// IndexedDB.
bool ReplaceFileInMemory(const char* name, const unsigned char* bytes, size_t count,
                         std::string& reason) {
    std::string temporaryCopy = TemporaryNameOf(name);
    const char* temporaryName = temporaryCopy.c_str();
    FILE* file = std::fopen(temporaryName, "wb");
    bool ok = file != nullptr && std::fwrite(bytes, 1, count, file) == count;
    if (file != nullptr && std::fclose(file) != 0)
        ok = false;
    if (!ok || std::rename(temporaryName, name) != 0) {
        reason = std::strerror(errno);
        std::remove(temporaryName);
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileWhole(const char* name, const unsigned char* bytes, size_t count,
                      std::string& reason) {
    if (!ReplaceFileInMemory(name, bytes, count, reason))
        return false;
    // On disk (IndexedDB) before the game goes on.
    reason = TakeReason(SyncGameDirectory());
    return reason.empty();
}

bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason, bool* written) {
    if (written != nullptr)
        *written = false;
    std::string text;
    if (FILE* existing = std::fopen(name, "rb")) {
        if (std::fseek(existing, -1, SEEK_END) == 0) {
            if (std::fgetc(existing) != '\n')
                text = "\n";  // closes a line torn by a crash
        } else {
            text = header;
        }
        std::fclose(existing);
    } else {
        text = header;
    }
    text += line;
    FILE* file = std::fopen(name, "ab");
    bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        reason = std::strerror(errno);
        return false;
    }
    if (written != nullptr)
        *written = true;
    // On disk (IndexedDB) before the game goes on.
    reason = TakeReason(SyncGameDirectory());
    return reason.empty();
}

// A removal on disk (IndexedDB) too before the game goes on: a game sent
// and taken out of the outbox must not come back with the next page.
bool RemoveFile(const char* name) {
    return unlink(name) == 0 && TakeReason(SyncGameDirectory()).empty();
}

bool RemoveEmptyDirectory(const char* name) {
    return rmdir(name) == 0 && TakeReason(SyncGameDirectory()).empty();
}

bool TakeInstanceLock() {
    if (TakeWebLock())
        return true;
    std::fprintf(stderr,
                 "ミルタフ: cannot start: the game is already open in another tab or window\n");
    return false;
}

void ReleaseInstanceLock() {}

bool PrepareGameDirectory(const GameDirectory& directory) {
    DefineSync();
    std::string reason = TakeReason(MountGameDirectory());
    if (!reason.empty()) {
        std::fprintf(stderr, "ミルタフ: cannot start: the browser's storage cannot be opened: %s\n",
                     reason.c_str());
        return false;
    }
    if (chdir("/game") != 0) {
        std::fprintf(stderr, "ミルタフ: cannot start: /game: %s\n", std::strerror(errno));
        return false;
    }
    // A new profile's starting files saved together, once (a save is a
    // transaction of IndexedDB's, 1 to 2 ms before the first picture).
    bool made = false;
    if (!MakeMissingStartingFiles(directory, made, ReplaceFileInMemory))
        return false;
    if (made) {
        reason = TakeReason(SyncGameDirectory());
        if (!reason.empty()) {
            std::fprintf(stderr, "ミルタフ: cannot start: the browser's storage: %s\n",
                         reason.c_str());
            return false;
        }
    }
    return true;
}

std::string AssetPath(const char* relative) {
    return std::string("/assets/") + relative;
}

void MarkFirstPicture() {
    EM_ASM(performance.mark('mirutafu-first-picture'));
}

// A file's presence is quickly known: nothing to begin early.
void PrepareDesktopSession() {}

void StartFontLookup() {}

std::string FindJapaneseFont() {
    return "/assets/fonts/ipag.ttf";
}

void ReleaseFontLookup() {}

// The page sizes the canvas (index.html); SDL follows it at the device's pixels.
WindowSizedBy WhoSizesTheWindow() {
    return WindowSizedBy::Page;
}

// A WebGL context, its programs' compiling and (where the page is composited
// without a graphics card) the read-back of each frame cost the first picture
// about 35 ms in Chromium; a 2D canvas's pixels are shown as they are.
WindowDrawnBy WhoDrawsTheWindow() {
    return WindowDrawnBy::Processor;
}

double DesktopScaleToApply() {
    return 1.0;
}

bool ShowsPageBesideTheGame() {
    return true;
}

void ShowPageBesideTheGame(const std::string& page) {
    ShowPageBeside(page.c_str());
}

namespace {

struct PageQuestion {
    const char* name = nullptr;
    PageQuestionAnswer answer = nullptr;
};
PageQuestion gPageQuestions[8];

}  // namespace

void AnswerPageQuestion(const char* name, PageQuestionAnswer answer) {
    for (PageQuestion& question : gPageQuestions) {
        if (question.name == nullptr || std::strcmp(question.name, name) == 0) {
            question = PageQuestion{name, answer};
            return;
        }
    }
}

// The page's question: its answer as text, kept until the next question
// (the page copies it at once); "" for a name nobody answers.
extern "C" EMSCRIPTEN_KEEPALIVE const char* mirutafu_ask(const char* name, const char* asked) {
    static std::string answer;
    answer.clear();
    for (const PageQuestion& question : gPageQuestions) {
        if (question.name != nullptr && std::strcmp(question.name, name) == 0) {
            answer = question.answer(asked != nullptr ? asked : "");
            break;
        }
    }
    return answer.c_str();
}

void ShowWatchedHand(const WatchedHand& hand) {
    PublishWatchedHand(static_cast<double>(hand.frame), static_cast<double>(hand.first),
                       static_cast<double>(hand.last), hand.x, hand.y, hand.pressed ? 1 : 0);
}

// A game loop that yields (ASYNCIFY) keeps the runtime alive after main
// returns; forcing the exit runs the page's onExit.
void TellProgramEnded(int code) {
    emscripten_force_exit(code);
}

bool NoSoundHardware() {
    return false;
}

QuietStderr::QuietStderr() {}
QuietStderr::~QuietStderr() {}

int StartHttpExchange(const HttpRequest& request) {
    return StartFetch(request.method.c_str(), request.url.c_str(), request.contentType.c_str(),
                      request.body.data(), static_cast<int>(request.body.size()),
                      request.headerName.c_str(), request.headerValue.c_str(), request.timeoutMs);
}

bool TakeHttpAnswer(int id, HttpAnswer& answer) {
    int length = FetchState(id);
    if (length < 0)
        return false;
    bool fits = static_cast<size_t>(length) <= kHttpAnswerBytesMax;
    answer.body.assign(fits ? static_cast<size_t>(length) : 0, '\0');
    char error[256] = "";
    answer.status = TakeFetch(id, answer.body.empty() ? nullptr : &answer.body[0], fits ? 1 : 0,
                              error, sizeof error);
    answer.error = error;
    if (!fits) {
        answer.status = 0;
        answer.error = "the answer is too large";
    } else if (answer.status == 0 && answer.error.empty()) {
        answer.error = "no answer";
    }
    return true;
}

bool SecureRandomBytes(unsigned char* bytes, size_t count) {
    while (count > 0) {
        size_t piece = count < 256 ? count : 256;  // getentropy's most at once
        if (getentropy(bytes, piece) != 0)
            return false;
        bytes += piece;
        count -= piece;
    }
    return true;
}

// The user's own folder holds the game's files: no other eyes to keep off.
bool ReplacePrivateFileWhole(const char* name, const unsigned char* bytes, size_t count,
                             std::string& reason) {
    return ReplaceFileWhole(name, bytes, count, reason);
}

bool ExchangesEndWhileWaiting() {
    return false;
}
