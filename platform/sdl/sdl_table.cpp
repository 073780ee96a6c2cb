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
    sdl::GetMousePosition,
    sdl::GetMouseButtons,
    sdl::RandomUpTo,
    sdl::GetLocalDate,
    sdl::EndPlatform,
    sdl::FeedInput,
    sdl::RecordedInput,
    sdl::GiveSeed,
};
