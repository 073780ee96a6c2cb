// Games played by an aiming hand (tests/support/aiming_hand.h) on the
// scripted platform, each in a folder of its own, and judged as the ranking
// server judges them: by the game's own re-run and the model of the hand.
// The server's tests and its benchmark share them.
#pragma once

#include <cstdint>
#include <string>

#include "replay/replay_file.h"
#include "tests/support/aiming_hand.h"
#include "tests/support/hand_record.h"

struct HandMode {
    const char* name;
    int buttonX, buttonY, tileSize;
};
extern const HandMode kHandModes[3];

// How often real pointers reach a game, per second (a remote desktop or a
// busy machine, a slow browser, the display's rate, a common mouse, a
// gaming mouse), and how many times a person's ordinary pace the fixtures
// play at.
constexpr double kSampleRates[] = {9, 30, 60, 125, 1000};
constexpr double kPaceTimes[] = {1, 2, 3, 4};

struct JudgedGame {
    int score = 0;
    std::string status;  // "refused", "unranked" or "rankable" (the model passed it)
    std::string reason;
};
JudgedGame PlayAndJudge(const HandMode& mode, uint32_t seed, const HandPace& pace,
                        const std::string& folder);
