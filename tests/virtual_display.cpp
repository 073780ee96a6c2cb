#include "tests/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

bool StartVirtualDisplay(VirtualDisplay& display) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    display.server = fork();
    if (display.server == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // -displayfd picks a free display number and reports it once ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
               "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    ssize_t n = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (n <= 0) {
        StopVirtualDisplay(display);
        return false;
    }
    display.name = ":" + std::string(number, static_cast<size_t>(n - (number[n - 1] == '\n')));
    return true;
}

void StopVirtualDisplay(VirtualDisplay& display) {
    if (display.server > 0) {
        kill(display.server, SIGTERM);
        waitpid(display.server, nullptr, 0);
    }
    display.server = -1;
}
