// Fonts and text: a Japanese Gothic face found by the system layer, rendered
// without anti-aliasing; each distinct text is rasterised once and cached.
// Like pictures, a font is opened when first drawn with, or earlier in a
// frame's spare time.
#include <SDL_ttf.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_files.h"
#include "platform/system/system_fonts.h"

namespace {

constexpr size_t kTextCacheLimit = 512;  // a screen shows a few dozen texts at most

// `size` is the cell height in pixels; the point size that gives it depends
// on the face's ascent and descent.
TTF_Font* OpenFont(int size, int thickness) {
    if (gSdl.facePath.empty() || size <= 0)
        return nullptr;
    TTF_Font* font = TTF_OpenFont(gSdl.facePath.c_str(), size);
    if (font == nullptr)
        return nullptr;
    int height = TTF_FontHeight(font);
    if (height > 0 && height != size) {
        int points = (size * size + height / 2) / height;
        TTF_Font* fitted = TTF_OpenFont(gSdl.facePath.c_str(), points > 0 ? points : 1);
        if (fitted != nullptr) {
            TTF_CloseFont(font);
            font = fitted;
        }
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    // The face has one weight: weights from 600 up are emboldened.
    if (thickness * 100 >= 600)
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    return font;
}

TTF_Font* Opened(Font& font) {
    if (!font.opened) {
        font.opened = true;
        font.font = OpenFont(font.size, font.thickness);
    }
    return font.font;
}

void Close(Font& font) {
    if (font.font != nullptr)
        TTF_CloseFont(font.font);
    font = Font{font.size, font.thickness, false, nullptr};
}

const CachedText* RenderText(TTF_Font* font, const char* text, unsigned int colour) {
    std::string key = std::to_string(reinterpret_cast<uintptr_t>(font)) + ':' +
                      std::to_string(colour) + ':' + text;
    auto found = gSdl.textCache.find(key);
    if (found != gSdl.textCache.end())
        return &found->second;
    SDL_Color sdlColour{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                        static_cast<Uint8>(colour), 255};
    SDL_Surface* surface = TTF_RenderUTF8_Solid(font, text, sdlColour);
    if (surface == nullptr)
        return nullptr;
    SDL_Texture* texture = UploadTexture(surface);
    CachedText cached{texture, surface->w, surface->h};
    SDL_FreeSurface(surface);
    if (texture == nullptr)
        return nullptr;
    return &gSdl.textCache.emplace(key, cached).first->second;
}

void DrawCached(TTF_Font* font, int x, int y, const char* text, unsigned int colour) {
    const CachedText* cached = RenderText(font, text, colour);
    if (cached == nullptr)
        return;
    QueueCopy(cached->texture, SDL_Rect{x, y, cached->width, cached->height}, 255, 255, 255);
}

int DrawText(TTF_Font* font, int x, int y, const char* text, unsigned int colour,
             unsigned int edgeColour) {
    if (!PlatformUsable() || font == nullptr || text == nullptr || text[0] == '\0')
        return -1;
    if (edgeColour != 0) {
        const int kAround[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& offset : kAround) {
            DrawCached(font, x + offset[0], y + offset[1], text, edgeColour);
        }
    }
    DrawCached(font, x, y, text, colour);
    return 0;
}

}  // namespace

// Between frames only: the frame being built may still use any cached text.
void TrimTextCache() {
    if (gSdl.textCache.size() < kTextCacheLimit)
        return;
    for (auto& entry : gSdl.textCache)
        DestroyUploadedTexture(entry.second.texture);
    gSdl.textCache.clear();
    RedrawNextFrame();  // a new texture may take the address of one on the screen
}

bool OpenOnePendingFont() {
    return ReadyFirstPending(
        gSdl.fonts, [](const Font& font) { return font.opened; }, Opened);
}

bool OpenOneWantedFont() {
    return ReadyFirstPending(
        gSdl.fonts, [](const Font& font) { return font.opened || !font.wanted; }, Opened);
}

bool StartText() {
    if (TTF_Init() != 0)
        return false;
    gSdl.facePath = FindJapaneseFont();
    return true;
}

void StopText() {
    for (auto& entry : gSdl.textCache)
        DestroyUploadedTexture(entry.second.texture);
    gSdl.textCache.clear();
    for (Font& font : gSdl.fonts)
        Close(font);
    gSdl.fonts.clear();
    Close(gSdl.defaultFont);
    TTF_Quit();
    ReleaseFontLookup();
}

namespace sdl {

int CreateFontToHandle(const char*, int size, int thickness, int, int, int, int, int) {
    if (!PlatformUsable() || gSdl.facePath.empty() || size <= 0)
        return -1;
    gSdl.fonts.push_back(Font{size, thickness, false, nullptr});
    return static_cast<int>(gSdl.fonts.size() - 1);
}

int DrawTextWithFont(int x, int y, const char* text, unsigned int colour, int font,
                     unsigned int edgeColour, int) {
    if (font < 0 || font >= static_cast<int>(gSdl.fonts.size()))
        return -1;
    Font& chosen = gSdl.fonts[static_cast<size_t>(font)];
    if (!chosen.opened && NotedForTheFirstPicture(chosen.wanted))
        return 0;
    return DrawText(Opened(chosen), x, y, text, colour, edgeColour);
}

int DrawTextDefault(int x, int y, const char* text, unsigned int colour, unsigned int edgeColour) {
    if (!gSdl.defaultFont.opened && NotedForTheFirstPicture(gSdl.defaultFont.wanted))
        return 0;
    return DrawText(Opened(gSdl.defaultFont), x, y, text, colour, edgeColour);
}

}  // namespace sdl
