/*
 * Runs the game with no real window, sound or mouse: the platform calls add to one recording or to
 * a back buffer, while the script supplies the mouse, date, seed and failures. Draws gather in the
 * back buffer; presenting copies it into the recording and advances the frame count, the clock
 * that dates sounds and picks the mouse state. All this state is global, so ResetScriptedPlatform
 * must come before each run, and the recording stays readable after EndPlatform. The clicking hand
 * closes the loop by reading the last presented frame and answering with a click.
 */
#include "tests/support/scripted_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "platform/platform_implementation.h"
#include "platform/run_options.h"

namespace {

Script gScript;
Recording gRec;
bool gRunning = false;
bool gClosed = false;
bool gRecordingFiles = false;
int gTint[3] = {255, 255, 255};
PresentedFrame gBackBuffer;

// The number of frames presented is also the index of the one being drawn: after frames 0, 1 and 2
// it is 3. gRec.frames.size() would not do, as keepOnlyLastFrame empties that list.
int CurrentFrame() {
    return gRec.framesPresented;
}

// The null test must come first, since count() would build a std::string from the null pointer.
bool Missing(const char* path) {
    return path == nullptr || gScript.missingFiles.count(path) > 0;
}

int DrawText(int x, int y, const char* text, unsigned int colour, int font) {
    if (!gRunning || text == nullptr)
        return -1;
    // Font -2 passes without a handle, as the default font; -1 or a handle never given out fails
    // and records nothing.
    if (font != -2 && (font < 0 || font >= static_cast<int>(gRec.fonts.size())))
        return -1;
    DrawCall call{DrawCall::Text, x, y, -1, text, font, colour, {gTint[0], gTint[1], gTint[2]}};
    gBackBuffer.draws.push_back(call);
    return 0;
}

// The script's date, forced numbers and the note of each draw: the run's
// own hooks, so that the run above keeps the seed, the numbers and the
// record as it does for a player.
bool ScriptedDate(int fields[6]) {
    const LocalDate& d = gScript.date;
    const int date[6] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    std::copy(date, date + 6, fields);
    return true;
}

// An empty queue returns false and leaves `value` alone. A forced number is used once and is not
// checked against the first argument.
bool ForcedDraw(int, int* value) {
    if (gScript.forcedRandoms.empty())
        return false;
    *value = gScript.forcedRandoms.front();
    gScript.forcedRandoms.pop_front();
    return true;
}

void NoteDraw(int n, int value) {
    if (!gScript.keepOnlyLastFrame)
        gRec.randoms.push_back(RandomDraw{n, value});
}

}  // namespace

void ResetScriptedPlatform(const Script& script) {
    UsePlatform(kScriptedPlatform);
    EndPlatform();  // a run a failed test left open ends here
    gScript = script;
    // Replaced only after EndPlatform, so that nothing the previous run's ending records appears
    // in the new run.
    gRec = Recording{};
    gRunning = false;
    gClosed = false;
    gTint[0] = gTint[1] = gTint[2] = 255;
    gBackBuffer = PresentedFrame{};
    gRecordingFiles = true;
    FeedInput(nullptr, 0);
    GiveSeed(script.seed);
    RunHooks hooks;
    hooks.localDate = ScriptedDate;
    hooks.forcedDraw = ForcedDraw;
    hooks.drawNoted = NoteDraw;
    SetRunHooks(hooks);
}

// This is the live recording, not a copy: it grows as the game runs, and a reference to one of its
// frames must not be held across a later present or reset.
const Recording& Recorded() {
    return gRec;
}

// An unknown handle gives an empty path, so callers can search the result without checking the
// handle first.
std::string ImagePath(int handle) {
    if (handle < 0 || handle >= static_cast<int>(gRec.imagePaths.size()))
        return "";
    return gRec.imagePaths[static_cast<size_t>(handle)];
}

std::string SoundPath(int handle) {
    if (handle < 0 || handle >= static_cast<int>(gRec.soundPaths.size()))
        return "";
    return gRec.soundPaths[static_cast<size_t>(handle)];
}

