// The SDL implementation's operations, for UsePlatform: each is declared
// here and done in the sdl_*.cpp of its kind.
#include "platform/platform_implementation.h"

namespace sdl {
int ChangeWindowMode(int windowed);
int SetClearColor(int red, int green, int blue);
int SetDirectInputUse(int use);
int SetLogFileOutput(int enabled);
int InitPlatform();
int SelectDrawTarget(int target);
int PresentFrame(bool unseen);
int PumpMessages();
int ClearFrame();
unsigned int MakeColor(int red, int green, int blue);
int LoadImageFile(const char* path, int kind);
int DrawImageAt(int x, int y, int image, int transparent);
int SetDrawTint(int red, int green, int blue);
int CreateFontToHandle(const char* face, int size, int thickness, int fontKind, int charSet,
                       int edgeSize, int italic, int handle);
int DrawTextWithFont(int x, int y, const char* text, unsigned int colour, int font,
                     unsigned int edgeColour, int vertical);
int DrawTextDefault(int x, int y, const char* text, unsigned int colour, unsigned int edgeColour);
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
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
