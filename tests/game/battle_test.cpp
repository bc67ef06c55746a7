/*
 * Books battles on small hand-built game states and checks both outcomes of a booking: the
 * BattleResult handed back and the GameState changed in place. Most tests start from fresh(),
 * adjust the counters or lists under test, and go through book(), which turns a refused booking
 * into a test failure. The fixed salt makes item draws repeatable, so exact values can be
 * expected. The last two tests check the step tables for battle pace and book ranks, without a
 * game state.
 */
#include "game/battle.h"

#include <gtest/gtest.h>

#include "game/levels_helper.h"

#include "game/milestones.h"
#include "game/random.h"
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

// The record starts equal to cleared, so a first clear also sets a new record unless the test
// raises the record beforehand.
GameState fresh(std::uint32_t cleared = 0) {
    GameState g;
    g.salt = 1;
    g.cleared = cleared;
    g.record = cleared;
    return g;
}

using game::testing::xp_at;

// Changes g in place. After an unexpected refusal the test is marked failed and an empty result
// comes back, so the caller's later checks run without reading a missing value.
BattleResult book(GameState& g, std::uint32_t stage, bool won, BattleReport report = {}, double pace = 1) {
    auto r = book_battle(g, stage, won, report, pace, 0);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? *r : BattleResult{};
}

TEST(BattleBooking, OnlyOpenStagesAreBooked) {
    GameState g = fresh(3);
    // The full copy lets the test prove that a refused booking leaves the whole state untouched,
    // not just the cleared count.
    const GameState before = g;
    // Stages count from 0, so cleared = 3 means stages 0 to 2 are beaten and stage 3 is the next
    // open one. Stage 4 lies one beyond it.
    auto r = book_battle(g, 4, true, {}, 1, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "That stage isn't open yet.");
    EXPECT_EQ(g, before);

    auto first = book(g, 3, true);
    EXPECT_TRUE(first.first_clear);
    EXPECT_EQ(g.cleared, 4u);
}

TEST(BattleBooking, FirstClearsReplaysAndLosses) {
    struct Case {
        const char* name;
        std::uint32_t cleared, stage;
        bool won;
        double pace;
        double gold;
        std::uint32_t xp;
        bool first, record, idle_up;
    };
    // A replay of stage 0 pays 18, half of the base 36, where the first clear pays 14 times the
    // base. Pace scales experience too: at 0.2 the single point of a replay comes out as 0. The
    // idle rate rises in the boss row because cleared goes from 4 to 5, completing a block of
    // five.
    const Case cases[] = {
        {"first clear of stage 0", 0, 0, true, 1, 504, 5, true, true, false},  // 36 x 14
        {"replay of stage 0", 1, 0, true, 1, 18, 1, false, false, false},
        {"quick replay", 1, 0, true, 0.2, 3.6, 0, false, false, false},        // 18 at a fifth of the pace
        {"boss first clear", 4, 4, true, 1, 1321.28237808, 8, true, true, true},  // 36 x 1.07^4 x 2 x 14
        {"lost", 2, 1, false, 1, 0, 0, false, false, false},
    };
    for (const auto& c : cases) {
        GameState g = fresh(c.cleared);
        const double gold_before = g.gold;
        auto r = book(g, c.stage, c.won, {}, c.pace);
        EXPECT_NEAR(r.gold, c.gold, 1e-9) << c.name;
        EXPECT_EQ(r.xp, c.xp) << c.name;
        EXPECT_EQ(g.xp, c.xp) << c.name;
        EXPECT_EQ(r.first_clear, c.first) << c.name;
        EXPECT_EQ(r.new_record, c.record) << c.name;
        EXPECT_EQ(r.idle_up, c.idle_up) << c.name;
        EXPECT_EQ(g.won, c.won ? 1u : 0u) << c.name;
        EXPECT_EQ(g.lost, c.won ? 0u : 1u) << c.name;
        if (!c.won) {
            EXPECT_FALSE(r.item) << c.name;
            EXPECT_EQ(g.rolls, 0u) << c.name;  // no draw for a lost battle
        }
        // A lower bound and not an equality, because a booking can also add the price of a sold
        // drop. The 1e-9 absorbs rounding in the sum.
        EXPECT_GE(g.gold, gold_before + r.gold - 1e-9) << c.name;
    }
}

