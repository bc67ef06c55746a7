/*
 * Checks the upkeep that fills the shop and the bounty board, and the random rolls behind both.
 * The randomness comes from the salt and the roll counter inside the GameState, so a test that
 * starts from salted sees the same items and bounties in every run, and a loop over one state
 * walks on through the stream. The account's xp decides what is open, and the restock and refill
 * functions answer whether they changed anything.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "game/milestones.h"
#include "game/random.h"
#include "game/upkeep.h"

namespace {

using state::GameState;

// Amounts of xp for account levels. kLevel11 lies 75 into its level, which starts at 925; the
// others are the first xp of theirs, so one less is the level below.
constexpr std::uint32_t kLevel2 = 25, kLevel3 = 65, kLevel6 = 275, kLevel11 = 1000, kLevel12 = 1100, kLevel20 = 3040;

GameState salted(std::uint32_t xp = 0) {
    GameState g;
    g.salt = 1;
    g.xp = xp;
    return g;
}

TEST(GameRandom, KnownStream) {
    EXPECT_EQ(game::splitmix64(0), 0xE220A8397B1DCDAFull);
    GameState g = salted();
    EXPECT_EQ(game::next_game_random(g), 0xE9FD6049D65AF21Eull);
    EXPECT_EQ(game::next_game_random(g), 0xE06DD043328BD285ull);
    EXPECT_EQ(game::next_game_random(g), 0xEC4C5BEE627011B3ull);
    EXPECT_EQ(g.rolls, 3u);

    GameState h = salted();
    const state::Item item = game::roll_item(h, 5, game::ItemSource::Normal);
    // One item takes four numbers from the stream, so a draw added to roll_item would shift the
    // later rolls and break this figure.
    EXPECT_EQ(item, (state::Item{.id = 1, .slot = state::GearSlot::Necklace, .rarity = state::Rarity::Rare, .ilvl = 5,
                                 .base = 179, .quality = 7}));
    EXPECT_EQ(h.rolls, 4u);
    // next_item holds the last id handed out: after the item with id 1 it is 1.
    EXPECT_EQ(h.next_item, 1u);
}

TEST(GameRandom, WeightsOfZeroAreNeverChosen) {
    GameState g = salted();
    const double weights[] = {0, 3, 0, 1, 0};
    for (int i = 0; i < 500; ++i) {
        const std::size_t pick = game::pick_weighted(g, weights);
        EXPECT_TRUE(pick == 1 || pick == 3) << pick;
    }
    for (int i = 0; i < 300; ++i) {
        const auto offer = game::roll_shop_offer(g);  // below "stock:epic"
        EXPECT_LT(offer.item.rarity, state::Rarity::Epic);
    }
}

TEST(GameRandom, ShopOfferPrice) {
    GameState g = salted();
    g.cleared = 40;
    g.stars = 2;
    state::ShopOffer offer;
    // The price depends on the rarity, so offers are rolled until a rare one comes. Its price is
    // that of offer_price(2, 40, 5).
    do offer = game::roll_shop_offer(g);
    while (offer.item.rarity != state::Rarity::Rare);
    EXPECT_NEAR(offer.price, 64689.66, 0.01);
    EXPECT_EQ(offer.item.ilvl, 40u);
}

TEST(ShopRestock, NothingBeforeTheShopOpens) {
    GameState g = salted(kLevel2 - 1);
    EXPECT_FALSE(game::restock_shop_if_due(g, 1000));
    EXPECT_TRUE(g.shop.stock.empty());
    EXPECT_EQ(g.shop.refreshed_at, 0u);
    g.xp = kLevel2;
    EXPECT_TRUE(game::restock_shop_if_due(g, 1000));
    EXPECT_EQ(g.shop.stock.size(), 4u);
    EXPECT_EQ(g.shop.refreshed_at, 1000u);
}

TEST(ShopRestock, Timing) {
    struct Case {
        std::uint64_t refreshed_at, now;
        bool due;
    };
    // A restock is due 14400 seconds after the last one. A refresh time in the future, as after a
    // clock set back, is tolerated up to 14400 seconds ahead and counts as due beyond that. In the
    // last case refreshed_at + 14400 would wrap round to a small number and look due, so the times
    // cannot be compared by that sum.
    const Case cases[] = {
        {100000, 100000 + 14400, true},  {100000, 100000 + 14399, false}, {100000 + 14400, 100000, false},
        {100000 + 14401, 100000, true},  {UINT64_MAX, 5, true},           {UINT64_MAX - 10, UINT64_MAX - 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.refreshed_at) + " at " + std::to_string(c.now));
        GameState g = salted(kLevel6);
        g.shop.stock.assign(4, std::nullopt);
        g.shop.refreshed_at = c.refreshed_at;
        g.shop.rerolls = 3;
        EXPECT_EQ(game::restock_shop_if_due(g, c.now), c.due);
        EXPECT_EQ(g.shop.rerolls, c.due ? 0u : 3u);
        EXPECT_EQ(g.shop.refreshed_at, c.due ? c.now : c.refreshed_at);
        // A timed restock fills every place; a sold-out shop waits for it.
        EXPECT_EQ(std::count(g.shop.stock.begin(), g.shop.stock.end(), std::nullopt), c.due ? 0 : 4);
    }
}

TEST(ShopRestock, ANewShopSlotAddsOneOfferAtTheEnd) {
    GameState g = salted(kLevel11);
    ASSERT_TRUE(game::restock_shop_if_due(g, 50000));
    g.shop.stock[1].reset();  // bought
    const auto before = g.shop.stock;
    g.xp = kLevel12;
    EXPECT_TRUE(game::restock_shop_if_due(g, 50001));
    ASSERT_EQ(g.shop.stock.size(), 5u);
    // The bought place stays empty and the refresh time stays 50000, so a new place neither
    // refills the shop nor delays the next timed restock.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), g.shop.stock.begin()));
    EXPECT_TRUE(g.shop.stock[4].has_value());
    EXPECT_EQ(g.shop.refreshed_at, 50000u);
    EXPECT_FALSE(game::restock_shop_if_due(g, 50002));
}

TEST(BountyRefill, OpensAtLevelThreeAndKeepsThree) {
    GameState g = salted(kLevel3 - 1);
    EXPECT_FALSE(game::refill_bounties(g));
    EXPECT_TRUE(g.bounties.empty());
    g.xp = kLevel3;
    EXPECT_TRUE(game::refill_bounties(g));
    ASSERT_EQ(g.bounties.size(), 3u);
    EXPECT_EQ(g.bounties[0].id, 1u);
    EXPECT_EQ(g.bounties[2].id, 3u);
    EXPECT_EQ(g.next_bounty, 3u);
    EXPECT_FALSE(game::refill_bounties(g));
    const auto kept = g.bounties[2];
    g.bounties.erase(g.bounties.begin());  // claimed
    EXPECT_TRUE(game::refill_bounties(g));
    ASSERT_EQ(g.bounties.size(), 3u);
    // Removing the first bounty moves this one from place 2 to 1. The new one joins at the end
    // with id 4, not with the freed 1.
    EXPECT_EQ(g.bounties[1], kept);
    EXPECT_EQ(g.bounties[2].id, 4u);
}

TEST(BountyRefill, RowsKindsAndItems) {
    // Many boards from one stream: every bounty follows its row.
    GameState g = salted(kLevel20);
    g.cleared = 10;
    g.recent_kinds = {"mimic", "imp", "dragon", "chort"};
    bool saw_kills = false, saw_item = false, saw_reach = false;
    for (int round = 0; round < 200; ++round) {
        g.bounties.clear();
        ASSERT_TRUE(game::refill_bounties(g));
        std::vector<std::string> kinds;
        for (const state::Bounty& b : g.bounties) {
            EXPECT_EQ(b.progress, 0u);
            if (b.item) {
                saw_item = true;
                EXPECT_TRUE(*b.item == state::Rarity::Uncommon || *b.item == state::Rarity::Rare ||
                            *b.item == state::Rarity::Epic);
            }
            if (const auto* reach = std::get_if<state::TaskReach>(&b.task)) {
                saw_reach = true;
                // With 10 stages cleared the target lies 2 or 3 further on, and the further one
                // pays more.
                EXPECT_TRUE(reach->stage == 12 || reach->stage == 13);
                EXPECT_EQ(b.goal, 1u);
                EXPECT_EQ(b.gold, reach->stage == 12 ? 6.0 : 10.0);
            }
            if (const auto* kills = std::get_if<state::TaskKills>(&b.task)) {
                saw_kills = true;
                EXPECT_TRUE(kills->kind == "imp" || kills->kind == "chort") << kills->kind;
                // The list of kinds starts empty for each board, so a kind may return on a later
                // board but not twice on one.
                EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), kills->kind) == kinds.end());
                kinds.push_back(kills->kind);
                EXPECT_TRUE(b.goal == 15 || b.goal == 25 || b.goal == 40);
            }
        }
    }
    // Without these flags the checks inside the branches could pass by never running.
    EXPECT_TRUE(saw_kills && saw_item && saw_reach);
}

TEST(BountyRefill, NoKillsWithoutKinds) {
    for (const auto& recent : {std::vector<std::string>{}, std::vector<std::string>{"mimic", "dragon"}}) {
        GameState g = salted(kLevel3);
        g.recent_kinds = recent;
        for (int round = 0; round < 100; ++round) {
            g.bounties.clear();
            game::refill_bounties(g);
            for (const state::Bounty& b : g.bounties) EXPECT_FALSE(std::holds_alternative<state::TaskKills>(b.task));
        }
    }
    GameState g = salted(kLevel3);
    g.recent_kinds = {"mimic", "imp", "dragon", "chort"};
    // chort is already on the board, and mimic and dragon are not offered as targets, which leaves
    // imp.
    g.bounties = {state::Bounty{.id = 9, .task = state::TaskKills{"chort"}}};
    EXPECT_EQ(game::bounty_kinds(g), std::vector<std::string>{"imp"});
}

}  // namespace
