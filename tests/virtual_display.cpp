#include "tests/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// The pid in the server's lock file, or 0.
long LockHolder(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = 0;
    lock >> pid;
    return pid;
}

bool Accepts(int number) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

void Pause(int ms) {
    timespec pause{0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

// A display number of our own choosing rather than -displayfd: servers that
// pick their number at the same moment can take each other's socket, while a
// server given its number checks the lock file first and refuses a taken one.
bool StartVirtualDisplay(VirtualDisplay& display) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        int number = 100 + static_cast<int>((getpid() * 7L + attempt * 131L) % 800);
        if (LockHolder(number) != 0)
            continue;
        pid_t server = fork();
        if (server == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string name = ":" + std::to_string(number);
            execlp("Xvfb", "Xvfb", name.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (server < 0)
            return false;
        for (int wait = 0; wait < 500; ++wait) {
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                    return false;  // no Xvfb
                server = -1;       // the number was taken: try another
                break;
            }
            if (LockHolder(number) == server && Accepts(number)) {
                display.name = ":" + std::to_string(number);
                display.server = server;
                return true;
            }
            Pause(20);
        }
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
    }
    return false;
}

void StopVirtualDisplay(VirtualDisplay& display) {
    if (display.server > 0) {
        kill(display.server, SIGTERM);
        waitpid(display.server, nullptr, 0);
    }
    display.server = -1;
}
