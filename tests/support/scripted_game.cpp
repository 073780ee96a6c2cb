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
// and bowed paths). MODE: normal (the default), hard or kusomuzu. It prints
// the frame its countdown began on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_main.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_folder.h"
#include "tests/support/aiming_hand.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

int main(int argc, char** argv) {
    Script script;
    script.seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2718;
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
    if (hand == "bot") {
        script.mouse = TileClickingHand(buttonX, buttonY, 5, [] { return true; });
    } else if (hand == "human") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kPerson);
    } else if (hand == "thumb") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kThumb);
    } else if (hand == "fast") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed, kVeryFastPerson);
    } else if (hand == "floor-bot") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed,
                                  PaceNearTheFloors(kMouseHand, 1.0, 0, false));
    } else if (hand == "spread-bot") {
        script.mouse = AimingHand(buttonX, buttonY, tileSize, script.seed,
                                  PaceNearTheFloors(kMouseHand, 1.1, 0.25, true));
    } else {
        std::fprintf(stderr, "mirutafu_scripted_game: no hand '%s'\n", hand.c_str());
        return 2;
    }
    ResetScriptedPlatform(script);
    int code = GameMain();
    // For a test that plays the game to a ranking server in real time: the
    // frame its countdown began on (its first count sound's, less the frame
    // presented before it), which the game tells the server as it plays, and
    // the frames of the replay it kept at its save.
    for (const SoundStart& start : Recorded().sounds) {
        if (SoundPath(start.sound).find("カウント") != std::string::npos) {
            std::printf("countdown began on frame %d\n", start.frame - 1);
            break;
        }
    }
    for (const std::string& file : ListDirectory(kReplayFolder)) {
        Replay replay;
        std::string name;
        if (LoadReplay((std::string(kReplayFolder) + "/" + file).c_str(), replay, name))
            std::printf("replay of %llu frames\n",
                        static_cast<unsigned long long>(replay.input.frames));
    }
    return code;
}
