// What the server's tests and benchmark share: the real program started on
// any free port, and the replays they send to it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/world_exchanges.h"
#include "replay/replay_file.h"
#include "tests/support/child_processes.h"

// Starts `words` (the server and its arguments) with its stderr appended to
// `errPath`; the process and the port it printed (and the metrics' port, on
// the next line, when asked for), or false.
inline bool StartServerProcess(std::vector<std::string> words, const std::string& errPath,
                               pid_t& pid, int& port, int* metricsPort = nullptr) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err, 2);
        close(out[0]);
        ExecWords(words);
    }
    close(out[1]);
    auto readPort = [&out] {
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        size_t colon = line.rfind(':');
        return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    };
    port = readPort();
    if (metricsPort != nullptr)
        *metricsPort = readPort();
    close(out[0]);
    return port > 0 && (metricsPort == nullptr || *metricsPort > 0);
}

// A run of `frames` idle frames on the title, seeded with `seed`: it passes
// the submission's checks as soon as its frames could have been played, and
// its verification refuses it (no game was scored).
inline std::vector<unsigned char> IdleReplay(uint32_t seed, uint64_t frames) {
    Replay replay;
    replay.input.seed = seed;
    replay.input.runs.push_back(InputRun{static_cast<uint32_t>(frames), FrameInput{}});
    replay.input.frames = frames;
    for (int i = 0; i < kModeCount; ++i) {
        replay.scoreFilePresent[i] = true;
        replay.scoreFile[i].assign(48, 0);
    }
    return EncodeReplay(replay);
}
