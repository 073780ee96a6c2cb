// One game on the scripted platform, from the title to the results, played
// by a hand that clicks the tiles it sees, in the working directory with its
// real score files, replays and history: the end-of-game sequence of the
// real game at full speed, for the tests that kill it at each of its file
// operations, and the real replays the server's tests submit.
//
//   mirutafu_scripted_game [SEED [HAND [MODE]]]
//
// SEED seeds the run, as a ticket does. HAND: "bot" (the default: a click
// every third frame, straight onto the tile), "human" (a person's pace,
// about 350 ms a press), "thumb" (a person's thumb on a phone: no path),
// "fast" (a very fast person, about 250 ms),
// "floor-bot" (a program pressing at the ranking server's floors, on
// straight paths) or "spread-bot" (near the floors, with a person's spread
// and bowed paths). MODE: normal (the default), hard or kusomuzu.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_main.h"
#include "server/hand_figures.h"
#include "tests/support/aiming_hand.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

int main(int argc, char** argv) {
    Script script;
    script.seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2718;
    script.keepReplays = true;
    script.closeAfterFrame = 2600;  // on the results screen
    std::string hand = argc > 2 ? argv[2] : "bot";
    std::string mode = argc > 3 ? argv[3] : "normal";
    int buttonX = kNormalButtonX, buttonY = kNormalButtonY, tileSize = 64;
    if (mode == "hard") {
        buttonX = kHardButtonX, buttonY = kHardButtonY, tileSize = 32;
    } else if (mode == "kusomuzu") {
        buttonX = kKusomuzuButtonX, buttonY = kKusomuzuButtonY, tileSize = 32;
    } else if (mode != "normal") {
        std::fprintf(stderr, "mirutafu_scripted_game: no mode '%s'\n", mode.c_str());
        return 2;
    }
    // What a program reads off the published floors.
    const HandFigures& floors = kMouseHand;
    HandPace atFloors = {floors.reactionMs, 0, 1000 / floors.throughputBitsPerSecond, 0,
                         floors.pressIntervalMinMs, false, false};
    HandPace nearFloors = {floors.reactionMs * 1.1, 0, 1100 / floors.throughputBitsPerSecond,
                           0.25, floors.pressIntervalMinMs * 1.1, true, false};
    if (hand == "bot") {
        script.mouse = TileClickingHand(buttonX, buttonY, 5, [] { return true; });
    } else if (hand == "human") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kPerson);
    } else if (hand == "thumb") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kThumb);
    } else if (hand == "fast") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kVeryFastPerson);
    } else if (hand == "floor-bot") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, atFloors);
    } else if (hand == "spread-bot") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, nearFloors);
    } else {
        std::fprintf(stderr, "mirutafu_scripted_game: no hand '%s'\n", hand.c_str());
        return 2;
    }
    ResetScriptedPlatform(script);
    return GameMain();
}
