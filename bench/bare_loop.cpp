// The floor the game is measured against: the same window and renderer as the
// game, cleared to white and presented once per refresh, paced the same way
// (the driver's vsync where it waits, otherwise a sleep to absolute
// deadlines). It reads the mouse once a frame, as any game must.
// bare_loop [WIDTH HEIGHT [fullscreen]]: a window of another size, or the
// whole screen, for the floor at the sizes a player may choose.
// Its own main, as the game's: no SDL2main on Windows.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/system_clock.h"

int main(int argc, char** argv) {
    int width = argc >= 3 ? std::atoi(argv[1]) : 640;
    int height = argc >= 3 ? std::atoi(argv[2]) : 480;
    Uint32 flags =
        argc >= 4 && std::strcmp(argv[3], "fullscreen") == 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: bare_loop [WIDTH HEIGHT [fullscreen]]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         flags | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window == nullptr
            ? nullptr
            : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    bool hasVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode{};
    int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0;
    int64_t period = 1000000000LL / (refresh > 0 ? refresh : 60);
    int64_t next = MonotonicNs() + period;
    int64_t averagePresent = 0;
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
        }
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderClear(renderer);
        int64_t before = MonotonicNs();
        SDL_RenderPresent(renderer);
        averagePresent += (MonotonicNs() - before - averagePresent) / 8;
        if (hasVsync && averagePresent > period / 4)
            continue;
        SleepUntilNs(next);
        next += period;
        if (MonotonicNs() > next)
            next = MonotonicNs() + period;
    }
    SDL_Quit();
    return 0;
}
