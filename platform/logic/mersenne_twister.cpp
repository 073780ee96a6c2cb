/*
 * Fills 624 words of state from a seed, then hands them out tempered one by one, renewing them all
 * in place when they run out; seed before the first draw.
 */
#include "platform/logic/mersenne_twister.h"

void SeedMersenneTwister(MersenneTwister& twister, uint32_t seed) {
    // The 1998 reference seeding: a linear congruential sequence with 69069.
    for (int i = 0; i < 624; ++i) {
        twister.state[i] = seed & 0xffff0000u;
        seed = 69069 * seed + 1;
        twister.state[i] |= (seed & 0xffff0000u) >> 16;
        seed = 69069 * seed + 1;
    }
    // Marks the state as used up, so the first draw renews it before reading.
    twister.index = 624;
}

uint32_t NextMersenneTwister(MersenneTwister& twister) {
    uint32_t* mt = twister.state;
    if (twister.index >= 624) {
        for (int i = 0; i < 624; ++i) {
            uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7fffffffu);
            mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
        }
        twister.index = 0;
    }
    uint32_t y = mt[twister.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

int MapRandomUpTo(uint32_t u, int n) {
    if (n < 0)
        return 0;
    // With n = 9, u = 0x80000000 gives 5 and the largest u gives 9.
    return static_cast<int>((static_cast<uint64_t>(u) * (static_cast<uint64_t>(n) + 1)) >> 32);
}
