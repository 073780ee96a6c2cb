/*
 * Describes the game's folder according to its use: Playing lists three files to make, Watching
 * none, and Reading drops the asset folders too.
 */
#include "core/game_directory.h"

#include "core/modes.h"
#include "core/score_table.h"

namespace {

const char* const kAssetFolders[] = {"画像", "音源"};
// Reads kModes at start-up, which works because that table has a constant initializer and is
// filled before such code runs.
const char* const kScoreFiles[kModeCount] = {kModes[0].scoreFile, kModes[1].scoreFile,
                                             kModes[2].scoreFile};

}  // namespace

GameDirectory DescribeGameDirectory(GameDirectoryUse use) {
    GameDirectory directory{"mirutafu",      kAssetFolders,         2, kScoreFiles, 0,
                            kEmptyScoreFile, sizeof kEmptyScoreFile};
    if (use == GameDirectoryUse::Playing)
        directory.startingFileCount = kModeCount;
    if (use == GameDirectoryUse::Reading)
        directory.assetFolderCount = 0;
    return directory;
}
