// Folders, and the making of missing files, on the POSIX-like systems (Linux
// and the browser's file system).
#include "platform/system/posix_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/system/system_files.h"

bool MakeDirectory(const char* name) {
    struct stat info {};
    if (mkdir(name, 0755) == 0)
        return true;
    return errno == EEXIST && stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> ListDirectory(const char* name) {
    std::vector<std::string> names;
    DIR* directory = opendir(name);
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

bool RemoveFile(const char* name) {
    return unlink(name) == 0;
}

bool MakeMissingStartingFiles(const GameDirectory& directory, bool& made) {
    made = false;
    for (int i = 0; i < directory.startingFileCount; ++i) {
        const char* name = directory.startingFiles[i];
        if (access(name, F_OK) == 0)
            continue;  // never overwritten; the lock keeps a second copy from racing us
        std::string reason;
        if (!ReplaceFileWhole(name, (std::string(name) + ".new").c_str(), directory.startingBytes,
                              directory.startingByteCount, reason)) {
            std::fprintf(stderr, "ミルタフ: cannot start: cannot make %s: %s\n", name,
                         reason.c_str());
            return false;
        }
        made = true;
    }
    return true;
}
