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
// `errPath`; the process and the port it printed, or false.
inline bool StartServerProcess(std::vector<std::string> words, const std::string& errPath,
                               pid_t& pid, int& port) {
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
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    size_t colon = line.rfind(':');
    port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    return port > 0;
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
