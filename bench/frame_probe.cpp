// Linked into the benchmark builds with -Wl,--wrap for the functions below:
// records every frame into the file named by MIRUTAFU_PROBE. A frame's work
// ends at its present, or where it starts to sleep when it presents nothing;
// the next frame starts at the first look at the event queue after that
// (both programs poll it once a frame, after waiting for the refresh).
#include "bench/frame_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

extern "C" {
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
Uint32 __real_SDL_GetMouseState(int* x, int* y);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags);
int __real_clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                           struct timespec* remain);
int __real_SDL_PollEvent(SDL_Event* event);
}

namespace {

ProbeShared* gShared = nullptr;
bool gTried = false;
int64_t gStartNs = 0;  // when this frame's work began
int64_t gEndNs = 0;    // when this frame's work ended, 0 while it goes on
int64_t gShownNs = 0;  // when its present returned
int32_t gButtonsSeen = 0;
bool gPresented = false;

int64_t Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ProbeShared* Shared() {
    if (gTried)
        return gShared;
    gTried = true;
    const char* path = std::getenv("MIRUTAFU_PROBE");
    if (path == nullptr)
        return nullptr;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* map = mmap(nullptr, sizeof(ProbeShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return nullptr;
    gShared = static_cast<ProbeShared*>(map);
    // Touch the whole ring now, so that its pages do not show up later as
    // growth of the program's resident memory.
    volatile unsigned char* bytes = static_cast<unsigned char*>(map);
    for (size_t i = 0; i < sizeof(ProbeShared); i += 4096)
        bytes[i] = bytes[i];
    return gShared;
}

}  // namespace

extern "C" {

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    gEndNs = Now(CLOCK_MONOTONIC);  // the work is done; the present may wait for vsync
    __real_SDL_RenderPresent(renderer);
    gPresented = true;
    gShownNs = Now(CLOCK_MONOTONIC);
}

Uint32 __wrap_SDL_GetMouseState(int* x, int* y) {
    Uint32 buttons = __real_SDL_GetMouseState(x, y);
    gButtonsSeen |= static_cast<int32_t>(buttons);
    return buttons;
}

void ProbeNoteButtons(int buttons) {
    gButtonsSeen |= buttons;
}

// After the renderer: an OpenGL renderer may have SDL make the X window anew.
SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    SDL_Renderer* renderer = __real_SDL_CreateRenderer(window, index, flags);
    ProbeShared* shared = Shared();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (shared != nullptr && renderer != nullptr && SDL_GetWindowWMInfo(window, &info) &&
        info.subsystem == SDL_SYSWM_X11) {
        shared->window.store(static_cast<uint64_t>(info.info.x11.window));
    }
    return renderer;
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                           struct timespec* remain) {
    if (gEndNs == 0)
        gEndNs = Now(CLOCK_MONOTONIC);
    return __real_clock_nanosleep(clock, flags, request, remain);
}

int __wrap_SDL_PollEvent(SDL_Event* event) {
    ProbeShared* shared = Shared();
    if (shared != nullptr && gEndNs != 0) {
        int64_t now = Now(CLOCK_MONOTONIC);
        uint64_t index = shared->frames.load(std::memory_order_relaxed);
        ProbeFrame& frame = shared->ring[index % kProbeRing];
        frame.wakeNs = gStartNs != 0 ? gStartNs : gEndNs;
        frame.endNs = gEndNs;
        frame.cpuNs = Now(CLOCK_PROCESS_CPUTIME_ID);
        frame.buttons = gButtonsSeen;
        frame.presented = gPresented;
        frame.shownNs = gPresented ? gShownNs : gEndNs;
        gButtonsSeen = 0;
        gPresented = false;
        gEndNs = 0;
        gStartNs = now;
        shared->frames.store(index + 1, std::memory_order_release);
    }
    return __real_SDL_PollEvent(event);
}
}
