/*
 * Pins the random stream and the price formulas to fixed numbers, so a change to either shows at
 * once. A stream has no state but the salt and a counter that next_random raises; unit_interval
 * turns a number into a fraction below 1, and pick_index turns a fraction into an index by weight.
 * The price tests then compare the formulas with worked figures.
 */
#include "game/random.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "game/prices.h"

namespace game {
namespace {

TEST(GameRandom, SplitMixStepMatchesTheGenerator) { EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFull); }

TEST(GameRandom, StreamDependsOnlyOnSaltAndRolls) {
    std::uint64_t rolls = 0;
    EXPECT_EQ(next_random(1, rolls), 0xE9FD6049D65AF21Eull);
    EXPECT_EQ(next_random(1, rolls), 0xE06DD043328BD285ull);
    EXPECT_EQ(next_random(1, rolls), 0xEC4C5BEE627011B3ull);
    EXPECT_EQ(rolls, 3u);

    // A save taken after two numbers continues with the third.
    std::uint64_t resumed = 2;
    EXPECT_EQ(next_random(1, resumed), 0xEC4C5BEE627011B3ull);
    // Another salt, another stream.
    std::uint64_t other = 0;
    EXPECT_NE(next_random(3, other), 0xE9FD6049D65AF21Eull);
    // The counter wraps.
    std::uint64_t last = ~0ull;
    next_random(1, last);
    EXPECT_EQ(last, 0u);
}

// Dropping the low 11 bits leaves 53, as many as a double holds exactly, so even the largest input
// stays below 1.
TEST(GameRandom, UnitIntervalUsesTheTop53Bits) {
    EXPECT_EQ(unit_interval(0), 0.0);
    EXPECT_EQ(unit_interval(1ull << 63), 0.5);
    EXPECT_LT(unit_interval(~0ull), 1.0);
    EXPECT_EQ(unit_interval((1ull << 11) - 1), 0.0);  // the low bits play no part
}

TEST(GameRandom, WeightedPickNeverChoosesAZeroWeight) {
    const std::array<double, 5> boss = {0, 500, 350, 125, 25};
    for (double u : {0.0, 1e-12, 0.25, 0.5, 0.85, 0.975, 0.9999999999}) EXPECT_NE(pick_index(boss, u), 0u) << u;
    struct Case {
        double u;
        std::size_t want;
    };
    // The weights sum to 4, so u = 0.25 reaches 1.0, just past index 0; index 1 has no weight, and
    // 2 is chosen. At 0.75 the running sum of 3 is used up and index 3 follows.
    const std::array<double, 4> w = {1, 0, 2, 1};
    for (auto [u, want] : {Case{0.0, 0}, Case{0.2499, 0}, Case{0.25, 2}, Case{0.7499, 2}, Case{0.75, 3}}) {
        EXPECT_EQ(pick_index(w, u), want) << u;
    }
    // Rounding that leaves nothing picked falls back to the last positive weight.
    const std::array<double, 3> tail = {1, 1, 0};
    EXPECT_EQ(pick_index(tail, 1.0), 1u);
    const std::array<double, 2> none = {0, 0};
    EXPECT_EQ(pick_index(none, 0.5), 0u);
}

TEST(GamePrices, LuckyReplaysFollowTheCounter) {
    std::vector<std::uint64_t> lucky;
    for (std::uint64_t r = 0; r < 50; ++r)
        if (is_lucky(r)) lucky.push_back(r);
    EXPECT_EQ(lucky, (std::vector<std::uint64_t>{19, 20, 24, 33, 38, 49}));
}

TEST(GamePrices, WorkedFigures) {
    EXPECT_DOUBLE_EQ(stage_base(0, 0) * 14, 504);
    EXPECT_NEAR(stage_base(0, 59) * 2 * 14, 54589, 1);
    EXPECT_NEAR(20 * (1.0 * (stage_base(2, 33) * 0.5)), 4028.5, 0.1);
    EXPECT_NEAR(offer_price(2, 40, 5), 64689.66, 0.01);
    EXPECT_DOUBLE_EQ(sale_price(0, 0, 0, 1), 180);
    EXPECT_DOUBLE_EQ(sale_price(0, 0, 0, 2.2), 396);
    // An item far above the stages cleared sells as five levels above them.
    EXPECT_DOUBLE_EQ(sale_price(0, 10, 30, 1), sale_price(0, 10, 15, 1));
    // 540 is 15 times the base of 36, and a reroll already made doubles it.
    EXPECT_DOUBLE_EQ(reroll_cost(0, 0, 0), 540);
    EXPECT_DOUBLE_EQ(reroll_cost(0, 0, 1), 1080);
    EXPECT_DOUBLE_EQ(reroll_cost(0, 0, 2), 2160);
    // None and one stage cleared give the same gold, 2 x 36. Eleven cleared give ten steps of
    // 1.07.
    EXPECT_DOUBLE_EQ(bounty_gold(0, 0, 2), 72);
    EXPECT_DOUBLE_EQ(bounty_gold(0, 1, 2), 72);
    EXPECT_DOUBLE_EQ(bounty_gold(0, 11, 2), 2 * (1.0 * (std::pow(1.07, 10) * 36)));
}

TEST(GamePrices, HeroPrices) {
    EXPECT_DOUBLE_EQ(levels_price(1, 1), 300);
    // Nineteen levels from level 1 lead exactly to the first cap of 20.
    EXPECT_NEAR(levels_price(1, 19), 22421.64, 0.01);
    EXPECT_NEAR(evolve_price(0), 9980.77, 0.01);
    EXPECT_DOUBLE_EQ(train_price(0), 900);
    EXPECT_NEAR(train_price(1), 1493.57, 0.01);
    EXPECT_EQ(level_cap(0), 20u);
    EXPECT_EQ(level_cap(1), 40u);
}

}  // namespace
}  // namespace game
