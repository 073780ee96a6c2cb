// Pictures: decoded and uploaded once per file, then reused by handle. A
// file is only found when it is loaded; it is decoded when it is first drawn
// (in the browser, the first picture's in turns of their own before it is
// drawn), or earlier in a frame's spare time (the start shows its first
// picture without waiting for the pictures of later screens).
#include <SDL_image.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_files.h"

namespace {

void Decode(Picture& picture) {
    picture.decoded = true;
    SDL_Surface* surface = IMG_Load(AssetPath(picture.path.c_str()).c_str());
    if (surface == nullptr)
        return;
    picture.texture = UploadTexture(surface);
    RedrawNextFrame();  // a new texture may take the address of a freed one on the screen
    picture.width = surface->w;
    picture.height = surface->h;
    SDL_FreeSurface(surface);
}

}  // namespace

bool DecodeOnePendingPicture() {
    return ReadyFirstPending(
        gSdl.pictures, [](const Picture& picture) { return picture.decoded; }, Decode);
}

bool DecodeOneWantedPicture() {
    return ReadyFirstPending(
        gSdl.pictures, [](const Picture& picture) { return picture.decoded || !picture.wanted; },
        Decode);
}

bool NotedForTheFirstPicture(bool& wanted) {
    // Frames run through unseen (a watch started seconds in) decode at once:
    // a turn given to the page between them would show it their progress.
    if (!gSdl.pacedBySystem || gSdl.pictureShown || gSdl.catchUp)
        return false;
    wanted = true;
    gSdl.frameAwaitsAssets = true;
    return true;
}

bool DecodeOnePendingAsset() {
    return DecodeOnePendingPicture() || OpenOnePendingFont() || DecodeOnePendingSound();
}

void StopPictures() {
    for (Picture& picture : gSdl.pictures)
        DestroyUploadedTexture(picture.texture);
    gSdl.pictures.clear();
    IMG_Quit();
}

namespace sdl {

// The same file loaded again (tiles at every game, title buttons on every
// return) gets the handle it had: memory stays flat however long one plays.
int LoadImageFile(const char* path, int) {
    if (!PlatformUsable() || path == nullptr)
        return -1;
    for (size_t i = 0; i < gSdl.pictures.size(); ++i) {
        if (gSdl.pictures[i].path == path)
            return static_cast<int>(i);
    }
    SDL_RWops* file = SDL_RWFromFile(AssetPath(path).c_str(), "rb");
    if (file == nullptr)
        return -1;
    SDL_RWclose(file);
    Picture picture;
    picture.path = path;
    gSdl.pictures.push_back(picture);
    return static_cast<int>(gSdl.pictures.size() - 1);
}

int DrawImageAt(int x, int y, int image, int) {
    if (!PlatformUsable() || image < 0 || image >= static_cast<int>(gSdl.pictures.size()))
        return -1;
    Picture& picture = gSdl.pictures[static_cast<size_t>(image)];
    if (!picture.decoded) {
        if (NotedForTheFirstPicture(picture.wanted))
            return 0;
        Decode(picture);
    }
    if (picture.texture == nullptr)
        return -1;
    QueueCopy(picture.texture, SDL_Rect{x, y, picture.width, picture.height}, gSdl.tintRed,
              gSdl.tintGreen, gSdl.tintBlue);
    return 0;
}

int SetDrawTint(int red, int green, int blue) {
    if (!PlatformUsable())
        return -1;
    gSdl.tintRed = static_cast<Uint8>(SDL_clamp(red, 0, 255));
    gSdl.tintGreen = static_cast<Uint8>(SDL_clamp(green, 0, 255));
    gSdl.tintBlue = static_cast<Uint8>(SDL_clamp(blue, 0, 255));
    return 0;
}

unsigned int MakeColor(int red, int green, int blue) {
    auto channel = [](int value) { return static_cast<unsigned int>(SDL_clamp(value, 0, 255)); };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

}  // namespace sdl
