// The SDL implementation's operations, for UsePlatform.
#include "platform/platform_implementation.h"
#include "platform/sdl/sdl_platform.h"

const PlatformImplementation kSdlPlatform = {
    "SDL",
    sdl::ChangeWindowMode,
    sdl::SetClearColor,
    sdl::SetDirectInputUse,
    sdl::SetLogFileOutput,
    sdl::InitPlatform,
    sdl::SelectDrawTarget,
    sdl::PresentFrame,
    sdl::PumpMessages,
    sdl::ClearFrame,
    sdl::MakeColor,
    sdl::LoadImageFile,
    sdl::DrawImageAt,
    sdl::SetDrawTint,
    sdl::CreateFontToHandle,
    sdl::DrawTextWithFont,
    sdl::DrawTextDefault,
    sdl::LoadSoundFile,
    sdl::PlaySoundHandle,
    sdl::EndPlatform,
    sdl::HandInput,
    sdl::LeaveAsked,
};
