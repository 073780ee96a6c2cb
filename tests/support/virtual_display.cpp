/*
 * Runs a private X server as a child process. StartVirtualDisplay tries one display number after
 * another: it forks a server on the number and polls until the lock file names that child and the
 * socket takes a connection. Only then does it fill in the VirtualDisplay, so a caller sees a name
 * only for a server that is ready. StopVirtualDisplay relies on the pid and config path stored
 * there to end the server and delete its files.
 */
#include "tests/support/virtual_display.h"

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
    // With no lock file the read fails and pid stays 0, which the caller takes as a free number.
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

// ms must stay below 1000, because nanosleep rejects a nanosecond field of a full second or more.
void Pause(int ms) {
    timespec pause{0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

// An 800 x 600 mode whose pixel clock gives exactly `hz`.
bool WriteXorgConfig(const std::string& path, double hz) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    // Pixels per frame, blanking included, times frames per second: 1056 * 628 = 663168, so 60 Hz
    // needs 39.790 MHz. The two totals must match those in the Modeline below.
    double clockMhz = 1056.0 * 628.0 * hz / 1e6;
    std::fprintf(file,
                 "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
                 "  VideoRam 65536\nEndSection\n"
                 "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
                 "  VertRefresh 5.0-1000.0\n"
                 "  Modeline \"game\" %.3f 800 840 968 1056 600 601 605 628 +hsync +vsync\n"
                 "EndSection\n"
                 "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
                 "  Monitor \"monitor\"\n  DefaultDepth 24\n  SubSection \"Display\"\n"
                 "    Depth 24\n    Modes \"game\"\n  EndSubSection\nEndSection\n"
                 "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
                 "EndSection\n",
                 clockMhz);
    // Buffered text may reach the disk only here, so a failed write can first show in fclose.
    return std::fclose(file) == 0;
}

}  // namespace

// A display number of our own choosing rather than -displayfd: servers that
// pick their number at the same moment can take each other's socket, while a
// server given its number checks the lock file first and refuses a taken one.
bool StartVirtualDisplay(VirtualDisplay& display, double refreshHz, const std::string& screen) {
    std::string depth = screen + "x24";
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Numbers run from 100 to 899. The pid spreads processes that start together, and as 131
        // and 800 share no factor, the 40 attempts are all different: pid 1000 tries 700, 831, 162
        // and so on.
        int number = 100 + static_cast<int>((getpid() * 7L + attempt * 131L) % 800);
        if (LockHolder(number) != 0)
            continue;
        std::string name = ":" + std::to_string(number);
        std::string config = "/tmp/mirutafu-xorg-" + std::to_string(number) + ".conf";
        if (refreshHz > 0 && !WriteXorgConfig(config, refreshHz))
            return false;
        pid_t server = fork();
        if (server == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (refreshHz > 0) {
                std::string log = config + ".log";
                // An empty configuration directory: nothing of the machine's own setup.
                execlp("Xorg", "Xorg", name.c_str(), "-config", config.c_str(), "-configdir",
                       "/nonexistent", "-noreset", "-nolisten", "tcp", "-logfile", log.c_str(),
                       static_cast<char*>(nullptr));
            } else {
                execlp("Xvfb", "Xvfb", name.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                       depth.c_str(), static_cast<char*>(nullptr));
            }
            // Reached only if exec failed. 127 tells the parent so, and _exit leaves the stdio
            // buffers copied from the parent unflushed.
            _exit(127);
        }
        if (server < 0)
            return false;
        // Up to 500 pauses of 20 ms, about ten seconds, for each number.
        for (int wait = 0; wait < 500; ++wait) {
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                    return false;  // no Xvfb
                // waitpid has already reaped the child, so -1 keeps the clean-up below from
                // signalling a pid that may be reused.
                server = -1;       // the number was taken: try another
                break;
            }
            // The pid check keeps another process's server on the same number from being taken for
            // ours.
            if (LockHolder(number) == server && Accepts(number)) {
                display.name = name;
                display.server = server;
                display.configPath = refreshHz > 0 ? config : "";
                return true;
            }
            Pause(20);
        }
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        if (refreshHz > 0) {
            std::remove(config.c_str());
            std::remove((config + ".log").c_str());
        }
    }
    return false;
}

// SIGTERM lets the server remove its own lock and socket, and the wait leaves no zombie. With
// server at -1 a second call signals nothing.
void StopVirtualDisplay(VirtualDisplay& display) {
    if (display.server > 0) {
        kill(display.server, SIGTERM);
        waitpid(display.server, nullptr, 0);
    }
    display.server = -1;
    if (!display.configPath.empty()) {
        std::remove(display.configPath.c_str());
        std::remove((display.configPath + ".log").c_str());
    }
}
