/*
 * Runs player actions through run_game_action and checks the booked outcome, the game left behind
 * and the wording of refusals. The fixture holds one game at a fixed time: ok() applies an action
 * that must succeed, refused() one that must fail and change nothing beyond upkeep. Steps within a
 * test share that game, so later checks depend on what earlier ones left. Features are opened by
 * writing xp, cleared or gold straight into the state.
 */
#include "game/act_rules.h"

#include <gtest/gtest.h>

#include "game/levels_helper.h"

#include "game/milestones.h"
#include "game/random.h"
#include "game/upkeep.h"
#include "game/view.h"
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

using game::testing::xp_at;

Item item(std::uint32_t id, GearSlot slot = GearSlot::Ring, Rarity rarity = Rarity::Common, bool locked = false) {
    Item i;
    i.id = id;
    i.slot = slot;
    i.rarity = rarity;
    i.locked = locked;
    return i;
}

// A game far from any due restock or refill: the shop was restocked just now
// and the account is below the bounty board.
struct ActRules : ::testing::Test {
    GameState g;
    static constexpr std::uint64_t kNow = 1'000'000;

    void SetUp() override {
        g.salt = 1;
        g.shop.refreshed_at = kNow;
    }

    // The clock stands still at kNow, so no timed restock falls due between the steps of a test.
    base::Result<ActBooking> run(GameAction action) { return run_game_action(g, action, kNow); }

    // A refusal leaves the game as the course's upkeep left it.
    void refused(GameAction action, std::string_view sentence) {
        // Upkeep runs even when the action fails, so it is replayed on a copy before comparing. At
        // account level 5 with an empty board, for example, a refused action still leaves new
        // bounties behind, and a plain copy of the game would not match.
        GameState before = g;
        restock_shop_if_due(before, kNow);
        refill_bounties(before);
        auto r = run(std::move(action));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, sentence);
        EXPECT_EQ(g, before);
    }

    // ASSERT macros need a void function, so a failure is recorded with EXPECT and an empty
    // outcome is returned, letting the calling test carry on.
    ActOutcome ok(GameAction action) {
        auto r = run(std::move(action));
        EXPECT_TRUE(r.ok()) << r.error().message;
        return r.ok() ? r->outcome : ActOutcome{};
    }

    void fill_bag(std::size_t n) {
        // Ids start at 1000 to stay clear of the small ids the tests pick by hand. Items are added
        // to whatever the bag already holds.
        for (std::size_t i = 0; i < n; ++i) g.bag.push_back(item(1000 + static_cast<std::uint32_t>(i)));
    }
};

// --- gear and the bag ------------------------------------------------------------

TEST_F(ActRules, EquipSwapsWithWhatWasWorn) {
    g.bag = {item(1), item(2), item(3, GearSlot::Boots)};
    auto out = ok(act::EquipItem{"cat", 1});
    EXPECT_EQ(out.item, item(1));
    EXPECT_EQ(g.heroes.at("cat").level, 1u);  // created with the default values
    EXPECT_EQ(g.heroes.at("cat").gear[GearSlot::Ring], item(1));
    // The bag is {2, 3} here. Ring 2 leaves it, then ring 1 comes back at the end, giving {3, 1}.
    ok(act::EquipItem{"cat", 2});
    EXPECT_EQ(g.heroes.at("cat").gear[GearSlot::Ring], item(2));
    ASSERT_EQ(g.bag.size(), 2u);
    EXPECT_EQ(g.bag[0].id, 3u);
    EXPECT_EQ(g.bag[1].id, 1u);  // the old ring went to the end
    refused(act::EquipItem{"cat", 9}, "That item isn't in the bag.");
}

TEST_F(ActRules, EquipSwapWorksWithAFullBag) {
    // 19 fillers and ring 1 make a full bag of 20. The swap takes one item out and puts one in, so
    // it needs no free place.
    fill_bag(19);
    g.bag.push_back(item(1, GearSlot::Ring, Rarity::Rare, true));
    g.heroes["cat"].gear[GearSlot::Ring] = item(2);
    ok(act::EquipItem{"cat", 1});
    EXPECT_EQ(g.bag.size(), 20u);
    EXPECT_TRUE(g.heroes["cat"].gear[GearSlot::Ring]->locked);  // locked items may be worn
}