std::vector<std::string> SoundsStartedOn(int frame) {
    std::vector<std::string> paths;
    for (const SoundStart& start : gRec.sounds) {
        if (start.frame == frame)
            paths.push_back(SoundPath(start.sound));
    }
    return paths;
}

// Compares paths rather than handles, because loading one sound file twice gives two handles.
int CountSoundStarts(const std::string& path) {
    int count = 0;
    for (const SoundStart& start : gRec.sounds)
        count += SoundPath(start.sound) == path;
    return count;
}

// Throws std::out_of_range for a frame not held; under keepOnlyLastFrame only index 0 can exist.
bool FrameIsBlank(int frame) {
    return gRec.frames.at(static_cast<size_t>(frame)).draws.empty();
}

// Score files are opened through the C library; the tests' link wraps fopen
// so that the recording sees which files the game opened.
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
    // The game opens its files by relative names; the test tools' own files
    // are absolute (on Windows, with a drive letter).
    bool absolute = path != nullptr &&
                    (path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':'));
    // Noted before the open is tried, so a file that fails to open is listed too, and one opened
    // twice is listed twice.
    if (gRecordingFiles && path != nullptr && !absolute)
        gRec.filesOpened.push_back(path);
    return __real_fopen(path, mode);
}

namespace scripted {

int ChangeWindowMode(int windowed) {
    gRec.calls.push_back("ChangeWindowMode(" + std::to_string(windowed) + ")");
    return 0;
}

int SetClearColor(int red, int green, int blue) {
    gRec.calls.push_back("SetClearColor(" + std::to_string(red) + "," + std::to_string(green) +
                         "," + std::to_string(blue) + ")");
    return 0;
}

int SetDirectInputUse(int use) {
    gRec.calls.push_back("SetDirectInputUse(" + std::to_string(use) + ")");
    return 0;
}

int SetLogFileOutput(int enabled) {
    gRec.calls.push_back("SetLogFileOutput(" + std::to_string(enabled) + ")");
    return 0;
}

int InitPlatform() {
    gRec.calls.push_back("InitPlatform");
    // A failed start leaves gRunning false, and from then on draws, loads and presents return -1.
    if (gScript.initFails)
        return -1;
    gRunning = true;
    return 0;
}

int SelectDrawTarget(int target) {
    gRec.calls.push_back("SelectDrawTarget(" + std::to_string(target) + ")");
    return gRunning ? 0 : -1;
}

int PresentFrame(bool) {
    if (!gRunning || gClosed)
        return -1;
    if (gScript.keepOnlyLastFrame)
        gRec.frames.clear();
    // The back buffer is copied, not emptied: without a ClearFrame the next frame repeats these
    // draws and adds to them.
    gRec.frames.push_back(gBackBuffer);
    gRec.framesPresented += 1;
    // With a limit of 100, the 101st present still succeeds but closes the window, and the next
    // one returns -1.
    if (CurrentFrame() > gScript.frameLimit) {
        gRec.ranOutOfFrames = true;
        gClosed = true;
    }
    return 0;
}

int PumpMessages() {
    if (!gRunning || gClosed)
        return -1;
    // closeAfterFrame is an index: for 5, the window closes at the first pump after frame 5 is
    // presented, when the count is 6. A negative value turns this off.
    if (gScript.closeAfterFrame >= 0 && CurrentFrame() > gScript.closeAfterFrame)
        gClosed = true;
    return gClosed ? -1 : 0;
}

int ClearFrame() {
    if (!gRunning)
        return -1;
    gBackBuffer.draws.clear();
    return 0;
}

unsigned int MakeColor(int red, int green, int blue) {
    // Packs 0xRRGGBB, so 255, 128, 0 gives 0xFF8000. Components must be 0 to 255; a green of 256
    // would spill into red.
    return static_cast<unsigned int>(red) << 16 | static_cast<unsigned int>(green) << 8 |
           static_cast<unsigned int>(blue);
}

int LoadImageFile(const char* path, int) {
    // Noted before the checks below, so failed and repeated loads are listed as well.
    if (path != nullptr && !gScript.keepOnlyLastFrame)
        gRec.imageLoads.push_back(path);
    if (!gRunning || Missing(path))
        return -1;
    // A path already loaded gets its old handle back, unlike sounds, which get a new one at each
    // load.
    for (size_t i = 0; i < gRec.imagePaths.size(); ++i) {
        if (gRec.imagePaths[i] == path)
            return static_cast<int>(i);
    }
    gRec.imagePaths.push_back(path);
    return static_cast<int>(gRec.imagePaths.size() - 1);
}

int DrawImageAt(int x, int y, int image, int) {
    if (!gRunning || image < 0 || image >= static_cast<int>(gRec.imagePaths.size()))
        return -1;
    // The tint is copied into the call, so a later SetDrawTint does not alter draws already made.
    DrawCall call{DrawCall::Image, x, y, image, "", -1, 0, {gTint[0], gTint[1], gTint[2]}};
    gBackBuffer.draws.push_back(call);
    return 0;
}

int SetDrawTint(int red, int green, int blue) {
    if (!gRunning)
        return -1;
    gTint[0] = red;
    gTint[1] = green;
    gTint[2] = blue;
    return 0;
}

int CreateFontToHandle(const char*, int size, int thickness, int, int, int, int, int) {
    if (!gRunning)
        return -1;
    gRec.fonts.push_back(FontMade{size, thickness});
    return static_cast<int>(gRec.fonts.size() - 1);
}

int DrawTextWithFont(int x, int y, const char* text, unsigned int colour, int font, unsigned int,
                     int) {
    // Any negative handle becomes -1, which DrawText refuses; otherwise a -2 passed here would be
    // taken for the default font.
    return DrawText(x, y, text, colour, font < 0 ? -1 : font);
}

int DrawTextDefault(int x, int y, const char* text, unsigned int colour, unsigned int) {
    return DrawText(x, y, text, colour, -2);
}

int LoadSoundFile(const char* path, int, int) {
    if (!gRunning || Missing(path))
        return -1;
    gRec.soundPaths.push_back(path);
    return static_cast<int>(gRec.soundPaths.size() - 1);
}

int PlaySoundHandle(int sound, int, int, bool) {
    if (!gRunning || sound < 0 || sound >= static_cast<int>(gRec.soundPaths.size()))
        return -1;
    gRec.soundStarts += 1;
    if (!gScript.keepOnlyLastFrame)
        gRec.sounds.push_back(SoundStart{CurrentFrame(), sound});
    return 0;
}

// Once a frame, as the SDL platform gives it: what the frame about to be
// drawn reads.
FrameInput HandInput() {
    MouseState mouse = gScript.mouse(CurrentFrame());
    return FrameInput{mouse.buttons, mouse.x, mouse.y, mouse.touch};
}

bool LeaveAsked() {
    return false;
}

// Leaves gRec and gClosed as they are: tests read the recording afterwards, and a closed window
// stays closed until a reset.
int EndPlatform(bool) {
    gRec.endPlatformCalls += 1;
    gRunning = false;
    return 0;
}

}  // namespace scripted

