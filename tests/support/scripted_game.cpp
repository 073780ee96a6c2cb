// One normal game on the scripted platform, from the title to the results,
// played by a hand that clicks the tiles it sees, in the working directory
// with its real score files, replays and history: the end-of-game sequence
// of the real game at full speed, for the tests that kill it at each of its
// file operations. Exits with the game's code.
#include "app/game_main.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

int main() {
    Script script;
    script.seed = 2718;
    script.keepReplays = true;
    script.closeAfterFrame = 2600;  // on the results screen
    script.mouse = TileClickingHand(kNormalButtonX, kNormalButtonY, 5, [] { return true; });
    ResetScriptedPlatform(script);
    return GameMain();
}
