/*
 * Checks the price of hero levels, its inverse (how many levels an amount of gold buys, up to a
 * cap), and the lookup that gives a default hero for unknown keys. The weight lies on edge values,
 * where rounding or special numbers could upset the count.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/heroes.h"
#include "game/levels.h"

namespace {

using game::affordable_levels;
using game::levels_cost;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AffordableLevels, Table) {
    struct Case {
        std::uint32_t level;
        double gold;
        std::uint32_t cap, expected;
    };
    // From level 1 the steps cost 300, 340.5 and about 386.5, so 1000 gold buys two. NaN and
    // negative gold buy nothing, while infinite gold buys the whole cap, even at level 5562, where
    // 1e300 doesn't pay for one level.
    const Case cases[] = {
        {1, 299.99, 19, 0},  {1, 300, 19, 1},      {1, 1000, 19, 2},   {1, 1e12, 19, 19},
        {1, 1e12, 1000, 157}, {100, 1e9, 58, 7},   {100, 1e12, 58, 58}, {1, kInf, 0, 0},
        {1, 1e9, 0, 0},      {1, std::nan(""), 19, 0}, {1, -1, 19, 0},  {1, -0.0, 19, 0},
        {1, -kInf, 19, 0},   {1, kInf, 19, 19},    {5562, 1e300, 19, 0}, {5562, kInf, 7, 7},
        {1, 5000, 19, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.gold) + " " + std::to_string(c.cap));
        EXPECT_EQ(affordable_levels(c.level, c.gold, c.cap), c.expected);
    }
}

TEST(AffordableLevels, ExactBoundaries) {
    for (std::uint32_t level : {1u, 7u, 100u}) {
        for (std::uint32_t k = 1; k <= 19; ++k) {
            const double price = levels_cost(level, k);
            EXPECT_EQ(affordable_levels(level, price, 19), k) << level << " " << k;
            // One representable step below the exact price must already lose a level, so the count
            // may not round in the player's favour.
            EXPECT_EQ(affordable_levels(level, std::nextafter(price, 0.0), 19), k - 1) << level << " " << k;
        }
    }
    EXPECT_DOUBLE_EQ(levels_cost(1, 2), 640.5);
    EXPECT_EQ(levels_cost(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(game::level_price(0), 300 / 1.135);
}

TEST(HeroLookup, DefaultsAndCopies) {
    state::GameState g;
    g.heroes["l_cat"] = state::Hero{.level = 0, .tier = 3, .hat = "leaf"};
    EXPECT_EQ(*game::hero_or_default(g, "l_cat"), (state::Hero{.level = 0, .tier = 3, .hat = "leaf"}));
    // Keys must match exactly: a capital letter or a trailing space is enough to get the default
    // hero.
    for (const char* key : {"L_cat", "l_cat ", "", "l_fox"}) {
        const game::HeroRef ref = game::hero_or_default(g, key);
        EXPECT_FALSE(ref.stored()) << key;
        EXPECT_EQ(*ref, state::Hero{}) << key;
    }
    // The failed lookups above must not have inserted anything into the map.
    EXPECT_EQ(g.heroes.size(), 1u);
    state::Hero copy = game::hero_or_default(g, "l_cat").take();
    copy.hat = "beanie";
    EXPECT_EQ(g.heroes["l_cat"].hat, "leaf");
    EXPECT_EQ(game::hero_or_default(g, "nobody").take(), state::Hero{});
}

}  // namespace
