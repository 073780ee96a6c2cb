// The frame being drawn, kept as a list of copies and handed to the renderer
// only when it differs from the frame on the screen. Most frames of this game
// repeat the one before (a title waiting for a click, tiles waiting for the
// next tap), and a software GL driver spends far more on texturing than the
// game spends on its step.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl_internal.h"

namespace {

struct Copy {
    SDL_Texture* texture;
    SDL_Rect where;
    Uint8 tint[3];
};

struct FrameList {
    Uint8 clear[3] = {0, 0, 0};
    std::vector<Copy> copies;
};

bool SameCopy(const Copy& a, const Copy& b) {
    return a.texture == b.texture && a.where.x == b.where.x && a.where.y == b.where.y &&
           a.where.w == b.where.w && a.where.h == b.where.h &&
           std::memcmp(a.tint, b.tint, sizeof a.tint) == 0;
}

bool SameFrame(const FrameList& a, const FrameList& b) {
    if (std::memcmp(a.clear, b.clear, sizeof a.clear) != 0 || a.copies.size() != b.copies.size())
        return false;
    for (size_t i = 0; i < a.copies.size(); ++i) {
        if (!SameCopy(a.copies[i], b.copies[i]))
            return false;
    }
    return true;
}

FrameList gDrawing;
FrameList gShown;
bool gRedraw = true;
bool gShownValid = false;

}  // namespace

void BeginFrameList(Uint8 red, Uint8 green, Uint8 blue) {
    gDrawing.clear[0] = red;
    gDrawing.clear[1] = green;
    gDrawing.clear[2] = blue;
    gDrawing.copies.clear();  // keeps its capacity: no allocation once warmed up
}

void QueueCopy(SDL_Texture* texture, const SDL_Rect& where, Uint8 red, Uint8 green, Uint8 blue) {
    gDrawing.copies.push_back(Copy{texture, where, {red, green, blue}});
}

void RedrawNextFrame() {
    gRedraw = true;
}

namespace {

int Scaled(int origin, int at, double scale) {
    return origin + static_cast<int>(std::lround(at * scale));
}

// Nearest-neighbour; at a whole multiple every field pixel is a square block.
// Both edges are rounded, so neighbouring pictures never leave a seam.
void DrawCopies(const FrameList& frame, int originX, int originY, double scaleX, double scaleY) {
    for (const Copy& copy : frame.copies) {
        int left = Scaled(originX, copy.where.x, scaleX);
        int top = Scaled(originY, copy.where.y, scaleY);
        SDL_Rect where{left, top, Scaled(originX, copy.where.x + copy.where.w, scaleX) - left,
                       Scaled(originY, copy.where.y + copy.where.h, scaleY) - top};
        SDL_SetTextureColorMod(copy.texture, copy.tint[0], copy.tint[1], copy.tint[2]);
        SDL_RenderCopy(gSdl.renderer, copy.texture, nullptr, &where);
    }
}

SDL_Texture* gField = nullptr;  // the field at a whole multiple, to be stretched
int gFieldScale = 0;

// The field drawn at its whole multiple, kept between frames; null if the
// renderer has no render targets.
SDL_Texture* FieldTexture(int scale) {
    if (gField != nullptr && gFieldScale == scale)
        return gField;
    if (gField != nullptr)
        SDL_DestroyTexture(gField);
    gField = SDL_CreateTexture(gSdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               kFieldWidth * scale, kFieldHeight * scale);
    gFieldScale = gField != nullptr ? scale : 0;
    if (gField != nullptr)
        SDL_SetTextureScaleMode(gField, SDL_ScaleModeLinear);
    return gField;
}

void Clear(const FrameList& frame) {
    SDL_SetRenderDrawColor(gSdl.renderer, frame.clear[0], frame.clear[1], frame.clear[2], 255);
    SDL_RenderClear(gSdl.renderer);
}

// The field where field_placement.h puts it, the clear colour around it.
void Render(const FrameList& frame) {
    UpdateFieldPlacement();
    const FieldPlacement& place = gSdl.placement;
    SDL_Rect field{place.x, place.y, place.width, place.height};
    SDL_Texture* texture = place.stretched ? FieldTexture(place.wholeScale) : nullptr;
    if (texture != nullptr && SDL_SetRenderTarget(gSdl.renderer, texture) == 0) {
        Clear(frame);
        DrawCopies(frame, 0, 0, place.wholeScale, place.wholeScale);
        SDL_SetRenderTarget(gSdl.renderer, nullptr);
        Clear(frame);
        SDL_RenderCopy(gSdl.renderer, texture, nullptr, &field);
    } else {
        // Pictures reaching past the field's edge are cut there, not drawn on
        // the bars. Without render targets an in-between size is drawn directly.
        Clear(frame);
        SDL_RenderSetClipRect(gSdl.renderer, &field);
        DrawCopies(frame, place.x, place.y, static_cast<double>(place.width) / kFieldWidth,
                   static_cast<double>(place.height) / kFieldHeight);
        SDL_RenderSetClipRect(gSdl.renderer, nullptr);
    }
    SDL_RenderPresent(gSdl.renderer);
}

}  // namespace

bool SubmitFrame() {
    if (!gRedraw && SameFrame(gDrawing, gShown))
        return false;
    Render(gDrawing);
    std::swap(gDrawing, gShown);
    gShownValid = true;
    gRedraw = false;
    return true;
}

// Before anything was shown, the frame being drawn (the clear colour at start-up).
void PresentShownFrameAgain() {
    Render(gShownValid ? gShown : gDrawing);
}

void ForgetFrameLists() {
    if (gField != nullptr)
        SDL_DestroyTexture(gField);
    gField = nullptr;
    gFieldScale = 0;
    gDrawing = FrameList{};
    gShown = FrameList{};
    gShownValid = false;
    gRedraw = true;
}
