// A hand that plays as a person does: it sees a tile, moves the pointer to
// it along a path over the time Fitts' law gives (MT = base + perBit × ID,
// ID = log2(D / W + 1)), presses, releases, and turns to the next; a new
// set's first tile only after it has found it (the reaction). Its pace is a
// person's or a bot's, as the test chooses; a seeded spread on every move.
#pragma once

#include <cstdint>
#include <functional>

#include "server/rules/hand_figures.h"
#include "tests/support/scripted_platform.h"

struct HandPace {
    double reactionMs;  // from seeing a new set to moving towards its first tile
    double baseMs;      // Fitts' intercept
    double msPerBit;    // Fitts' slope: 1000 / throughput
    double spread;      // the standard deviation of ln(time / the pace's time)
    double minMoveMs;   // no move quicker than this
    bool curved;        // a bowed path with a tremor, not a straight one
    bool finger;        // a finger on a touch screen: no path, it lands on the tile
    // How often the pointer reaches the game, per second: 0 on every frame;
    // slower (a remote desktop, a busy browser), the position it had at its
    // last sample is held until the next (a press brings a fresh one).
    double sampleHz = 0;
    // A person's aimed movement: a primary one that stops short of the tile
    // or overshoots it, then a corrective one (Meyer et al. 1988,
    // "Optimality in human motor performance"), not one smooth glide.
    bool corrective = false;
};

// A person who presses about every 250 ms in normal mode (the very fast
// hand), and one at about 350 ms.
constexpr HandPace kVeryFastPerson = {240, 40, 52, 0.25, 110, true, false};
constexpr HandPace kPerson = {330, 110, 75, 0.3, 160, true, false};
// A person's thumb on a phone.
constexpr HandPace kThumb = {330, 110, 75, 0.3, 160, false, true};

// A person at their ordinary pace: a mouse's ISO 9241-9 throughput of about
// 4.5 bits/s (Soukoreff & MacKenzie 2004) over a 180 ms intercept, a choice
// reaction of 400 ms, corrective movements. `times` as fast again in its
// movements (1 to 4), its reaction sharpening less (times^0.4); the pointer
// reaching the game `sampleHz` times a second (0: every frame).
HandPace OrdinaryPerson(double times, double sampleHz);

// A program that reads the ranking server's published floors and presses at
// `factor` times them, with a spread and a bowed path or none.
constexpr HandPace PaceNearTheFloors(const HandFigures& floors, double factor, double spread,
                                     bool curved) {
    return HandPace{floors.reactionMs * factor,
                    0,
                    factor * 1000 / floors.throughputBitsPerSecond,
                    spread,
                    floors.pressIntervalMinMs * factor,
                    curved,
                    false};
}

// Chooses the mode whose button is at (buttonX, buttonY), then plays its
// tiles, `tileSize` pixels wide.
std::function<MouseState(int frame)> AimingHand(int buttonX, int buttonY, int tileSize,
                                                uint32_t seed, HandPace pace);
