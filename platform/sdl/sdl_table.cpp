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
    nullptr,  // the mouse, random numbers and date: the run's input
    nullptr,
    nullptr,
    nullptr,
    sdl::EndPlatform,
    nullptr,  // feeding, the record and the seed: the run's input
    nullptr,
    nullptr,
    sdl::HandInput,
    sdl::LeaveAsked,
    nullptr,
};
