/*
 * Checks what levels, training and evolving cost a hero and when they are refused, and what a
 * rebirth resets, keeps and pays. The tests work on a bare GameState: they set the fields a rule
 * depends on, call the function and read the fields back. Gold is often set to a price exactly or
 * just below it, so both sides of the limit are tried. The rules build on one another: the tier
 * sets the level cap, evolving raises it, and a rebirth puts level and tier back.
 */
#include "game/progression.h"

#include <gtest/gtest.h>

#include "game/levels.h"
#include "game/view.h"

namespace game {
namespace {

using state::Bounty;
using state::GameState;
using state::GearSlot;
using state::Hero;
using state::Item;
using state::Rarity;
using state::ShopOffer;

struct Progression : ::testing::Test {
    GameState g;

    template <typename F>
    void refused(F f, std::string_view sentence) {
        // The callable changes g by reference, so the copy must come before it. Comparing whole
        // states also catches a hero entry created by a mere lookup.
        const GameState before = g;
        auto r = f();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, sentence);
        EXPECT_EQ(g, before);
    }
};

TEST_F(Progression, LevelUpCounts) {
    g.gold = 299.99;
    refused([&] { return level_up_hero(g, "cat", 1); }, "Not enough gold.");
    EXPECT_EQ(g.heroes.count("cat"), 0u);  // a refusal stores no hero
    g.gold = 300;
    ASSERT_EQ(*level_up_hero(g, "cat", 1), 1u);
    EXPECT_EQ(g.gold, 0);
    EXPECT_EQ(g.heroes.at("cat").level, 2u);

    g.gold = 1e9;
    EXPECT_EQ(*level_up_hero(g, "dog", 0), 1u);  // count 0 buys one level
    EXPECT_EQ(g.heroes.at("dog").level, 2u);

    // From level 5 the cap of 20 leaves 15 levels, so a request for 50 is cut to 15 and priced as
    // 15. One gold less refuses all of them.
    g.heroes["owl"].level = 5;
    g.gold = levels_cost(5, 15) - 1;
    refused([&] { return level_up_hero(g, "owl", 50); }, "Not enough gold.");  // no partial purchase
    g.gold = levels_cost(5, 15);
    EXPECT_EQ(*level_up_hero(g, "owl", 50), 15u);
    EXPECT_EQ(g.heroes.at("owl").level, 20u);
    refused([&] { return level_up_hero(g, "owl", 1); }, "At the level cap: evolve first.");
}

TEST_F(Progression, AsManyLevelsAsTheGoldBuys) {
    g.heroes["cat"].level = 5;
    // This pays for three levels with 1 gold over. The next request can buy none, which is a
    // refusal and not an answer of 0.
    g.gold = levels_cost(5, 3) + 1;
    EXPECT_EQ(*level_up_hero(g, "cat", kAsManyLevelsAsGoldBuys), 3u);
    EXPECT_EQ(g.heroes.at("cat").level, 8u);
    EXPECT_NEAR(g.gold, 1, 1e-6);
    refused([&] { return level_up_hero(g, "cat", kAsManyLevelsAsGoldBuys); }, "Not enough gold.");
}

TEST_F(Progression, Training) {
    g.gold = 900;
    refused([&] { return train_hero(g, "cat", 4); }, "Unknown stat.");
    ASSERT_TRUE(train_hero(g, "cat", 3).ok());
    EXPECT_EQ(g.heroes.at("cat").train, (std::array<std::uint32_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(g.heroes.at("cat").level, 1u);
    EXPECT_EQ(g.gold, 0);
    g.gold = train_price(1);  // the price grows with each step
    ASSERT_TRUE(train_hero(g, "cat", 3).ok());
    EXPECT_NEAR(g.gold, 0, 1e-9);
    refused([&] { return train_hero(g, "cat", 0); }, "Not enough gold.");
}

TEST_F(Progression, Evolving) {
    g.gold = 1e9;
    refused([&] { return evolve_hero(g, "cat"); }, "Evolving needs level 20.");
    g.heroes["cat"].level = 25;
    // The level needed follows the tier, 20 for tier 0 and 40 for tier 1, so level 25 is not
    // enough here.
    g.heroes["cat"].tier = 1;
    refused([&] { return evolve_hero(g, "cat"); }, "Evolving needs level 40.");
    g.heroes["dog"].level = 20;
    g.gold = evolve_price(0) - 0.01;
    refused([&] { return evolve_hero(g, "dog"); }, "Not enough gold.");
    g.gold = evolve_price(0);
    ASSERT_TRUE(evolve_hero(g, "dog").ok());
    EXPECT_EQ(g.heroes.at("dog").tier, 1u);
    EXPECT_EQ(g.heroes.at("dog").level, 20u);
    g.gold = 1e9;
    EXPECT_EQ(*level_up_hero(g, "dog", 1), 1u);  // room again below the new cap
}

TEST_F(Progression, RebirthStars) {
    struct Case {
        std::uint32_t cleared, gained;
    };
    // Stage 60 gives 3 stars, and another comes five stages later: 64 still gives 3, 65 gives 4.
    for (auto [cleared, gained] : {Case{60, 3}, Case{64, 3}, Case{65, 4}}) {
        GameState game;
        game.cleared = cleared;
        auto r = rebirth(game);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->gained, gained) << cleared;
        EXPECT_EQ(game.stars, gained);
    }
    g.cleared = 59;
    refused([&] { return rebirth(g); }, "Rebirth opens at stage 60.");
}

TEST_F(Progression, RebirthKeepsLooksAndStartsOver) {
    g.cleared = 60;
    g.record = 61;
    // Bounties open at 65 xp, and xp outlives the rebirth, so the board can be filled again
    // afterwards.
    g.xp = 500;
    g.gold = 12345;
    Hero& h = g.heroes["cat"];
    h.level = 33;
    h.tier = 1;
    h.train = {1, 2, 3, 4};
    h.perks = {1, 0, 0, 0};
    h.hat = "leaf";
    h.fx = "fire";
    h.gear[GearSlot::Ring] = Item{.id = 4};
    g.shop.refreshed_at = 99;
    g.shop.rerolls = 2;
    Bounty reach, wins;
    reach.id = 77;
    reach.task = state::TaskReach{30};
    wins.task = state::TaskWins{};
    wins.progress = 2;
    g.bounties = {reach, wins};

    auto r = rebirth(g);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->hat, "crown");
    EXPECT_EQ(g.gold, 1000);
    EXPECT_EQ(g.cleared, 0u);
    EXPECT_EQ(g.record, 61u);
    EXPECT_EQ(g.xp, 500u);
    EXPECT_EQ(g.rebirths, 1u);
    const Hero& after = g.heroes.at("cat");
    EXPECT_EQ(after.level, 1u);
    EXPECT_EQ(after.tier, 0u);
    EXPECT_EQ(after.train, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(after.perks, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(after.hat, "leaf");
    EXPECT_EQ(after.fx, "fire");
    EXPECT_TRUE(after.gear[GearSlot::Ring]);
    EXPECT_EQ(g.shop.refreshed_at, 0u);
    EXPECT_EQ(g.shop.rerolls, 0u);
    // The reach bounty is gone, the other kept its progress, the board is full again.
    ASSERT_EQ(g.bounties.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<state::TaskWins>(g.bounties[0].task));
    EXPECT_EQ(g.bounties[0].progress, 2u);
    for (const auto& b : g.bounties) EXPECT_NE(b.id, 77u);

    g.cleared = 60;
    auto second = rebirth(g);
    ASSERT_TRUE(second.ok());
    // The first rebirth already gave the crown, so the second names no hat and the list still
    // holds it once.
    EXPECT_EQ(second->hat, std::nullopt);
    EXPECT_EQ(std::count(g.hats.begin(), g.hats.end(), "crown"), 1);
}

}  // namespace
}  // namespace game
