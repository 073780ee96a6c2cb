// Folders, and the making of missing files, on the POSIX-like systems (Linux
// and the browser's file system).
#include "platform/system/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/system_files.h"

bool ReadFileInPieces(const char* name, const std::function<bool(const char*, size_t)>& take,
                      std::string& reason, bool* missing) {
    if (missing != nullptr)
        *missing = false;
    // Non-blocking: opening a FIFO must not wait for a writer.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // A folder or a device can be opened for reading too, so the type is checked, and on the
    // descriptor: a name could point elsewhere by now.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return false;
    }
    char piece[65536];
    bool ok = true;
    for (;;) {
        ssize_t count = read(fd, piece, sizeof piece);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = std::strerror(errno);
            ok = false;
        }
        // Ends at the end of the file (0), on an error (-1, ok already false) or when take wants
        // no more. The last leaves ok true, so a caller that stops early must remember why. For an
        // empty file take is never called.
        if (count <= 0 || !take(piece, static_cast<size_t>(count)))
            break;
    }
    close(fd);
    return ok;
}

bool MakeDirectory(const char* name) {
    struct stat info {};
    if (mkdir(name, 0755) == 0) {
        // Its name on the disk too, so that what is put in it can be found.
        std::string path = name;
        size_t slash = path.rfind('/');
        int parent = open(slash == std::string::npos ? "." : path.substr(0, slash).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            fsync(parent);
            close(parent);
        }
        return true;
    }
    // errno is still mkdir's here, as it is tested before stat can change it. stat follows links,
    // so a link to a folder counts as one; a plain file of that name gives false.
    return errno == EEXIST && stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> ListDirectory(const char* name) {
    std::vector<std::string> names;
    DIR* directory = opendir(name);
    // A folder that cannot be opened gives the same empty list as one with nothing in it.
    // Otherwise the names come in readdir's order, which is not sorted.
    if (directory == nullptr)
        return names;
    while (dirent* entry = readdir(directory)) {
        std::string found = entry->d_name;
        if (found != "." && found != "..")
            names.push_back(found);
    }
    closedir(directory);
    return names;
}

bool MakeMissingStartingFiles(const GameDirectory& directory, bool& made, WriteFileWhole write) {
    made = false;
    for (int i = 0; i < directory.startingFileCount; ++i) {
        const char* name = directory.startingFiles[i];
        if (access(name, F_OK) == 0)
            continue;  // never overwritten; the lock keeps a second copy from racing us
        std::string reason;
        // The first failure ends the loop, but files made before it stay, so made can be true
        // though the result is false. A later call skips those and makes only the rest.
        if (!write(name, directory.startingBytes, directory.startingByteCount, reason)) {
            std::fprintf(stderr, "ミルタフ: cannot start: cannot make %s: %s\n", name,
                         reason.c_str());
            return false;
        }
        made = true;
    }
    return true;
}
