#include "app/game_main.h"

#include "core/game.h"
#include "core/scenes.h"
#include "core/title_buttons.h"
#include "history/progress.h"
#include "platform/platform.h"
#include "scores/score_file.h"

namespace {

int MakeFont(int size, int thickness) {
    return CreateFontToHandle(nullptr, size, thickness, -1, -1, -1, 0, -1);
}

int LoadSound(const char* path) {
    return LoadSoundFile(path, 3, -1);
}

// Colours, fonts, pictures and sounds shared by the scenes. A resource that
// fails to load leaves the invalid handle: its item is invisible or silent.
void LoadResources(Game& game) {
    game.black = MakeColor(0, 0, 0);
    game.red = MakeColor(200, 0, 0);
    game.titleFont = MakeFont(50, 5);
    game.bigFont = MakeFont(250, 50);
    game.headingFont = MakeFont(40, 20);
    for (uint8_t& hover : game.slotHover)
        hover = 0;
    LoadTitlePictures(game);
    game.retryImage = LoadImageFile("画像/ミルタフ/リトライ.jpg", 0);
    game.toTitleImage = LoadImageFile("画像/ミルタフ/タイトルへ.jpg", 0);
    PlaceTitleButtons(game);
    game.rankImage[0] = LoadImageFile("画像/ミルタフ/one.jpg", 0);
    game.rankImage[1] = LoadImageFile("画像/ミルタフ/two.jpg", 0);
    game.rankImage[2] = LoadImageFile("画像/ミルタフ/three.jpg", 0);
    game.selectSound = LoadSound("音源/ミルタフ/選択音.ogg");
    game.missSound = LoadSound("音源/ミルタフ/失敗音.ogg");
    game.countSound = LoadSound("音源/ミルタフ/カウント.ogg");
    game.breakSound = LoadSound("音源/ミルタフ/区切り.ogg");
}

}  // namespace

int GameMain(const Replay* playBack, const PlayNotes* notes, OnlineRun* online) {
    ChangeWindowMode(1);
    SetClearColor(255, 255, 255);
    SetDirectInputUse(0);
    SetLogFileOutput(0);
    if (InitPlatform() == -1)
        return -1;
    SelectDrawTarget(-2);

    Game game{};
    game.scene = Title;
    game.clickState = 2;  // a button held at start-up chooses nothing
    game.playBack = playBack;
    game.notes = notes;
    game.online = playBack == nullptr ? online : nullptr;
    // The window goes away with the process; the end step is not run.
    if (!LoadScoreTables(game))
        return kScoreFileExitCode;
    if (playBack == nullptr)
        ShowProgressIfBesideTheGame();
    LoadResources(game);
    return RunSceneLoop(game);
}
