// The platform seam: every window, drawing, sound, input, random and clock
// operation the game uses. The game's code includes nothing else of the
// platform. Results are 0 on success and -1 on failure unless said otherwise;
// handles are opaque integers and -1 is the invalid handle, with which drawing
// and playing do nothing. Strings are UTF-8.
#pragma once

int ChangeWindowMode(int windowed);
int SetClearColor(int red, int green, int blue);
int SetDirectInputUse(int use);
int SetLogFileOutput(int enabled);
int InitPlatform();
int SelectDrawTarget(int target);
int PresentFrame();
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
int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
int PlaySoundHandle(int sound, int playType, int fromStart);
int GetMousePosition(int* x, int* y);
int GetMouseButtons();
int RandomUpTo(int n);
struct LocalDate {
    int year, month, day, hour, minute, second;
};
int GetLocalDate(LocalDate* date);
int EndPlatform();

// Replays. KeepReplay: called when a game's score has been saved; keeps the
// run so far as a replay file and puts its name into `name` (0), or "" and
// -1 when none was kept (it says why on stderr; never a reason to stop).
// StartReplay and FinishReplay: around a run that plays a replay back
// instead of the player's hand, watched in the window or verified without
// one; `which` is a file or best-normal, best-hard, best-kusomuzu, last.
// StartReplay says why it cannot on stderr (-1); FinishReplay gives the
// program's exit code.
int KeepReplay(int mode, const char* modeName, int score, char* name, int nameSize);
int StartReplay(const char* which, int verify);
int FinishReplay(int gameExitCode);