TEST(BattleBooking, RecordOnlyBeyondTheOldOne) {
    GameState g = fresh(2);
    // The win takes cleared from 2 to 3, far below the record of 10: a first clear without a new
    // record.
    g.record = 10;
    auto r = book(g, 2, true);
    EXPECT_TRUE(r.first_clear);
    EXPECT_FALSE(r.new_record);
    EXPECT_EQ(g.record, 10u);
}

TEST(BattleBooking, BossHatsAndRegions) {
    GameState g = fresh(4);
    auto r = book(g, 4, true);
    EXPECT_EQ(r.hat, "flower");
    EXPECT_EQ(r.next_region, 5u);
    EXPECT_EQ(g.hats, (std::vector<std::string>{"flower"}));

    // With the hat already owned, the result reports none and the list gains no duplicate.
    GameState again = fresh(4);
    again.hats = {"flower"};
    EXPECT_EQ(book(again, 4, true).hat, std::nullopt);
    EXPECT_EQ(again.hats.size(), 1u);

    // Stage 44 ends a block of five like stage 4, so the idle rate rises and the next region
    // starts at 45, but this boss brings no hat.
    GameState late = fresh(44);
    auto r44 = book(late, 44, true);
    EXPECT_TRUE(r44.idle_up);
    EXPECT_EQ(r44.next_region, 45u);
    EXPECT_EQ(r44.hat, std::nullopt);
    EXPECT_TRUE(r44.item);  // a boss first clear always drops

    // The flag comes with the win that takes cleared to 60. The following win, from 60 to 61, does
    // not raise it again.
    GameState g59 = fresh(59);
    EXPECT_TRUE(book(g59, 59, true).rebirth_ready);
    GameState g60 = fresh(60);
    EXPECT_FALSE(book(g60, 60, true).rebirth_ready);
}

TEST(BattleBooking, LuckyReplaysPayTwentyFold) {
    GameState g = fresh(10);
    // One short of twenty: this win is the twentieth counted replay, which makes it the lucky one.
    // Its experience is 4 in place of the usual 1.
    g.replays = 19;
    auto r = book(g, 3, true);
    EXPECT_TRUE(r.lucky);
    EXPECT_NEAR(r.gold, 441.01548, 1e-9);  // 20 x 18 x 1.07^3
    EXPECT_EQ(r.xp, 4u);
    EXPECT_EQ(g.replays, 20u);

    // Stage 4 is a boss stage, so the same count of 19 brings no luck here.
    GameState boss = fresh(10);
    boss.replays = 19;
    auto rb = book(boss, 4, true);
    EXPECT_FALSE(rb.lucky);
    EXPECT_EQ(boss.replays, 19u);  // boss replays are not counted
}

TEST(BattleBooking, KillsFillTheBookAndRecentKinds) {
    GameState g = fresh(1);
    BattleReport report;
    // Malformed entries still use up places among the six: imp, Imp, the empty name, the 25-letter
    // name, elf_m and goblin_2. The second imp is seventh and the orcs come later still, so imp
    // ends at 1 and orc never enters the book.
    report.kills = {"imp", "Imp", "", std::string(25, 'a'), "elf_m", "goblin_2", "imp", "orc", "orc", "orc"};
    auto r = book(g, 0, false, report);
    // Only the first six count; malformed kinds are skipped.
    EXPECT_EQ(g.book.size(), 3u);
    EXPECT_EQ(g.book["imp"], 1u);
    EXPECT_EQ(g.book["elf_m"], 1u);
    EXPECT_EQ(g.book["goblin_2"], 1u);
    EXPECT_EQ(g.recent_kinds, (std::vector<std::string>{"imp", "elf_m", "goblin_2"}));
    EXPECT_TRUE(r.ranks.empty());
    EXPECT_EQ(g.lost, 1u);
}

