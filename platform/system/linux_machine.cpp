// What every program on Linux has, on a desktop or not (system_linux.cpp,
// system_null.cpp): the monotonic clock, files written whole, one copy per
// user, the game directory the launcher entered and linked the assets into,
// and random bytes from the kernel.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/posix_files.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_network.h"
#include "platform/system/system_session.h"

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepUntilNs(int64_t deadlineNs) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000LL);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// The platform paces by vsync and this system's sleep.
void WaitForNextStepBySystem() {}

bool StepsPacedBySystem() {
    return false;
}

void LetTheSystemRun() {}

namespace {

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

bool WriteTemporaryFile(const char* name, const unsigned char* bytes, size_t count,
                        mode_t mode = 0644) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, bytes, count) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written;
}

// Makes a rename or a new name durable: the folder that holds `name`.
void SyncFolderOf(const char* name) {
    std::string path = name;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool ReplaceWithMode(const char* name, const char* temporaryName, const unsigned char* bytes,
                     size_t count, mode_t mode, std::string& reason) {
    unlink(temporaryName);  // a crash's leftover keeps its own mode
    if (!WriteTemporaryFile(temporaryName, bytes, count, mode) ||
        rename(temporaryName, name) != 0) {
        int error = errno;
        unlink(temporaryName);
        reason = std::strerror(error);
        return false;
    }
    // Best effort: some file systems cannot sync a directory, and the new
    // file is already in place.
    SyncFolderOf(name);
    return true;
}

}  // namespace

bool ReplaceFileWhole(const char* name, const unsigned char* bytes, size_t count,
                      std::string& reason) {
    return ReplaceWithMode(name, TemporaryNameOf(name).c_str(), bytes, count, 0644, reason);
}

bool ReplacePrivateFileWhole(const char* name, const unsigned char* bytes, size_t count,
                             std::string& reason) {
    return ReplaceWithMode(name, TemporaryNameOf(name).c_str(), bytes, count, 0600, reason);
}

bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason, bool* written) {
    if (written != nullptr)
        *written = false;
    // Non-blocking: a FIFO in its place must not hold the game up.
    int fd = open(name, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::string text;
    struct stat info {};
    char last = '\n';
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        close(fd);
        return false;
    }
    if (info.st_size == 0)
        text = header;
    else if (pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
        text = "\n";  // closes a line torn by a crash
    text += line;
    bool ok = WriteAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (ok && written != nullptr)
        *written = true;
    ok = ok && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        reason = std::strerror(error);
    else if (info.st_size == 0)
        SyncFolderOf(name);  // a new file: its name on the disk too
    return ok;
}

// One copy of the game per user: an flock the kernel drops when the process
// dies, on a file in the user's own runtime or cache directory.
namespace {

int gLockFd = -1;

// A directory of ours that no other user can write to.
bool PrivateDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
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
    gLockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (gLockFd < 0) {
        std::fprintf(stderr, "ミルタフ: cannot start: %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (flock(gLockFd, LOCK_EX | LOCK_NB) != 0) {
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

// The launcher made the game directory and linked the assets into it.
namespace {

std::string gAssetDirectory;  // the working directory the launcher prepared

}  // namespace

bool PrepareGameDirectory(const GameDirectory& directory) {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr)
        gAssetDirectory = here;
    bool made = false;
    return MakeMissingStartingFiles(directory, made);
}

// Absolute once known, whatever the working directory later.
std::string AssetPath(const char* relative) {
    return gAssetDirectory.empty() ? relative : gAssetDirectory + "/" + relative;
}

bool RemoveFile(const char* name) {
    return unlink(name) == 0;
}

bool RemoveEmptyDirectory(const char* name) {
    return rmdir(name) == 0;
}

bool SecureRandomBytes(unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t got = getrandom(bytes, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}
