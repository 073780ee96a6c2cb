// MT19937 with the 1998 reference seeding, and the mapping of one 32-bit
// output onto 0..n by the upper half of a 64-bit product (no modulo bias
// beyond one part in 2^32 / (n + 1), no rejection).
#pragma once

#include <cstdint>

struct MersenneTwister {
    uint32_t state[624];
    int index;
};

void SeedMersenneTwister(MersenneTwister& twister, uint32_t seed);
uint32_t NextMersenneTwister(MersenneTwister& twister);
int MapRandomUpTo(uint32_t u, int n);