TEST_F(ActRules, UnequipNeedsRoomAndSomethingWorn) {
    g.heroes["cat"].gear[GearSlot::Boots] = item(5, GearSlot::Boots);
    fill_bag(20);
    // Both reasons apply, as the bag is full and no helmet is worn. The bag is checked first, so
    // its sentence is the one given.
    refused(act::Unequip{"cat", GearSlot::Helmet}, "The bag is full: sell something first.");
    g.bag.pop_back();
    refused(act::Unequip{"cat", GearSlot::Helmet}, "Nothing is worn there.");
    // An unknown hero counts as wearing nothing, and the refusal must not create an entry for it.
    refused(act::Unequip{"dog", GearSlot::Boots}, "Nothing is worn there.");
    EXPECT_EQ(g.heroes.count("dog"), 0u);
    auto out = ok(act::Unequip{"cat", GearSlot::Boots});
    EXPECT_EQ(out.item->id, 5u);
    EXPECT_EQ(g.bag.back().id, 5u);
    EXPECT_FALSE(g.heroes["cat"].gear[GearSlot::Boots]);
}

TEST_F(ActRules, SellPassesOverLockedAndRepeatedIds) {
    g.cleared = 10;
    Item high = item(1, GearSlot::Weapon, Rarity::Uncommon);
    high.ilvl = 30;
    // With cleared at 10, the weapon of ilvl 30 must sell for the price of the same weapon at ilvl
    // 15.
    Item as_if = high;
    as_if.ilvl = 15;
    g.bag = {high, item(2, GearSlot::Ring, Rarity::Common, true), item(3)};
    const double gold = g.gold;
    // Only item 1 is sold, and it is paid once: the second 1 finds nothing left, 2 is locked and
    // 99 is not in the bag. Items 2 and 3 stay in their order.
    auto out = ok(act::Sell{{1, 1, 2, 99}});
    EXPECT_DOUBLE_EQ(out.gold, sell_price(as_if, 10, 0));
    EXPECT_DOUBLE_EQ(g.gold, gold + out.gold);
    ASSERT_EQ(g.bag.size(), 2u);
    EXPECT_EQ(g.bag[0].id, 2u);
    // A sale that would sell nothing is an error, not a success worth 0 gold.
    refused(act::Sell{{2}}, "Nothing to sell (locked items stay).");
    refused(act::Sell{}, "Nothing to sell (locked items stay).");
}

TEST_F(ActRules, LockFindsBagAndWornItems) {
    g.bag = {item(1)};
    g.heroes["cat"].gear[GearSlot::Ring] = item(2);
    // The outcome carries the item with its new flag, and the stored item must change too, whether
    // it lies in the bag or is worn.
    EXPECT_TRUE(ok(act::Lock{1, true}).item->locked);
    EXPECT_TRUE(g.bag[0].locked);
    EXPECT_TRUE(ok(act::Lock{2, true}).item->locked);
    EXPECT_TRUE(g.heroes["cat"].gear[GearSlot::Ring]->locked);
    ok(act::Lock{2, true});  // the same value again succeeds
    EXPECT_FALSE(ok(act::Lock{2, false}).item->locked);
    refused(act::Lock{3, true}, "No such item.");
}

// --- the shop -----------------------------------------------------------------------

TEST_F(ActRules, ShopBuyRules) {
    refused(act::ShopBuy{0}, "The shop isn't open yet.");
    g.xp = xp_at(2);
    ShopOffer offer{item(7), 500};
    // Slot 1 is empty and index 4 is one past the end of the four slots. Both are answered as sold
    // out.
    g.shop.stock = {offer, std::nullopt, ShopOffer{item(8), 1}, ShopOffer{item(9), 1}};
    refused(act::ShopBuy{1}, "That's sold out.");
    refused(act::ShopBuy{4}, "That's sold out.");
    // One gold short with a full bag: gold is checked before room. At exactly 500 the price is
    // met, and the bag becomes the reason.
    g.gold = 499;
    fill_bag(20);
    refused(act::ShopBuy{0}, "Not enough gold.");
    g.gold = 500;
    refused(act::ShopBuy{0}, "The bag is full: sell something first.");
    g.bag.clear();
    auto out = ok(act::ShopBuy{0});
    EXPECT_DOUBLE_EQ(out.gold, -500);
    EXPECT_EQ(g.gold, 0);
    EXPECT_EQ(out.item, item(7));
    EXPECT_EQ(g.bag, std::vector<Item>{item(7)});
    ASSERT_EQ(g.shop.stock.size(), 4u);
    // The bought slot is emptied, not erased, so the offers after it keep their indexes.
    EXPECT_FALSE(g.shop.stock[0]);
    EXPECT_EQ(g.shop.stock[2]->item, item(8));
}

