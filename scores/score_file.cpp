#include "scores/score_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/system_files.h"
#include "replay/replay_file.h"

namespace {

void ReportFileError(const char* what, const char* name, const char* reason) {
    std::fprintf(stderr, "ミルタフ: cannot %s score file %s: %s\n", what, name, reason);
}

// Up to a table's bytes: a short file is a valid, partly empty table; a
// failing read is not.
bool ReadScoreFile(const char* name, unsigned char bytes[kScoreFileBytes], int& count) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        ReportFileError("open", name, std::strerror(errno));
        return false;
    }
    count = static_cast<int>(std::fread(bytes, 1, kScoreFileBytes, file));
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        ReportFileError("read", name, std::strerror(error));
        return false;
    }
    return true;
}

// A replay's copy of the file, as the recorded run read it.
bool ReadReplayedScoreFile(const Replay& replay, int index, unsigned char bytes[kScoreFileBytes],
                           int& count) {
    if (!replay.scoreFilePresent[index]) {
        ReportFileError("open", kModes[index].scoreFile, "the replay holds none");
        return false;
    }
    const std::vector<unsigned char>& file = replay.scoreFile[index];
    count = static_cast<int>(std::min<size_t>(file.size(), kScoreFileBytes));
    std::copy(file.begin(), file.begin() + count, bytes);
    return true;
}

}  // namespace

ScoreTable& TableOfMode(Game& game, int mode) {
    if (mode == kHardMode)
        return game.hardTable;
    if (mode == kKusomuzuMode)
        return game.kusomuzuTable;
    return game.normalTable;
}

bool LoadScoreTables(Game& game) {
    game.normalTable = ScoreTable{};
    game.hardTable = ScoreTable{};
    game.kusomuzuTable = ScoreTable{};
    Game::ScoreFilesAtStart& files = game.scoreFilesAtStart;
    for (int i = 0; i < kModeCount; ++i) {
        bool read = game.playBack != nullptr
                        ? ReadReplayedScoreFile(*game.playBack, i, files.bytes[i], files.length[i])
                        : ReadScoreFile(kModes[i].scoreFile, files.bytes[i], files.length[i]);
        if (!read)
            return false;
        DecodeScoreTable(files.bytes[i], files.length[i], TableOfMode(game, kModes[i].mode));
    }
    return true;
}

bool SaveScoreTable(Game& game, int mode) {
    const ModeInfo* info = FindMode(mode);
    if (info == nullptr)
        return true;
    unsigned char bytes[kScoreFileBytes];
    EncodeScoreTable(TableOfMode(game, mode), bytes);
    // A fixed temporary name: a copy left by a kill is simply overwritten by
    // the next save, and only one copy of the game runs at a time.
    std::string reason;
    if (!ReplaceFileWhole(info->scoreFile, bytes, kScoreFileBytes, reason)) {
        ReportFileError("save", info->scoreFile, reason.c_str());
        return false;
    }
    return true;
}
