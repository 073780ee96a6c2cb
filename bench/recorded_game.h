// What the verification benchmarks share: a game of a mode, recorded on the
// scripted platform from a player who sees the screen and kept by the game
// as its replay; and the process's CPU time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "replay/replay_file.h"

struct ModeToRecord {
    const char* name;
    int buttonX, buttonY;
};

// Made in `folder` (entered and left there); ends the benchmark if no
// replay was kept.
Replay RecordGame(const ModeToRecord& mode, const std::string& folder);

int64_t CpuNs();
