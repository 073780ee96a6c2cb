// A run of the game as a file: what the game read from the outside (the
// random seed, the date, the three score files at start-up, and the mouse as
// each frame saw it), enough to run it again frame for frame. Pure: bytes in,
// bytes out, so it is tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReplayInput {
    int buttons = 0;   // as GetMouseButtons returned it
    int x = 0, y = 0;  // as GetMousePosition returned it
};

struct ReplayRun {
    uint32_t frames;  // how many frames in a row saw `input`
    ReplayInput input;
};

constexpr size_t kReplayScoreFileMax = 4096;  // more than a score file ever holds

struct Replay {
    uint32_t seed = 0;
    int date[6] = {};  // year, month, day, hour, minute, second at start-up
    // n.dat, h.dat and k.dat as the run found them; absent ones stay absent.
    bool scoreFilePresent[3] = {};
    std::vector<unsigned char> scoreFile[3];
    int mode = 0, score = 0;  // the game whose end the file was kept at
    std::vector<ReplayRun> runs;
    uint64_t frames = 0;  // the sum of the runs
};

void AppendReplayFrame(Replay& replay, const ReplayInput& input);

// Frame by frame through a replay's runs.
struct ReplayCursor {
    size_t run = 0;
    uint32_t within = 0;
};
// False when the replay has no more frames.
bool NextReplayFrame(const Replay& replay, ReplayCursor& cursor, ReplayInput& input);

// The file: a magic text, a version, the body and a checksum of it all.
std::vector<unsigned char> EncodeReplay(const Replay& replay);
// False, with the reason in words, for a file that is not one of ours, from
// a newer version, cut short, damaged or malformed.
bool DecodeReplay(const unsigned char* bytes, size_t count, Replay& replay, std::string& reason);

// Replay file names: "<yyyymmdd-hhmmss>-<mode>-<score>.replay"; false for
// any other name.
std::string ReplayFileName(const int date[6], const char* mode, int score);
bool ParseReplayFileName(const std::string& name, std::string& mode, int& score);
// Of the replay files in a folder, those to delete: the best of each mode
// (the earliest among equals) stays for good, and the newest `keepOthers`
// of the rest; names not of replays are left alone.
std::vector<std::string> ReplaysToPrune(const std::vector<std::string>& names, size_t keepOthers);
