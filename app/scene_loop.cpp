/*
 * Runs the scenes through a table of inner loops, each repeating its step while game.scene is one
 * of its own. A step changes scene by writing game.scene, and the outer loop keeps passing over
 * the table until the loop head fails. That ending closes the platform and returns 0; a fatal exit
 * code returns at once without closing it.
 */
#include "core/loop_head.h"
#include "core/scenes.h"
#include "online/online_run.h"
#include "platform/platform.h"

namespace {

struct InnerLoop {
    bool (*runsScene)(int scene);
    void (*step)(Game& game);
};

// Visited in this order on every pass of the outer loop.
const InnerLoop kInnerLoops[] = {
    {[](int scene) { return scene == Title; }, StepTitle},
    {[](int scene) { return scene == NormalStart || scene == HardStart || scene == KusomuzuStart; },
     StepSetup},
    {[](int scene) { return scene == Countdown; }, StepCountdown},
    {[](int scene) { return scene == Play; }, StepPlay},
    {[](int scene) { return scene == Finish; }, StepFinish},
    {[](int scene) { return scene == Results; }, StepResults},
    {[](int scene) { return scene == Ranking; }, StepRanking},
};

}  // namespace

int RunSceneLoop(Game& game) {
    while (RunLoopHead(game)) {
        for (const InnerLoop& loop : kInnerLoops) {
            // The loop head runs before the scene test, so even a loop whose scene is not current
            // calls it once per pass.
            while (RunLoopHead(game) && loop.runsScene(game.scene)) {
                loop.step(game);
                if (game.fatalExitCode != 0)
                    return game.fatalExitCode;
                if (game.online != nullptr)
                    PumpOutbox(*game.online);
            }
        }
    }
    EndPlatform();
    return 0;
}
