// Folders and files for the replays, on the POSIX-like systems (Linux and the
// browser's file system).
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system.h"

// Makes, lists and removes folders and files with POSIX calls, and lets a caller work in a
// temporary directory: MakeTemporaryDirectory, EnterDirectory, ReturnToPreviousDirectory, then
// RemoveDirectoryTree. Failures come back as false or an empty result, without a reason.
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

std::string MakeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used, so the path stays valid after EnterDirectory. mkdtemp
    // replaces the X's in place.
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/mirutafu-replay-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

namespace {

// One place only: a second EnterDirectory overwrites the first one's way back.
std::string gPreviousDirectory;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);  // best effort: go on with the rest
    // Any other value would stop nftw's walk.
    return 0;
}

}  // namespace

void RemoveDirectoryTree(const std::string& path) {
    // Contents come before their folder, which must be empty to be removed; links are removed, not
    // followed.
    if (!path.empty())
        nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool EnterDirectory(const std::string& path) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr)
        return false;
    gPreviousDirectory = here;
    return chdir(path.c_str()) == 0;
}

void ReturnToPreviousDirectory() {
    if (!gPreviousDirectory.empty() && chdir(gPreviousDirectory.c_str()) != 0)
        gPreviousDirectory.clear();
}
