// The frame being drawn, kept as a list of copies and handed to the renderer
// only when it differs from the frame on the screen. Most frames of this game
// repeat the one before (a title waiting for a click, tiles waiting for the
// next tap), and a software GL driver spends far more on texturing than the
// game spends on its step.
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

void Render(const FrameList& frame) {
    SDL_SetRenderDrawColor(gSdl.renderer, frame.clear[0], frame.clear[1], frame.clear[2], 255);
    SDL_RenderClear(gSdl.renderer);
    for (const Copy& copy : frame.copies) {
        SDL_SetTextureColorMod(copy.texture, copy.tint[0], copy.tint[1], copy.tint[2]);
        SDL_RenderCopy(gSdl.renderer, copy.texture, nullptr, &copy.where);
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
    gDrawing = FrameList{};
    gShown = FrameList{};
    gShownValid = false;
    gRedraw = true;
}
