// The game on the scripted platform, played by a scripted player through every
// scene: title, a normal game, results, a kusomuzu game, results, the ranking
// screen, and the exit button. Run under callgrind, it gives the instructions
// each scene's frame step costs, the same on any machine.
#include <cstdio>
#include <string>

#include "app/game_main.h"
#include "core/game_directory.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

namespace {

struct Player {
    int step = 0;          // how far through the visit of the screens
    int waitedFrames = 0;  // frames spent looking at a screen
    int decidedFrame = -1;
    MouseState decided;

    MouseState Act(int frame) {
        const auto& frames = Recorded().frames;
        if (frames.empty() || frame % 2 == 1)
            return MouseState{0, decided.x, decided.y};
        const PresentedFrame& last = frames.back();
        bool title = DrawsPicture(last, "ノーマルモード");
        bool results = DrawsPicture(last, "リトライ");
        bool ranking = !results && DrawsPicture(last, "タイトルへ");
        MouseState press{1, -100, -100};
        auto click = [&](int x, int y) {
            press.x = x;
            press.y = y;
            step += 1;
            waitedFrames = 0;
            return press;
        };
        waitedFrames += 2;
        switch (step) {
            case 0:
                if (title)
                    return click(kNormalButtonX, kNormalButtonY);
                break;
            case 1:
            case 3:
                if (results && waitedFrames > 120)
                    return click(kResultsToTitleX, kResultsToTitleY);
                if (NextTileToClick(last, press))
                    return press;
                if (!results)
                    waitedFrames = 0;
                break;
            case 2:
                if (title)
                    return click(kKusomuzuButtonX, kKusomuzuButtonY);
                break;
            case 4:
                if (title)
                    return click(kRankingButtonX, kRankingButtonY);
                break;
            case 5:
                if (ranking && waitedFrames > 120)
                    return click(kRankingToTitleX, kRankingToTitleY);
                if (!ranking)
                    waitedFrames = 0;
                break;
            case 6:
                if (title)
                    return click(kQuitButtonX, kQuitButtonY);
                break;
        }
        return MouseState{0, press.x, press.y};
    }
};

}  // namespace

int main() {
    Player player;
    Script script;
    // Asked twice a frame (position and buttons): the answer is decided once.
    script.mouse = [&player](int frame) {
        if (frame != player.decidedFrame) {
            player.decided = player.Act(frame);
            player.decidedFrame = frame;
        }
        return player.decided;
    };
    script.frameLimit = 20000;
    // Its score files made as the program makes them.
    if (!PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing)))
        return 1;
    ResetScriptedPlatform(script);
    int code = GameMain();
    const Recording& recording = Recorded();
    std::printf("frames %zu exit %d steps reached %d%s\n", recording.frames.size(), code,
                player.step, recording.ranOutOfFrames ? " (ran out of frames)" : "");
    return code == 0 && player.step == 7 && !recording.ranOutOfFrames ? 0 : 1;
}
