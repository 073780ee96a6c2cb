// One normal game on the scripted platform, from the title to the results,
// played by a hand that clicks the tiles it sees, in the working directory
// with its real score files, replays and history: the end-of-game sequence
// of the real game at full speed, for the tests that kill it at each of its
// file operations, and the real replays the server's tests submit (seeded
// from the first argument, as from a ticket; with a second, "human", the hand
// takes a person's time to find each new set's first tile).
#include <cstdlib>
#include <string>

#include "app/game_main.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

int main(int argc, char** argv) {
    Script script;
    script.seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2718;
    script.keepReplays = true;
    script.closeAfterFrame = 2600;  // on the results screen
    int reactionFrames = argc > 2 && std::string(argv[2]) == "human" ? 15 : 0;
    script.mouse = TileClickingHand(
        kNormalButtonX, kNormalButtonY, 5, [] { return true; }, reactionFrames);
    ResetScriptedPlatform(script);
    return GameMain();
}
