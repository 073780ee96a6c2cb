/*
 * Plays one scripted game inside the given folder and loads the replay found under its relative
 * replays directory before going back to the starting directory.
 */
#include "tests/support/hand_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/game_main.h"
#include "core/game_directory.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"

bool RecordHandGame(const std::function<MouseState(int)>& hand, uint32_t seed,
                    const std::string& folder, Replay& replay) {
    mkdir(folder.c_str(), 0755);
    char back[4096];
    if (getcwd(back, sizeof back) == nullptr || chdir(folder.c_str()) != 0)
        return false;
    Script script;
    script.seed = seed;
    script.closeAfterFrame = 2600;  // on the results screen
    script.mouse = hand;
    ResetScriptedPlatform(script);
    // Doubles as the success flag: it stays empty when the directory was not prepared or no replay
    // was listed, and a failed load clears it.
    std::string name;
    if (PrepareGameDirectory(DescribeGameDirectory(GameDirectoryUse::Playing))) {
        GameMain();
        for (const std::string& file : ListDirectory("replays")) {
            if (!LoadReplay(("replays/" + file).c_str(), replay, name))
                name.clear();
        }
    }
    return chdir(back) == 0 && !name.empty();
}
