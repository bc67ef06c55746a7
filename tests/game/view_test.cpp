/*
 * Checks how a game state becomes a view. make_game_view takes the state, a rev and the inputs
 * from outside the game (library, care needs, desktop) and works out prices, bonuses and rates;
 * game_view_json then writes the result as text. The library keys decide which heroes appear, and
 * the xp decides whether there is a shop. The JSON tests at the end fix the key order, the number
 * format and what becomes of values that JSON cannot hold.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "game/view.h"

namespace {

using game::GameView;
using game::ViewInputs;
using state::GameState;

// Returns a reference into v, so v must outlive it and a temporary view must not be passed. A
// missing key throws, so the test fails instead of reading another hero.
const game::HeroView& hero_of(const GameView& v, const std::string& key) {
    for (const auto& [k, h] : v.heroes)
        if (k == key) return h;
    throw std::runtime_error("no hero " + key);
}

TEST(GameView, DefaultHeroPrices) {
    GameState g;
    g.gold = 5000;
    const GameView v = game::make_game_view(g, 0, ViewInputs{.library_keys = {"l_cat"}});
    const auto& h = hero_of(v, "l_cat");
    EXPECT_EQ(h.level, 1u);
    EXPECT_EQ(h.cap, 20u);
    EXPECT_EQ(h.level_cost, 300.0);
    EXPECT_FALSE(h.evolve_cost.has_value());
    for (double c : h.train_costs) EXPECT_EQ(c, 900.0);
    // Each level costs 1.135 times the one before, starting at 300. Nine come to 4724.03 and ten
    // to 5661.77, more than the 5000 in hand.
    EXPECT_EQ(h.max_levels, 9u);
    EXPECT_NEAR(h.max_cost, 4724.03, 0.01);
    EXPECT_NEAR(h.cost10, 5661.77, 0.01);
    // The figures above belong to a default hero; making a view must not store one in the game.
    EXPECT_TRUE(g.heroes.empty());
}

TEST(GameView, HeroAtItsCap) {
    GameState g;
    g.heroes["a"] = state::Hero{.level = 20};
    // Level 27 is above the cap of 20. In unsigned numbers 20 - 27 would wrap to a huge count, so
    // the view has to answer 0 levels instead.
    g.heroes["b"] = state::Hero{.level = 27};
    g.heroes["gone"] = state::Hero{.level = 5};
    const GameView v = game::make_game_view(g, 0, ViewInputs{.library_keys = {"a", "b"}});
    ASSERT_EQ(v.heroes.size(), 2u);  // a hero whose pet left the library is not shown
    for (const char* key : {"a", "b"}) {
        const auto& h = hero_of(v, key);
        EXPECT_EQ(h.max_levels, 0u);
        EXPECT_EQ(h.max_cost, 0.0);
        EXPECT_EQ(h.cost10, 0.0);  // no level is left to buy
        ASSERT_TRUE(h.evolve_cost.has_value());
        EXPECT_NEAR(*h.evolve_cost, 9980.77, 0.01);
    }
}

TEST(GameView, CareHeartsAndHappiness) {
    GameState g;
    ViewInputs in{.library_keys = {"happy", "faint", "asleep", "uncared"}};
    // The three bonds fit one heart for every full 30: 150 gives 5, 29.9 gives 0 and 61 gives 2.
    in.needs["happy"] = state::Needs{.food = 60, .energy = 60, .fun = 80, .bond = 150};
    in.needs["faint"] = state::Needs{.food = 60, .energy = 60, .fun = 70, .bond = 29.9};
    // Needs of 90 do not make a sleeping pet happy.
    in.needs["asleep"] = state::Needs{.food = 90, .energy = 90, .fun = 90, .bond = 61, .asleep = true};
    const GameView v = game::make_game_view(g, 0, in);
    EXPECT_EQ(hero_of(v, "happy").hearts, 5u);
    EXPECT_TRUE(hero_of(v, "happy").happy);
    EXPECT_EQ(hero_of(v, "happy").care_buff, 0.08);
    EXPECT_EQ(hero_of(v, "faint").hearts, 0u);
    EXPECT_FALSE(hero_of(v, "faint").happy);
    EXPECT_EQ(hero_of(v, "asleep").hearts, 2u);
    EXPECT_FALSE(hero_of(v, "asleep").happy);
    EXPECT_EQ(hero_of(v, "asleep").care_buff, 0.02);
    EXPECT_EQ(hero_of(v, "uncared").care_buff, 0.0);
}

TEST(GameView, RebirthAccountAndBook) {
    struct Case {
        std::uint32_t cleared, gain, next;
    };
    // Stage 60 gives 3 stars and every five stages one more. At 87 the last full step is 85, so
    // the gain is 3 + 5 = 8 and the next star comes at 90.
    for (const Case& c : {Case{59, 0, 60}, Case{60, 3, 65}, Case{64, 3, 65}, Case{87, 8, 90}}) {
        GameState g;
        g.cleared = c.cleared;
        const GameView v = game::make_game_view(g, 0, {});
        EXPECT_EQ(v.star_gain, c.gain) << c.cleared;
        EXPECT_EQ(v.next_star_at, c.next) << c.cleared;
    }
    GameState g;
    // 1000 xp is 75 past the 925 where level 11 starts, and that level is 175 long. The bonus is
    // 0.0025 for each of the ten levels above the first.
    g.xp = 1000;
    g.book = {{"a", 10}, {"b", 1000}, {"c", 9}};
    GameView v = game::make_game_view(g, 0, {});
    EXPECT_EQ(v.account.level, 11u);
    EXPECT_EQ(v.account.into, 75u);
    EXPECT_EQ(v.account.next, 175u);
    EXPECT_DOUBLE_EQ(v.account.bonus, 0.025);
    // The sum fits 0.001 for a count of 10 and 0.003 for one of 1000, with nothing for 9.
    EXPECT_DOUBLE_EQ(v.book_bonus, 0.004);
    g.book.clear();
    for (int i = 0; i < 40; ++i) g.book["k" + std::to_string(i)] = 5000;
    // Forty entries at 0.003 would come to 0.12, so a ceiling holds the bonus at 0.099.
    EXPECT_DOUBLE_EQ(game::make_game_view(g, 0, {}).book_bonus, 0.099);
}

TEST(GameView, ShopBagAndBounties) {
    GameState g;
    EXPECT_FALSE(game::make_game_view(g, 0, {}).shop.has_value());
    g.xp = 25;  // level 2: the shop, no reroll yet
    g.shop.refreshed_at = 1000;
    g.shop.stock = {std::nullopt};
    GameView v = game::make_game_view(g, 0, {});
    ASSERT_TRUE(v.shop.has_value());
    // The next refresh is 14400 seconds after the last one, at 1000.
    EXPECT_EQ(v.shop->refresh_at, 15400u);
    EXPECT_FALSE(v.shop->reroll_cost.has_value());
    g.xp = 275;  // level 6
    EXPECT_EQ(*game::make_game_view(g, 0, {}).shop->reroll_cost, 540.0);
    g.shop.rerolls = 2;
    EXPECT_EQ(*game::make_game_view(g, 0, {}).shop->reroll_cost, 2160.0);

    const state::Item rare{.rarity = state::Rarity::Rare, .ilvl = 40};
    EXPECT_NEAR(game::sell_price(rare, 35, 2), 16172.41, 0.01);
    // With 20 stages cleared the value stops five levels above them, so an item of level 40 sells
    // like one of level 25.
    EXPECT_EQ(game::sell_price(rare, 20, 2), game::sell_price(state::Item{.rarity = state::Rarity::Rare, .ilvl = 25}, 99, 2));

    const state::Bounty reach{.task = state::TaskReach{30}, .goal = 1, .progress = 0, .gold = 2};
    // A reach bounty is judged by the stages cleared, and its progress of 0 plays no part. The
    // plain bounties below compare progress with goal, where 99 cleared stages do not help.
    EXPECT_FALSE(game::bounty_done(reach, 29));
    EXPECT_TRUE(game::bounty_done(reach, 30));
    EXPECT_DOUBLE_EQ(game::bounty_gold(reach, 0, 0), 72.0);
    EXPECT_DOUBLE_EQ(game::bounty_gold(reach, 1, 0), 72.0);
    EXPECT_NEAR(game::bounty_gold(reach, 11, 0), 141.634897725, 1e-9);  // 2 x 36 x 1.07^10
    EXPECT_NEAR(game::bounty_gold(reach, 0, 1), 79.2, 1e-12);           // a star adds a tenth
    EXPECT_TRUE(game::bounty_done(state::Bounty{.goal = 3, .progress = 3}, 0));
    EXPECT_FALSE(game::bounty_done(state::Bounty{.goal = 3, .progress = 2}, 99));
}

TEST(GameView, LuckyReplaysAndIdleRates) {
    for (std::uint64_t r : {19u, 20u, 24u, 33u}) EXPECT_TRUE(game::lucky_replay(r)) << r;
    for (std::uint64_t r = 0; r <= 18; ++r) EXPECT_FALSE(game::lucky_replay(r)) << r;
    GameState g;
    g.stars = 1;
    const GameView v = game::make_game_view(g, 7, ViewInputs{.library_keys = {}, .needs = {}, .desktop = {}});
    EXPECT_TRUE(v.earners.empty());
    EXPECT_EQ(v.income, 0.0);
    EXPECT_DOUBLE_EQ(v.idle_rate, 36 * 1.1);
    EXPECT_NEAR(v.idle_next, 55.5410485357, 1e-9);  // 36 x 1.07^5 x 1.1
    EXPECT_EQ(v.rev, 7u);
}

TEST(GameViewJson, ExactFormOfASmallGame) {
    GameState g;
    g.gold = 1000;
    g.xp = 25;
    g.shop.refreshed_at = 100;
    g.shop.stock = {state::ShopOffer{state::Item{.id = 3, .slot = state::GearSlot::Ring, .rarity = state::Rarity::Rare,
                                                 .ilvl = 1, .base = 2, .quality = 4, .effect = state::ItemEffect::Burn},
                                     720.0},
                    std::nullopt};
    g.bag = {state::Item{.id = 2}};
    g.book = {{"imp", 3}, {"Bat", 1}};
    g.bounties = {state::Bounty{.id = 1, .task = state::TaskKills{"imp"}, .goal = 15, .gold = 2.5, .xp = 10},
                  state::Bounty{.id = 2, .task = state::TaskWins{}, .goal = 20, .progress = 20, .gold = 3, .xp = 10,
                                .item = state::Rarity::Epic}};
    ViewInputs in{.library_keys = {"l_cat"}};
    in.desktop = {{"l_cat", std::nullopt}};
    const std::string text = game::game_view_json(game::make_game_view(g, 4, in));
    // With 1000 gold two levels fit, 300 + 340.5, since a third at about 386 would pass it. The
    // outer gold of a bounty is its own gold times the base of 36, so 2.5 gives 90. The book is
    // written in sorted order and not as it was filled, and Bat sorts before imp.
    EXPECT_EQ(text,
              R"({"gold":1000.0,"income":54.0,"earners":["l_cat"],"idleRate":36.0,"idleNext":50.491862305200016,)"
              R"("heroes":{"l_cat":{"level":1,"tier":0,"cap":20,"train":[0,0,0,0],"hat":null,)"
              R"("gear":{"weapon":null,"helmet":null,"armor":null,"pants":null,"gloves":null,"boots":null,"necklace":null,"ring":null},)"
              R"("perks":[0,0,0,0],"fx":null,"careBuff":0.0,"hearts":0,"happy":false,"levelCost":300.0,)"
              R"("cost10":5661.768445184693,"maxLevels":2,"maxCost":640.4999999999999,"evolveCost":null,)"
              R"("trainCosts":[900.0,900.0,900.0,900.0]}},)"
              R"("cleared":0,"record":0,"stars":0,"rebirths":0,"starGain":0,"nextStarAt":60,"hats":[],"party":[],)"
              R"("reserve":null,"won":0,"lost":0,"lucky":false,)"
              R"("away":{"gold":0.0,"minutes":0.0,"treasures":0,"treasureGold":0.0},"rev":4,)"
              R"("account":{"level":2,"xp":25,"into":0,"next":40,"bonus":0.0025},)"
              R"("bag":[{"item":{"id":2,"slot":"weapon","rarity":"common","ilvl":0,"base":0,"quality":0,"effect":null,"locked":false},"sell":180.0}],)"
              R"("bagCap":20,)"
              R"("shop":{"offers":[{"item":{"id":3,"slot":"ring","rarity":"rare","ilvl":1,"base":2,"quality":4,"effect":"burn","locked":false},"price":720.0},null],)"
              R"("refreshAt":14500,"rerollCost":null},)"
              R"("book":{"Bat":1,"imp":3},"bookBonus":0.0,)"
              R"("bounties":[{"bounty":{"id":1,"task":{"type":"kills","kind":"imp"},"goal":15,"progress":0,"gold":2.5,"xp":10,"item":null},"gold":90.0,"done":false},)"
              R"({"bounty":{"id":2,"task":{"type":"wins"},"goal":20,"progress":20,"gold":3.0,"xp":10,"item":"epic"},"gold":108.0,"done":true}]})");
}

TEST(GameViewJson, NumbersThatAreNotFiniteAreNull) {
    GameState g;
    g.gold = std::numeric_limits<double>::infinity();
    // The largest possible step count drives the fourth price past the range of a double, to
    // infinity. JSON has no infinity, so that one price becomes null and its neighbours keep their
    // numbers.
    g.heroes["a"] = state::Hero{.train = {0, 0, 0, 4294967295u}};
    const json::Value v = game::game_view_value(game::make_game_view(g, 0, ViewInputs{.library_keys = {"a"}}));
    const std::string text = json::write_compact(v);
    EXPECT_NE(text.find(R"("gold":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("trainCosts":[900.0,900.0,900.0,null])"), std::string::npos);
}

}  // namespace
