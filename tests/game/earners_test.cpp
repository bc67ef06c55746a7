/*
 * Checks how a pet's needs become a mood factor, how the pets on the desktop are ranked into paid
 * earners by that factor, and how the base rate follows cleared stages and stars. An earner's rate
 * is the base times its mood times the share for its place.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "game/earners.h"

namespace {

using game::DesktopPet;
using state::Needs;

Needs needs(double food, double energy, double fun, bool asleep = false) {
    return Needs{.food = food, .energy = energy, .fun = fun, .bond = 0, .asleep = asleep};
}

TEST(Earners, MoodMultipliers) {
    struct Case {
        std::optional<Needs> needs;
        double mood;
    };
    // Sleep gives 0.25 even with every need at 90. Otherwise one low need is enough to pull the
    // mood down, and the 1.5 needs all three high: lowering any single one of 60, 60, 80 to the
    // values in the last rows gives 1.0.
    const Case cases[] = {
        {std::nullopt, 1.0},
        {needs(90, 90, 90, true), 0.25},
        {needs(11, 90, 90), 0.5},
        {needs(90, 90, 9), 0.5},
        {needs(90, 24, 90), 0.5},
        {needs(29, 90, 90), 0.75},
        {needs(90, 90, 24), 0.75},
        {needs(60, 60, 80), 1.5},
        {needs(50, 60, 80), 1.0},
        {needs(60, 50, 80), 1.0},
        {needs(60, 60, 70), 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(game::mood_multiplier(c.needs), c.mood);
}

TEST(Earners, RankingTable) {
    const double base = 36;
    const auto happy = needs(60, 60, 80);
    const auto asleep = needs(90, 90, 90, true);
    struct Case {
        const char* name;
        std::vector<DesktopPet> pets;
        std::vector<game::Earner> expected;
    };
    // The first three places take 1.5, 1.0 and 0.5 of the base, and a fourth pet earns nothing. A
    // happy pet in front gets 1.5 x 1.5 = 2.25, and a sleeping one in second place 1.0 x 0.25.
    const Case cases[] = {
        {"nobody out", {}, {}},
        {"two windows earn once", {{"a", std::nullopt}, {"a", std::nullopt}}, {{"a", 1.5 * base}}},
        {"equal moods keep key order",
         {{"a", std::nullopt}, {"b", std::nullopt}, {"c", std::nullopt}, {"d", std::nullopt}},
         {{"a", 1.5 * base}, {"b", base}, {"c", 0.5 * base}}},
        {"asleep below no needs", {{"a", asleep}, {"b", std::nullopt}}, {{"b", 1.5 * base}, {"a", 0.25 * base}}},
        {"happy first", {{"a", std::nullopt}, {"b", happy}}, {{"b", 2.25 * base}, {"a", base}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game::rank_earners(c.pets, 0, 0), c.expected);
    }
}

TEST(Earners, BaseRateFollowsBlocksOfFiveAndStars) {
    // Cleared counts are rounded down to a multiple of five, so 7 earns like 5.
    EXPECT_NEAR(game::idle_rate(7, 0), 50.4918623052, 1e-9);   // 36 x 1.07^5
    EXPECT_NEAR(game::idle_rate(10, 0), 70.8174488624, 1e-9);  // 36 x 1.07^10
    EXPECT_DOUBLE_EQ(game::idle_rate(4, 2), 36 * 1.2);
    const auto earners = game::rank_earners({{"a", std::nullopt}}, 7, 2);
    EXPECT_NEAR(earners[0].rate, 90.8853521494, 1e-9);  // the best earner takes 1.5 of it
}

}  // namespace
