#include "scores/score_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system.h"

namespace {

struct ScoreFile {
    int mode;
    const char* name;
    const char* temporaryName;
};

// Read in this order at start-up.
const ScoreFile kScoreFiles[] = {
    {kNormalMode, "n.dat", "n.dat.tmp"},
    {kHardMode, "h.dat", "h.dat.tmp"},
    {kKusomuzuMode, "k.dat", "k.dat.tmp"},
};

const ScoreFile& ScoreFileFor(int mode) {
    for (const ScoreFile& file : kScoreFiles) {
        if (file.mode == mode)
            return file;
    }
    return kScoreFiles[0];
}

void ReportFileError(const char* what, const char* name, int error) {
    std::fprintf(stderr, "ミルタフ: cannot %s score file %s: %s\n", what, name,
                 std::strerror(error));
}

bool ReadScoreFile(const char* name, ScoreTable& table) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        ReportFileError("open", name, errno);
        return false;
    }
    unsigned char bytes[kScoreFileBytes] = {};
    size_t count = std::fread(bytes, 1, sizeof bytes, file);
    // A short file is a valid, partly empty table; a failing read is not.
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        ReportFileError("read", name, error);
        return false;
    }
    DecodeScoreTable(bytes, static_cast<int>(count), table);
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

const char* ScoreFileOfMode(int mode) {
    return ScoreFileFor(mode).name;
}

bool LoadScoreTables(Game& game) {
    game.normalTable = ScoreTable{};
    game.hardTable = ScoreTable{};
    game.kusomuzuTable = ScoreTable{};
    for (const ScoreFile& file : kScoreFiles) {
        if (!ReadScoreFile(file.name, TableOfMode(game, file.mode)))
            return false;
    }
    return true;
}

bool SaveScoreTable(Game& game, int mode) {
    const ScoreFile& file = ScoreFileFor(mode);
    unsigned char bytes[kScoreFileBytes];
    EncodeScoreTable(TableOfMode(game, mode), bytes);
    // A fixed temporary name: a copy left by a kill is simply overwritten by
    // the next save, and only one copy of the game runs at a time.
    std::string reason;
    if (!ReplaceFileWhole(file.name, file.temporaryName, bytes, kScoreFileBytes, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot save score file %s: %s\n", file.name,
                     reason.c_str());
        return false;
    }
    return true;
}
