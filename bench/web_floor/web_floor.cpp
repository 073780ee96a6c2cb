// The floor the browser build's start is measured against: a page with
// nothing but SDL2 (the same cross-built library as the game's), which shows
// one 640 x 480 picture through SDL2's own choice of renderer (accelerated,
// vsynced: WebGL) and keeps presenting it once a frame. Its first present is
// marked on the page's timeline, as the game marks its first picture. (The
// game draws through SDL2's software renderer into a 2D canvas, which shows
// its first picture sooner.)
#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <cstdio>

namespace {

SDL_Renderer* renderer = nullptr;
SDL_Texture* picture = nullptr;
bool marked = false;

void PresentOnce() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (!marked) {
        EM_ASM(performance.mark('floor-first-picture'));
        marked = true;
    }
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "web_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, SDL_WINDOW_RESIZABLE);
    renderer =
        window == nullptr
            ? nullptr
            : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        std::fprintf(stderr, "web_floor: %s\n", SDL_GetError());
        return 1;
    }
    // A picture of bands of colour, made here: no file to fetch or decode.
    static uint32_t pixels[640 * 480];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            pixels[y * 640 + x] = 0xff000000u | static_cast<uint32_t>((x / 40) * 16) << 16 |
                                  static_cast<uint32_t>((y / 30) * 16) << 8 | 0x80u;
    picture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 640, 480);
    if (picture == nullptr || SDL_UpdateTexture(picture, nullptr, pixels, 640 * 4) != 0) {
        std::fprintf(stderr, "web_floor: %s\n", SDL_GetError());
        return 1;
    }
    emscripten_set_main_loop(PresentOnce, 0, 1);
    return 0;
}
