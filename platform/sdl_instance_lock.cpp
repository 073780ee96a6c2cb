// One copy of the game per user: an flock the kernel drops when the process
// dies, on a file in the user's own runtime or cache directory.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl_internal.h"

namespace {

// Finds a directory that belongs to the user, opens a lock file there and holds an exclusive flock
// on it for as long as the descriptor stays open. TakeInstanceLock leaves that descriptor in
// gLockFd, and ReleaseInstanceLock closes it, which gives the lock up. A value of -1 means that no
// lock is held.
int gLockFd = -1;

// A directory of ours that no other user can write to.
bool PrivateDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, relative or shared runtime directory is no error: the search goes on to the home
    // directory.
    if (runtime != nullptr && runtime[0] == '/' && PrivateDirectory(runtime))
        return runtime;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr)
        return "";
    std::string cache = std::string(home) + "/.cache";
    // The result is ignored because mkdir also fails when the directory exists; the check below
    // decides.
    mkdir(cache.c_str(), 0700);
    return PrivateDirectory(cache) ? cache : "";
}

}  // namespace

bool TakeInstanceLock() {
    std::string directory = LockDirectory();
    if (directory.empty()) {
        std::fprintf(stderr,
                     "ミルタフ: cannot start: no private directory for the lock file "
                     "(set XDG_RUNTIME_DIR or HOME)\n");
        return false;
    }
    std::string path = directory + "/mirutafu.lock";
    // Close-on-exec keeps a program started from here from inheriting the descriptor and with it
    // the lock; a symbolic link in the file's place is refused.
    gLockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (gLockFd < 0) {
        std::fprintf(stderr, "ミルタフ: cannot start: %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (flock(gLockFd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno and the choice of message depends on it.
        int error = errno;
        close(gLockFd);
        gLockFd = -1;
        if (error == EWOULDBLOCK) {
            std::fprintf(stderr, "ミルタフ: cannot start: another copy is already running\n");
        } else {
            std::fprintf(stderr, "ミルタフ: cannot start: %s: %s\n", path.c_str(),
                         std::strerror(error));
        }
        return false;
    }
    return true;
}

void ReleaseInstanceLock() {
    if (gLockFd >= 0)
        close(gLockFd);
    gLockFd = -1;
}