TEST_F(ActRules, EarlyRestockDoublesUntilTheTimedOne) {
    g.xp = xp_at(5);
    refused(act::ShopReroll{}, "Restocking early isn't open yet.");
    g.xp = xp_at(6);
    // Pays for the first restock at 540 and the second at double that, 1080. The 100 left over is
    // too little for a third.
    g.gold = 540 + 1080 + 100;
    g.shop.stock = {std::nullopt};
    EXPECT_DOUBLE_EQ(ok(act::ShopReroll{}).gold, -540);
    EXPECT_EQ(g.shop.stock.size(), 4u);
    for (const auto& s : g.shop.stock) EXPECT_TRUE(s);
    EXPECT_EQ(g.shop.rerolls, 1u);
    EXPECT_EQ(g.shop.refreshed_at, kNow);
    EXPECT_DOUBLE_EQ(ok(act::ShopReroll{}).gold, -1080);
    refused(act::ShopReroll{}, "Not enough gold.");

    // When the timed restock is due, the course restocks first and the
    // early one is charged at the base cost.
    g.gold = 540;
    // The timed restock clears the count of 2 early ones, so the price falls back to 540 and the
    // count ends at 1. Without that reset, 540 gold would not be enough.
    auto r = run_game_action(g, act::ShopReroll{}, kNow + 14400);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_DOUBLE_EQ(r->outcome.gold, -540);
    EXPECT_EQ(g.shop.rerolls, 1u);
}

// --- perks, reserve, hit effects -----------------------------------------------------