TEST(BattleBooking, RecentKindsKeepTwelveAndMoveRepeatsToTheEnd) {
    GameState g = fresh(1);
    // Fills the list to its limit with k0 to k11. Seeing k3 again moves it behind k11, still
    // twelve entries; adding "new" then makes thirteen, and the oldest, k0, is dropped.
    for (int i = 0; i < 12; ++i) g.recent_kinds.push_back("k" + std::to_string(i));
    book(g, 0, true, {{"k3", "new"}});
    ASSERT_EQ(g.recent_kinds.size(), 12u);
    EXPECT_EQ(g.recent_kinds.front(), "k1");  // k0 fell out
    EXPECT_EQ(g.recent_kinds[10], "k3");
    EXPECT_EQ(g.recent_kinds[11], "new");
}

TEST(BattleBooking, TheBookHoldsSixtyFourKinds) {
    GameState g = fresh(1);
    // A full book turns away kinds it doesn't know but keeps counting those it holds, so k5 goes
    // from 1 to 2.
    for (int i = 0; i < 64; ++i) g.book["k" + std::to_string(i)] = 1;
    book(g, 0, true, {{"k5", "stranger"}});
    EXPECT_EQ(g.book.size(), 64u);
    // Uses count() because reading with [] would itself insert the missing kind.
    EXPECT_EQ(g.book.count("stranger"), 0u);
    EXPECT_EQ(g.book["k5"], 2u);
}

TEST(BattleBooking, RankRisesAreListedOncePerKind) {
    GameState g = fresh(1);
    // The second imp takes the count from 9 to 10, rank 1, and the third imp adds no further
    // entry. The orc goes from 99 to 100, rank 2. The rises are listed in the order in which they
    // happen, imp before orc.
    g.book["imp"] = 8;
    g.book["orc"] = 99;
    auto r = book(g, 0, true, {{"imp", "imp", "orc", "imp"}});
    ASSERT_EQ(r.ranks.size(), 2u);
    EXPECT_EQ(r.ranks[0], (RankUp{"imp", 1}));
    EXPECT_EQ(r.ranks[1], (RankUp{"orc", 2}));
    EXPECT_EQ(g.book["imp"], 11u);
}

TEST(BattleBooking, BountyProgressByTask) {
    // Stage 9 is both the open stage and a boss, so one flawless win can move the win, boss and
    // flawless tasks together. Cleared only reaches 10, short of the reach task's 20.
    GameState g = fresh(9);
    auto bounty = [](std::uint32_t id, state::Task task, std::uint32_t goal) {
        Bounty b;
        b.id = id;
        b.task = std::move(task);
        b.goal = goal;
        return b;
    };
    g.bounties = {bounty(1, state::TaskWins{}, 5), bounty(2, state::TaskBosses{}, 5), bounty(3, state::TaskKills{"imp"}, 3),
                  bounty(4, state::TaskFlawless{}, 5), bounty(5, state::TaskReach{20}, 5)};
    BattleReport report{{"imp", "imp", "orc", "imp", "imp", "imp", "imp"}, true};
    book(g, 9, true, report);
    EXPECT_EQ(g.bounties[0].progress, 1u);
    EXPECT_EQ(g.bounties[1].progress, 1u);
    EXPECT_EQ(g.bounties[2].progress, 3u);  // five of the first six, held at the goal
    EXPECT_EQ(g.bounties[3].progress, 1u);
    EXPECT_EQ(g.bounties[4].progress, 0u);
    EXPECT_EQ(g.flawless, 1u);

    // A loss still counts kills, nothing else.
    for (auto& b : g.bounties) b.progress = 0;
    // The same report is used again with its flawless flag still set, which shows that the flag
    // counts for nothing in a lost battle.
    book(g, 3, false, report);
    EXPECT_EQ(g.bounties[0].progress, 0u);
    EXPECT_EQ(g.bounties[2].progress, 3u);
    EXPECT_EQ(g.bounties[3].progress, 0u);
}