// Filled by position, so the order must follow the struct's fields. Several entries share a
// signature, and swapping those would still compile.
const PlatformImplementation kScriptedPlatform = {
    "scripted",
    scripted::ChangeWindowMode,
    scripted::SetClearColor,
    scripted::SetDirectInputUse,
    scripted::SetLogFileOutput,
    scripted::SelectDrawTarget,
    scripted::ClearFrame,
    scripted::MakeColor,
    scripted::LoadImageFile,
    scripted::DrawImageAt,
    scripted::SetDrawTint,
    scripted::CreateFontToHandle,
    scripted::DrawTextWithFont,
    scripted::DrawTextDefault,
    scripted::LoadSoundFile,
    // and those the run above adds to:
    scripted::InitPlatform,
    scripted::PresentFrame,
    scripted::PumpMessages,
    scripted::PlaySoundHandle,
    scripted::EndPlatform,
    scripted::HandInput,
    scripted::LeaveAsked,
};

bool DrawsPicture(const PresentedFrame& frame, const char* name) {
    for (const DrawCall& call : frame.draws) {
        if (call.kind == DrawCall::Image && ImagePath(call.image).find(name) != std::string::npos)
            return true;
    }
    return false;
}

// With no tile on the field it returns false, leaves `at` untouched and sets `digit` to 10, a
// value above every tile number.
bool NextTileToClick(const PresentedFrame& frame, MouseState& at, int* digit) {
    int best = 10;
    for (const DrawCall& call : frame.draws) {
        if (call.kind != DrawCall::Image || call.x < 0 || call.y < 0)
            continue;
        // Tiles are "b1.jpg" to "b5.jpg" (64 pixels) and "s1.jpg" to "s5.jpg" (32).
        std::string path = ImagePath(call.image);
        // For "pic/b3.jpg" the slash is at 3 and the length is 10, which leaves 'b', '3' and
        // ".jpg" after it.
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || path.size() != slash + 7 ||
            path.substr(slash + 3) != ".jpg")
            continue;
        char size = path[slash + 1], digit = path[slash + 2];
        if ((size != 'b' && size != 's') || digit < '1' || digit > '5' || digit - '0' >= best)
            continue;
        best = digit - '0';
        // Draws are placed by their top left corner, so a 'b' tile at (100, 200) is clicked at
        // (132, 232).
        int half = size == 'b' ? 32 : 16;
        at.x = call.x + half;
        at.y = call.y + half;
    }
    if (digit != nullptr)
        *digit = best;
    return best < 10;
}