TEST_F(ActRules, PerkRows) {
    // Row 4 and choice 9 are both out of range, and the row is reported first. Rows run from 0 to
    // 3 and choices from 0 to 2. Choice 3 is called unknown even though row 0 is still closed.
    refused(act::PickPerk{"cat", 4, 9}, "No such row.");
    refused(act::PickPerk{"cat", 0, 3}, "No such perk.");
    refused(act::PickPerk{"cat", 0, 1}, "That row opens at evolution 1.");
    EXPECT_EQ(g.heroes.count("cat"), 0u);
    // Choice 0 is accepted in the row that just refused choice 1, and this first success creates
    // the hero.
    ok(act::PickPerk{"cat", 0, 0});
    EXPECT_EQ(g.heroes.at("cat").perks, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // Tier 3 is enough for rows 0 and 1 but one short of row 2, which opens at 4.
    g.heroes["cat"].tier = 3;
    ok(act::PickPerk{"cat", 0, 2});
    ok(act::PickPerk{"cat", 1, 1});
    refused(act::PickPerk{"cat", 2, 1}, "That row opens at evolution 4.");
    EXPECT_EQ(g.heroes.at("cat").perks, (std::array<std::uint8_t, 4>{2, 1, 0, 0}));
}

TEST_F(ActRules, Reserve) {
    g.reserve = "dog";
    g.xp = xp_at(7);
    refused(act::SetReserve{"cat"}, "The reserve opens at account level 8.");
    // Clearing the reserve works at level 7, although filling it needs level 8.
    ok(act::SetReserve{});
    EXPECT_EQ(g.reserve, std::nullopt);
    g.xp = xp_at(8);
    g.party = {"cat"};
    refused(act::SetReserve{"cat"}, "That hero is already in the party.");
    ok(act::SetReserve{"dog"});
    EXPECT_EQ(g.reserve, "dog");
    // Naming a hero as reserve does not create its entry, unlike picking a perk or setting a hit
    // effect.
    EXPECT_EQ(g.heroes.count("dog"), 0u);
}

TEST_F(ActRules, HitEffects) {
    g.xp = xp_at(3);
    refused(act::SetFx{"cat", "fire"}, "That hit effect isn't open yet.");
    g.xp = xp_at(4);
    ok(act::SetFx{"cat", "fire"});
    EXPECT_EQ(g.heroes.at("cat").fx, "fire");
    // The prefixed name and an unknown effect get the same sentence as one that is still closed.
    refused(act::SetFx{"cat", "fx:fire"}, "That hit effect isn't open yet.");
    refused(act::SetFx{"cat", "sparkle"}, "That hit effect isn't open yet.");
    // Clearing the effect needs no unlock, and it creates the hero if there was none.
    ok(act::SetFx{"dog", std::nullopt});
    EXPECT_EQ(g.heroes.at("dog").fx, std::nullopt);
}

TEST_F(ActRules, HeroKeysThatMustBeLibraryPets) {
    // The key is read within the same expression as the temporary action, so a pointer into that
    // action is still valid. Null means the action names no hero.
    EXPECT_EQ(*hero_key_of(act::EquipItem{"a", 1}), "a");
    EXPECT_EQ(*hero_key_of(act::SetReserve{"b"}), "b");
    EXPECT_EQ(hero_key_of(act::SetReserve{}), nullptr);
    EXPECT_EQ(hero_key_of(act::Sell{}), nullptr);
    EXPECT_EQ(hero_key_of(act::Lock{1, true}), nullptr);
}

// --- bounties -------------------------------------------------------------------------

TEST_F(ActRules, BountyClaims) {
    Bounty reach;
    reach.id = 1;
    reach.task = state::TaskReach{10};
    reach.goal = 1;
    reach.gold = 2;
    reach.xp = 4;
    Bounty wins;
    wins.id = 2;
    wins.task = state::TaskWins{};
    wins.goal = 3;
    wins.progress = 2;
    wins.item = Rarity::Epic;
    g.bounties = {reach, wins};
    // The reach bounty is judged by g.cleared, not by its progress field: 9 is refused and 10 is
    // enough. The wins bounty stands at 2 of 3.
    g.cleared = 9;
    refused(act::ClaimBounty{7}, "No such bounty.");
    refused(act::ClaimBounty{1}, "That bounty isn't done yet.");
    refused(act::ClaimBounty{2}, "That bounty isn't done yet.");
    g.cleared = 10;
    const double gold = g.gold;
    auto out = ok(act::ClaimBounty{1});
    EXPECT_NEAR(out.gold, 132.369063294, 1e-9);  // 2 x 36 x 1.07^9: the base of stage 9, the highest cleared
    EXPECT_DOUBLE_EQ(g.gold, gold + out.gold);
    EXPECT_EQ(out.xp, 4u);
    EXPECT_EQ(g.xp, 4u);
    ASSERT_EQ(g.bounties.size(), 1u);  // below account level 3 nothing is refilled

    g.bounties[0].progress = 3;
    fill_bag(20);
    // The refusal must leave the finished bounty on the board, so it can be claimed once there is
    // room.
    refused(act::ClaimBounty{2}, "Make room in the bag first: this one pays an item.");
    g.bag.clear();
    auto paid = ok(act::ClaimBounty{2});
    ASSERT_TRUE(paid.item);
    EXPECT_EQ(paid.item->rarity, Rarity::Epic);  // even before "stock:epic"
    // The item's ilvl equals the 10 stages cleared.
    EXPECT_EQ(paid.item->ilvl, 10u);
    // An epic item has an effect exactly when its slot is Ring. Which slot comes up is left to the
    // roll, so the check holds for each of them.
    EXPECT_EQ(paid.item->effect.has_value(), paid.item->slot == GearSlot::Ring);
    EXPECT_EQ(g.bag.back(), *paid.item);
}

TEST_F(ActRules, BountyRingsTakeTheBountysRarityRule) {
    // Over many salts, an epic bounty ring always has an effect and an
    // uncommon one never has.
    for (std::uint64_t salt = 1; salt < 200; ++salt) {
        for (Rarity rarity : {Rarity::Uncommon, Rarity::Epic}) {
            GameState game;
            game.salt = salt;
            game.shop.refreshed_at = kNow;
            Bounty b;
            b.id = 1;
            b.task = state::TaskWins{};
            // A goal of 0 makes the bounty claimable with no wins.
            b.goal = 0;
            b.item = rarity;
            game.bounties = {b};
            auto r = run_game_action(game, act::ClaimBounty{1}, kNow);
            ASSERT_TRUE(r.ok());
            const Item& it = *r->outcome.item;
            if (it.slot == GearSlot::Ring) EXPECT_EQ(it.effect.has_value(), rarity == Rarity::Epic) << salt;
            else EXPECT_FALSE(it.effect) << salt;
        }
    }
}

TEST_F(ActRules, ClaimThatRaisesTheLevelRefillsTheBoard) {
    Bounty b;
    b.id = 1;
    b.task = state::TaskWins{};
    b.goal = 0;
    b.xp = 1;
    g.bounties = {b};
    // One xp below level 3, so the bounty's single point crosses the line. The refill must come
    // after the payout: the claim empties the board, and the same call fills it with three.
    g.xp = xp_at(3) - 1;
    g.recent_kinds = {"imp"};
    // Calls run() directly because ok() returns only the outcome and drops xp_before and xp_after.
    auto r = run(act::ClaimBounty{1});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(account_level(r->xp_before).level, 2u);
    EXPECT_EQ(account_level(r->xp_after).level, 3u);
    EXPECT_EQ(g.bounties.size(), 3u);
}

}  // namespace
}  // namespace game
