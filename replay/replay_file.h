// A replay file: the run's outside input (platform/logic/input_record.h) and
// the three score files as the run found them, enough to run it again frame
// for frame; and the game whose end it was kept at. Pure: bytes in, bytes
// out, so it is tested without a window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/modes.h"
#include "platform/logic/input_record.h"
#include "platform/logic/steps.h"

constexpr size_t kReplayScoreFileMax = 4096;  // more than a score file ever holds
// A replay of more than a run keeps is refused.
constexpr uint64_t kReplayFramesMax = kInputRecordFramesMax;

struct Replay {
    InputRecord input;
    // The score files in the order of kModes; absent ones stay absent.
    bool scoreFilePresent[kModeCount] = {};
    std::vector<unsigned char> scoreFile[kModeCount];
    int mode = 0, score = 0;  // the game whose end the file was kept at
};

// The file: a magic text, a version, the body and a checksum of it all.
std::vector<unsigned char> EncodeReplay(const Replay& replay);
// False, with the reason in words, for a file that is not one of ours, from
// a newer version, cut short, damaged, malformed or longer than
// kReplayFramesMax.
bool DecodeReplay(const unsigned char* bytes, size_t count, Replay& replay, std::string& reason);