std::function<MouseState(int frame)> TileClickingHand(int buttonX, int buttonY, uint32_t seed,
                                                      std::function<bool()> playing,
                                                      int reactionFrames) {
    struct Hand {
        std::mt19937 random;
        bool chosen = false;
        int decidedFrame = -1;
        MouseState decided;
        int setSeenFrame = -1;  // when the hand first saw tile 1 of the set on the field
    };
    // Shared, because copying a std::function copies its captures: the copy kept in the script
    // must go on with the same state.
    auto hand = std::make_shared<Hand>();
    hand->random.seed(seed);
    return [=](int frame) {
        Hand& h = *hand;
        if (frame == h.decidedFrame)
            return h.decided;  // asked twice a frame: decided once
        h.decidedFrame = frame;
        // The default answer is a released button at the last position, so each press lasts one
        // frame.
        h.decided = MouseState{0, h.decided.x, h.decided.y};
        if (frame % 3 != 0 || Recorded().frames.empty())
            return h.decided;
        const PresentedFrame& last = Recorded().frames.back();
        if (!h.chosen && DrawsPicture(last, "ノーマルモード")) {
            h.chosen = true;
            h.decided = MouseState{1, buttonX, buttonY};
        } else if (h.chosen && playing()) {
            MouseState tile{};
            int digit = 10;
            NextTileToClick(last, tile, &digit);
            // The wait restarts only once tile 1 has left the field; a miss on it does not start a
            // new wait.
            if (digit != 1)
                h.setSeenFrame = -1;
            else if (h.setSeenFrame < 0)
                h.setSeenFrame = frame;
            // With reactionFrames 10 and the set seen on frame 30, the first click comes on frame
            // 42, the first multiple of 3 not below 40.
            if (digit == 1 && frame < h.setSeenFrame + reactionFrames)
                return h.decided;  // still finding the new set's first tile
            if (reactionFrames > 0 && digit == 10)
                return h.decided;  // a person does not click a field it has not seen yet
            // The random point is drawn even when the tile is then chosen, and the test below
            // draws before it looks at `digit`. Each click thus uses three numbers, whatever is on
            // the field.
            MouseState at{1, static_cast<int>(h.random() % 640),
                          static_cast<int>(h.random() % 480)};
            if (h.random() % 8 != 0 && digit < 10)
                at = MouseState{1, tile.x, tile.y};
            h.decided = at;
        }
        return h.decided;
    };
}
