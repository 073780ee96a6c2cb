// Pictures and texts drawn between whole multiples ("sharp bilinear"): each
// texture keeps its pixels, and when the field is stretched it is drawn from
// a copy enlarged to the largest whole multiple that fits, nearest-neighbour,
// then filtered smoothly the rest of the way. Done per picture rather than
// on a whole-field render target, which software GL drivers make costly.
#include <unordered_map>

#include "platform/sdl/sdl_platform.h"

namespace {

Uint32* Row(SDL_Surface* surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
}

// Smooth filtering blends a pixel with its transparent neighbours' colours
// too: give those the colour of an opaque neighbour, so edges do not pale.
void ColourTransparentPixels(SDL_Surface* surface) {
    const int kAround[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            Uint32& pixel = Row(surface, y)[x];
            if ((pixel >> 24) != 0)
                continue;
            for (const auto& step : kAround) {
                int nx = x + step[0], ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= surface->w || ny >= surface->h)
                    continue;
                Uint32 neighbour = Row(surface, ny)[nx];
                if ((neighbour >> 24) != 0) {
                    pixel = neighbour & 0x00ffffffu;
                    break;
                }
            }
        }
    }
}

SDL_Texture* MakeSharp(SDL_Surface* source, SDL_Texture* original, int scale) {
    SDL_Surface* large = SDL_CreateRGBSurfaceWithFormat(0, source->w * scale, source->h * scale, 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (large == nullptr)
        return nullptr;
    for (int y = 0; y < large->h; ++y) {
        const Uint32* from = Row(source, y / scale);
        Uint32* to = Row(large, y);
        for (int x = 0; x < large->w; ++x)
            to[x] = from[x / scale];
    }
    SDL_Texture* sharp = SDL_CreateTextureFromSurface(gSdl.renderer, large);
    SDL_FreeSurface(large);
    if (sharp == nullptr)
        return nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(original, &blend);
    SDL_SetTextureBlendMode(sharp, blend);
    SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
    return sharp;
}

}  // namespace

SDL_Texture* UploadTexture(SDL_Surface* surface) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(gSdl.renderer, surface);
    if (texture == nullptr)
        return nullptr;
    // A colour key becomes transparency in the conversion, as in the upload.
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (pixels != nullptr) {
        ColourTransparentPixels(pixels);
        gSdl.sharpSources[texture] = SharpSource{pixels, nullptr, 0};
    }
    return texture;
}

void DestroyUploadedTexture(SDL_Texture* texture) {
    auto found = gSdl.sharpSources.find(texture);
    if (found != gSdl.sharpSources.end()) {
        SDL_FreeSurface(found->second.pixels);
        if (found->second.sharp != nullptr)
            SDL_DestroyTexture(found->second.sharp);
        gSdl.sharpSources.erase(found);
    }
    SDL_DestroyTexture(texture);
}

SDL_Texture* SharpTexture(SDL_Texture* texture, int scale) {
    auto found = gSdl.sharpSources.find(texture);
    if (found == gSdl.sharpSources.end())
        return nullptr;
    SharpSource& source = found->second;
    if (source.scale != scale) {
        if (source.sharp != nullptr)
            SDL_DestroyTexture(source.sharp);
        source.sharp = MakeSharp(source.pixels, texture, scale);
        source.scale = scale;  // not tried again at this scale if it failed
    }
    return source.sharp;
}
