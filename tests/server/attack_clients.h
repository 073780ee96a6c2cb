// The open internet's worst clients, for the server's tests and benchmarks:
// many connections that send their heads a byte every two seconds, and
// bodies of many megabytes in chunks; and the server's memory from /proc.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/raw_socket.h"

// A process's resident memory in KiB, from /proc (-1 when it is gone).
inline long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// As many descriptors as this process may hold; false below `wanted`.
inline bool RaiseDescriptorLimitTo(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// Connections that each send one byte of a head every two seconds, until
// stopped; a request never finishes.
struct SlowHeads {
    std::vector<int> sockets;
    std::atomic<bool> sending{false};
    std::thread dribble;
};

// False when not all `count` connected.
inline bool StartSlowHeads(SlowHeads& slow, int port, int count) {
    for (int i = 0; i < count; ++i) {
        int fd = ConnectTo(port);
        if (fd < 0)
            return false;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        slow.sockets.push_back(fd);
    }
    slow.sending = true;
    slow.dribble = std::thread([&slow] {
        const std::string head = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (size_t at = 0; slow.sending; at = (at + 1) % head.size()) {
            for (int fd : slow.sockets)
                send(fd, &head[at], 1, MSG_NOSIGNAL);
            for (int i = 0; i < 20 && slow.sending; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    return true;
}

inline void StopSlowHeads(SlowHeads& slow) {
    slow.sending = false;
    if (slow.dribble.joinable())
        slow.dribble.join();
    for (int fd : slow.sockets)
        close(fd);
    slow.sockets.clear();
}

// Sends a submission's body of `megabytes` in 64 KiB chunks until the
// server stops taking it; the server's answer.
inline std::string SendChunkedBody(int port, int megabytes) {
    int fd = ConnectTo(port);
    if (fd < 0)
        return "";
    std::string head =
        "POST /api/v1/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string chunk = "10000\r\n" + std::string(0x10000, '[') + "\r\n";
    bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    for (int sent = 0; open && sent < megabytes * 16; ++sent)
        open = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(chunk.size());
    std::string answer = ReadUntilClosed(fd, 10);
    close(fd);
    return answer;
}
