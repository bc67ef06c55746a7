/*
 * Checks the account level table and the milestones tied to it: the split of experience into level
 * and remainder, how often an unlock has been reached, and which unlocks a gain opens.
 */
#include <gtest/gtest.h>

#include "game/milestones.h"

namespace {

using game::account_level;
using game::count_unlocks;

TEST(AccountLevel, ThresholdsAndRests) {
    struct Case {
        std::uint32_t xp, level, into, next;
    };
    // The step from level L costs 15 L + 10. For 1000 points, level 11 starts at 925, which leaves
    // 75 of the 175 needed. The last row is the largest 32-bit value, where a running total must
    // not wrap round.
    const Case cases[] = {
        {0, 1, 0, 25},     {24, 1, 24, 25},   {25, 2, 0, 40},    {64, 2, 39, 40},  {65, 3, 0, 55},
        {120, 4, 0, 70},   {190, 5, 0, 85},   {275, 6, 0, 100},  {490, 8, 0, 130}, {765, 10, 0, 160},
        {1000, 11, 75, 175}, {1100, 12, 0, 190}, {1715, 15, 0, 235}, {2465, 18, 0, 280}, {3040, 20, 0, 310},
        {4740, 25, 0, 385}, {4294967295u, 23930, 70730, 358960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xp);
        EXPECT_EQ(account_level(c.xp), (game::AccountLevel{c.level, c.into, c.next}));
    }
}

TEST(Milestones, CountsByExperience) {
    struct Case {
        std::uint32_t xp;
        const char* id;
        std::uint32_t count;
    };
    // Pairs such as 1099 and 1100 sit on both sides of a threshold. Names match whole and by case,
    // so "sho", "Shop" and "fx:" count nothing.
    const Case cases[] = {
        {0, "shop", 0},          {24, "shop", 0},         {25, "shop", 1},          {25, "bounties", 0},
        {64, "bounties", 0},     {65, "bounties", 1},     {189, "bag", 0},          {190, "bag", 1},
        {1099, "bag", 1},        {1100, "bag", 2},        {3039, "bag", 2},         {3040, "bag", 4},
        {1099, "shop-slot", 0},  {1100, "shop-slot", 1},  {2465, "shop-slot", 2},   {4740, "fx:portal", 1},
        {4294967295u, "bag", 4}, {4294967295u, "shop-slot", 2}, {4294967295u, "reserve", 1},
        {4294967295u, "dragon", 0}, {4294967295u, "fx:", 0}, {4294967295u, "", 0},
        {4294967295u, "Shop", 0}, {4294967295u, "sho", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xp) + " " + c.id);
        EXPECT_EQ(count_unlocks(c.xp, c.id), c.count);
    }
    // Twenty places to start with and five more per "bag" unlock; two come together at 3040.
    EXPECT_EQ(game::bag_capacity(0), 20u);
    EXPECT_EQ(game::bag_capacity(190), 25u);
    EXPECT_EQ(game::bag_capacity(1100), 30u);
    EXPECT_EQ(game::bag_capacity(3040), 40u);
    EXPECT_EQ(game::unlock_level("reserve"), 8u);
}

TEST(Milestones, NewlyOpenedFollowTableOrder) {
    using V = std::vector<std::string_view>;
    // The upper end is inclusive: reaching exactly 65 opens the bounties.
    EXPECT_EQ(game::newly_unlocked(0, 65), (V{"shop", "bounties"}));
    EXPECT_EQ(game::newly_unlocked(2465 + 300, 3040), (V{"stock:legendary", "bag", "bag", "fx:explosion"}));
    // Both 30 and 60 lie within level 2, so nothing new opens between them.
    EXPECT_TRUE(game::newly_unlocked(30, 60).empty());
}

}  // namespace
