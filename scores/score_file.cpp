#include "scores/score_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable.
void SyncWorkingDirectory() {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool WriteTemporaryFile(const char* name, const unsigned char* bytes) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, bytes, kScoreFileBytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written;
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
    bool saved =
        WriteTemporaryFile(file.temporaryName, bytes) && rename(file.temporaryName, file.name) == 0;
    if (!saved) {
        int error = errno;
        unlink(file.temporaryName);
        ReportFileError("save", file.name, error);
        return false;
    }
    // Best effort: some file systems cannot sync a directory, and the new
    // table is already in place.
    SyncWorkingDirectory();
    return true;
}
