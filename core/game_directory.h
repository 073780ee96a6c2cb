// The game directory as the game describes it to the system layer: its name,
// the asset folders, and the score files that must be there to play.
#pragma once

#include "platform/system/system_files.h"

enum class GameDirectoryUse {
    Playing,   // the score files made where missing, the assets checked
    Watching,  // the assets checked; nothing made
    Reading,   // the history or a replay read; nothing made or checked
};

GameDirectory DescribeGameDirectory(GameDirectoryUse use);