TEST(BattleBooking, DropsGoToTheBagOrStraightToTheShopkeeper) {
    GameState g = fresh(4);
    auto r = book(g, 4, true);
    ASSERT_TRUE(r.item);
    EXPECT_EQ(g.bag.size(), 1u);
    EXPECT_EQ(g.bag[0], *r.item);
    // The item level equals the index of the stage it dropped on.
    EXPECT_EQ(r.item->ilvl, 4u);
    EXPECT_NE(r.item->rarity, Rarity::Common);  // a boss never drops a common item
    EXPECT_EQ(r.sold, 0);

    GameState full = fresh(4);
    // Twenty items fill the bag of an account without experience, and the 8 points from this
    // battle open no extra room, so the drop has to be sold.
    for (std::uint32_t i = 0; i < 20; ++i) full.bag.push_back(Item{.id = 100 + i});
    const double gold = full.gold;
    auto rf = book(full, 4, true);
    ASSERT_TRUE(rf.item);
    EXPECT_EQ(full.bag.size(), 20u);
    EXPECT_GT(rf.sold, 0);
    EXPECT_DOUBLE_EQ(rf.sold, sell_price(*rf.item, 5, 0));
    // The reward and the sale are separate fields of the result, and the gold grows by both.
    EXPECT_DOUBLE_EQ(full.gold, gold + rf.gold + rf.sold);
}

TEST(BattleBooking, SameSaltSameDrops) {
    GameState a = fresh(4), b = fresh(4);
    EXPECT_EQ(book(a, 4, true).item, book(b, 4, true).item);
    // Equal items alone would not show that the draw counters stay in step; a difference here
    // would make later drops diverge.
    EXPECT_EQ(a.rolls, b.rolls);
}

TEST(BattleBooking, AccountRiseReportsTheUnlocks) {
    GameState g = fresh(4);
    // Level 20 starts at 3040, so the account stands at 3032 and this win lands exactly on the
    // threshold.
    g.xp = xp_at(20) - 8;  // a boss first clear pays 8
    ASSERT_EQ(account_level(g.xp).level, 19u);
    auto r = book(g, 4, true);
    EXPECT_EQ(r.account_up, 20u);
    // "bag" appears twice because level 20 opens two bag extensions, and the list keeps both.
    EXPECT_EQ(r.unlocks, (std::vector<std::string>{"stock:legendary", "bag", "bag", "fx:explosion"}));

    GameState same = fresh(1);
    auto r2 = book(same, 0, true);
    EXPECT_EQ(r2.account_up, std::nullopt);
    EXPECT_TRUE(r2.unlocks.empty());
}

// The pace is the gap in seconds divided by 6, held between 0.2 and 1: 3.0 gives 0.5, while 0.0 is
// lifted to 0.2. With no earlier battle the pace is full.
TEST(BattleBooking, PaceTable) {
    EXPECT_EQ(battle_pace(std::nullopt), 1);
    EXPECT_DOUBLE_EQ(battle_pace(1.2), 0.2);
    EXPECT_DOUBLE_EQ(battle_pace(0.0), 0.2);
    EXPECT_DOUBLE_EQ(battle_pace(3.0), 0.5);
    EXPECT_EQ(battle_pace(6.0), 1);
    EXPECT_EQ(battle_pace(600.0), 1);
}

// Ranks step up at 10, 100 and 1000 kills; 9 and 99 check that the step doesn't come one kill
// early.
TEST(BattleBooking, BookRanks) {
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 0}, {9, 0}, {10, 1}, {99, 1}, {100, 2}, {1000, 3}};
    for (auto [kills, rank] : rows) EXPECT_EQ(book_rank(kills), rank) << kills;
}

}  // namespace
}  // namespace game
