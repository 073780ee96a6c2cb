// A submitted replay played again through the game's own code on the
// platform in use (the server's entry point puts the headless one in use):
// the score the server itself reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/rules/hand_model.h"
#include "server/rules/run_rules.h"

struct VerifiedRun {
    bool valid = false;    // the game was run and reached its claim
    std::string reason;    // why not, when not valid
    std::string mode;      // the mode's name, as the API names it
    int score = 0;         // what the server reached
    std::string unranked;  // when valid: why it is kept but not ranked
    int gameBegan = 0;     // the frame on which its countdown began
    uint64_t frames = 0;   // the replay's
    HandJudgement hand;    // what the model of the hand read off its game
};

// Reads the replay and checks what needs no game run: that it is one of
// ours, its seed the ticket's and its frames within `framesMax`.
bool CheckReplayFile(const std::vector<unsigned char>& bytes, uint32_t seed, uint64_t framesMax,
                     uint64_t& frames, std::string& reason);

// Plays it again (one at a time: the game's platform is one per process).
// `beginsFrom`: the frame a game of a follow-on ticket must begin on or
// after (the end of the game ranked before it); one that began sooner
// repeats that game and is refused.
VerifiedRun VerifyRun(const std::vector<unsigned char>& bytes, uint32_t seed, uint64_t framesMax,
                      int64_t beginsFrom = 0);

// When each hit of a replay's scored game came, in milliseconds from its
// first frame of play (within its 30 seconds): what a race of two games
// draws. False when the replay reaches no scored game.
bool HitTimesOfReplay(const std::vector<unsigned char>& bytes, std::vector<int>& hitsMs);
