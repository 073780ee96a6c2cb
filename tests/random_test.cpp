/*
 * Checks the game's random numbers in two stages: the Mersenne Twister that yields 32-bit values,
 * and the mapping of such a value onto 0 to n inclusive. The generator is compared with
 * std::mt19937 from an identical state, apart from the game's own seeding.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/logic/mersenne_twister.h"

namespace {

TEST(MersenneTwister, SeedsDifferentlyForDifferentSeeds) {
    MersenneTwister a, b;
    SeedMersenneTwister(a, 1000);
    SeedMersenneTwister(b, 1001);
    int same = 0;
    for (int i = 0; i < 100; ++i)
        same += NextMersenneTwister(a) == NextMersenneTwister(b);
    // Chance matches are tolerated, up to two in 100.
    EXPECT_LT(same, 3);
}

TEST(MersenneTwister, GeneratorMatchesTheStandardEngineFromTheSameState) {
    std::mt19937 reference(5489u);
    MersenneTwister twister;
    // The standard engine's own seeding, to compare the generator alone.
    twister.state[0] = 5489u;
    for (uint32_t i = 1; i < 624; ++i) {
        twister.state[i] = 1812433253u * (twister.state[i - 1] ^ (twister.state[i - 1] >> 30)) + i;
    }
    // Marks the state as used up, so the first call must regenerate it as the standard engine
    // does.
    twister.index = 624;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(NextMersenneTwister(twister), reference()) << "output " << i;
    }
}

// The result is u * (n + 1) / 2^32, rounded down. For n = 20, 0x0c30c30c * 21 falls 4 short of
// 2^32 and gives 0; the next u gives 1.
TEST(RandomUpTo, MapsTheUpperHalfOfTheProduct) {
    struct Case {
        uint32_t u;
        int n;
        int expected;
    } cases[] = {
        {0u, 570, 0},          {0xffffffffu, 570, 570}, {0x80000000u, 1, 1},
        {0x7fffffffu, 1, 0},   {0xffffffffu, 0, 0},     {0x80000000u, 20, 10},
        {0xffffffffu, 18, 18}, {0x0c30c30cu, 20, 0},    {0x0c30c30du, 20, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapRandomUpTo(c.u, c.n), c.expected) << "u " << c.u << " n " << c.n;
    }
}

TEST(RandomUpTo, CoversZeroToNInclusiveEvenly) {
    MersenneTwister twister;
    SeedMersenneTwister(twister, 2026);
    int counts[21] = {};
    for (int i = 0; i < 210000; ++i) {
        int value = MapRandomUpTo(NextMersenneTwister(twister), 20);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 20);
        counts[value] += 1;
    }
    // 210000 draws over 21 values average 10000 each.
    for (int v = 0; v <= 20; ++v)
        EXPECT_NEAR(counts[v], 10000, 500) << "value " << v;
}

}  // namespace
