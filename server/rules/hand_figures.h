// How fast a person's hand can be, as figures with their sources: the floors
// a ranked game's presses are held to (server/rules/hand_model.h) and the scores
// above which a ranked game waits for a moderator. Each figure is set so
// that the fastest people measured pass with room to spare: a rule that
// judges people must not refuse one.
#pragma once

#include <algorithm>

struct HandFigures {
    // Fitts' law, MT = ID / TP with ID = log2(D / W + 1): the fastest
    // pointing throughput allowed for any single press, bits per second.
    double throughputBitsPerSecond;
    // Seeing a new set and starting towards its first tile, before any
    // movement, in milliseconds.
    double reactionMs;
    // Two presses of the same finger need a release between them.
    double pressIntervalMinMs;
    // A person's presses do not keep time: the standard deviation of
    // ln(interval / floor) over a game is above this.
    double spreadMin;
    // Judged only over this many hits or more.
    int hitsForSpread;
    // Hits under their floor a game may hold, in percent of its hits (and
    // never fewer than three): lucky presses of a fast hand.
    int hitsBelowFloorPercent;
    // The pointer's largest move in one frame on its way to a tile, as a
    // multiple of the move's mean speed at its floor; 0 when the hand has no
    // path (a finger lands where it lands).
    double peakStepFactor;
    // Hits reached by a larger jump a game may hold (the pointer out of the
    // window and back).
    int jumpsAllowed;
};

// The hits of a game of `hits` that may come under their floors.
constexpr int HitsBelowFloorAllowed(const HandFigures& hand, int hits) {
    return std::max(3, hits * hand.hitsBelowFloorPercent / 100);
}

// The mouse.
// - Throughput: ISO 9241-9 evaluations of the mouse give 3.7 to 4.9 bits/s
//   (Soukoreff & MacKenzie 2004, "Towards a standard for pointing device
//   evaluation", IJHCS 61(6)); 25 bits/s is five times the fastest of them,
//   so that all but the luckiest presses of a very fast hand (a press every
//   250 ms in normal mode, Fitts' slope near 50 ms a bit) stay above it, and
//   5 % of the hits may be such lucky ones.
// - Reaction: simple visual reaction times of fast young adults start near
//   150 ms (the game's first-hit rule before this model; Welford 1980,
//   "Reaction Times"); choosing the "1" among five tiles takes longer.
// - Press interval: the fastest finger tapping measured is about ten to
//   twelve taps a second (Aoki, Furuya & Kinoshita 2005, "Finger-tapping
//   ability in male and female pianists and nonmusician controls"): 83 ms.
// - Spread: movement times of a person for one target vary by 15 to 30 %
//   (Fitts & Peterson 1964; Schmidt et al. 1979, "Motor-output variability"):
//   a spread of ln-ratios below 0.06 is a clock, not a hand (the frame's
//   rounding alone leaves a bot pressing at its floor about 0.05).
// - Path: an aimed movement's speed peaks at 1.875 times its mean (the
//   minimum-jerk profile, Flash & Hogan 1985, "The coordination of arm
//   movements", J. Neurosci. 5(7)); twice that for a frame drawn late.
constexpr HandFigures kMouseHand = {25.0, 150.0, 83.0, 0.06, 20, 5, 3.75, 2};

// A finger on a touch screen: no path (it lands), its own throughput.
// - Throughput: 6.95 bits/s for touch-based selection (MacKenzie 2015,
//   "Fitts' throughput and the remarkable case of touch-based target
//   selection", HCI International); five times that.
// - Press interval: two thumbs take turns, each at the fastest tapping rate
//   above: 60 ms between presses.
constexpr HandFigures kTouchHand = {35.0, 150.0, 60.0, 0.06, 20, 5, 0.0, 0};

// Per mode, the score above which a ranked game waits for a moderator: 1.2
// times what the tests' very fast hand (a press every 250 ms on average, the
// fastest the tests' people play) reaches (bench/run --server prints both).
struct ModeScoreCeiling {
    const char* mode;
    int score;
};
constexpr ModeScoreCeiling kModeCeilings[] = {{"normal", 146}, {"hard", 124}, {"kusomuzu", 120}};
