// The frame being drawn, kept as a list of copies and handed to the renderer
// only when it differs from the frame on the screen. Most frames of this game
// repeat the one before (a title waiting for a click, tiles waiting for the
// next tap), and a software GL driver spends far more on texturing than the
// game spends on its step.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_platform.h"

namespace {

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

}  // namespace

void BeginFrameList(Uint8 red, Uint8 green, Uint8 blue) {
    gSdl.drawing.clear[0] = red;
    gSdl.drawing.clear[1] = green;
    gSdl.drawing.clear[2] = blue;
    gSdl.drawing.copies.clear();  // keeps its capacity: no allocation once warmed up
}

void QueueCopy(SDL_Texture* texture, const SDL_Rect& where, Uint8 red, Uint8 green, Uint8 blue) {
    gSdl.drawing.copies.push_back(Copy{texture, where, {red, green, blue}});
}

void RedrawNextFrame() {
    gSdl.redraw = true;
}

namespace {

int Scaled(int origin, int at, double scale) {
    return origin + static_cast<int>(std::lround(at * scale));
}

// The field where field_placement.h puts it, the clear colour around it. At
// a whole multiple each picture is drawn nearest-neighbour, every field pixel
// a square block; in between from its sharp copy (sdl_sharp.cpp). Both edges
// of a picture are rounded, so neighbouring pictures never leave a seam.
void Render(const FrameList& frame) {
    UpdateFieldPlacement();
    const FieldPlacement& place = gSdl.placement;
    double scaleX = static_cast<double>(place.width) / kFieldWidth;
    double scaleY = static_cast<double>(place.height) / kFieldHeight;
    SDL_SetRenderDrawColor(gSdl.renderer, frame.clear[0], frame.clear[1], frame.clear[2], 255);
    SDL_RenderClear(gSdl.renderer);
    // Pictures reaching past the field's edge are cut there, not drawn on the
    // bars; a field that fills the window needs no cut (and the renderer no
    // change of state twice a frame).
    bool bars = !gSdl.fieldFillsOutput;
    SDL_Rect field{place.x, place.y, place.width, place.height};
    if (bars)
        SDL_RenderSetClipRect(gSdl.renderer, &field);
    for (const Copy& copy : frame.copies) {
        int left = Scaled(place.x, copy.where.x, scaleX);
        int top = Scaled(place.y, copy.where.y, scaleY);
        SDL_Rect where{left, top, Scaled(place.x, copy.where.x + copy.where.w, scaleX) - left,
                       Scaled(place.y, copy.where.y + copy.where.h, scaleY) - top};
        SDL_Texture* texture = copy.texture;
        if (place.stretched) {
            if (SDL_Texture* sharp = SharpTexture(copy.texture, place.wholeScale))
                texture = sharp;
        }
        SDL_SetTextureColorMod(texture, copy.tint[0], copy.tint[1], copy.tint[2]);
        SDL_RenderCopy(gSdl.renderer, texture, nullptr, &where);
    }
    if (bars)
        SDL_RenderSetClipRect(gSdl.renderer, nullptr);
    SDL_RenderPresent(gSdl.renderer);
}

}  // namespace

bool SubmitFrame() {
    if (!gSdl.redraw && SameFrame(gSdl.drawing, gSdl.shown))
        return false;
    Render(gSdl.drawing);
    std::swap(gSdl.drawing, gSdl.shown);
    gSdl.shownValid = true;
    gSdl.redraw = false;
    return true;
}

bool FrameHasPictures() {
    return !gSdl.drawing.copies.empty();
}

// Before anything was shown, the frame being drawn (the clear colour at start-up).
void PresentShownFrameAgain() {
    Render(gSdl.shownValid ? gSdl.shown : gSdl.drawing);
}

void ForgetFrameLists() {
    gSdl.drawing = FrameList{};
    gSdl.shown = FrameList{};
    gSdl.shownValid = false;
    gSdl.redraw = true;
}
