// The SDL implementation's operations, for UsePlatform: each is declared
// here (the plain ones from the seam's own list, so that their signatures
// cannot drift from the table's) and done in the sdl_*.cpp of its kind.
#include "platform/platform_implementation.h"

namespace sdl {
#define SDL_OPERATION(result, entry, seamName, parameters, arguments) result seamName parameters;
PLATFORM_PLAIN_OPERATIONS(SDL_OPERATION)
#undef SDL_OPERATION
int InitPlatform();
int PresentFrame(bool unseen);
int PumpMessages();
int PlaySoundHandle(int sound, int playType, int fromStart, bool unseen);
int EndPlatform(bool fed);
FrameInput HandInput();
bool LeaveAsked();
}  // namespace sdl

const PlatformImplementation kSdlPlatform = {
    "SDL",
    sdl::ChangeWindowMode,
    sdl::SetClearColor,
    sdl::SetDirectInputUse,
    sdl::SetLogFileOutput,
    sdl::SelectDrawTarget,
    sdl::ClearFrame,
    sdl::MakeColor,
    sdl::LoadImageFile,
    sdl::DrawImageAt,
    sdl::SetDrawTint,
    sdl::CreateFontToHandle,
    sdl::DrawTextWithFont,
    sdl::DrawTextDefault,
    sdl::LoadSoundFile,
    // and those the run above adds to:
    sdl::InitPlatform,
    sdl::PresentFrame,
    sdl::PumpMessages,
    sdl::PlaySoundHandle,
    sdl::EndPlatform,
    sdl::HandInput,
    sdl::LeaveAsked,
};
