/*
 * Runs the game commands, the idle tick and the treasure offers against the fixture's app and
 * shell. A saved change shows up in three places that the tests compare: the revision number, the
 * stored file and the "game-changed" event to the manager window. Tests set the state directly
 * under its lock and let that lock go before calling in, since the called code needs the same
 * lock.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "care/game_tick.h"
#include "commands/game/game_commands.h"
#include "commands/permissions.h"
#include "commands/manager_fixture.h"
#include "game/save.h"
#include "game/tick.h"
#include "game/view.h"

namespace {

using commands::testing::ManagerFixture;

struct GameCommands : ManagerFixture {
    std::uint32_t rev() { return app->game.lock()->rev; }
    std::size_t changed_events() { return manager_events("game-changed").size(); }
    // Waits for the saver first, since checking too early could miss a write still under way. It
    // tells only that a file exists, so it can't tell a second save from the first.
    bool saved() {
        persist::wait_for_saver();
        return std::filesystem::exists(app->paths.game);
    }
};

TEST_F(GameCommands, ViewWithNothingDueSavesNothing) {
    const std::string cat = add_codex_pet("cat");
    shell.clear_records();  // the import's own view of the new hero
    auto first = call("game_view");
    ASSERT_TRUE(first.ok) << first.error;
    auto second = call("game_view");
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(first.value["rev"], 0u);
    EXPECT_EQ(second.value["rev"], 0u);
    EXPECT_EQ(changed_events(), 0u);
    EXPECT_FALSE(saved());
    // Every library pet has a hero, the default one, which is not stored.
    EXPECT_EQ(first.value["heroes"][cat]["level"], 1u);
    EXPECT_EQ(first.value["heroes"][cat]["levelCost"], 300.0);
    EXPECT_TRUE(app->game.lock()->state.heroes.empty());
    // An account without experience is at level 1, and the shop opens at level 2, so the view
    // carries null and not an empty shop.
    EXPECT_TRUE(first.value["shop"].is_null());
}

TEST_F(GameCommands, ViewRestocksAndFillsTheBoardWhenDue) {
    {
        // 65 points are exactly the start of level 3 (25 + 40). The block ends the lock before the
        // command runs.
        auto game = app->game.lock();
        game->state.xp = 65;  // shop and bounties open
        game->state.salt = 5;
    }
    auto reply = call("game_view");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["rev"], 1u);
    EXPECT_EQ(reply.value["shop"]["offers"].size(), 4u);
    EXPECT_EQ(reply.value["bounties"].size(), 3u);
    const auto events = manager_events("game-changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["rev"], 1u);
    // The event carries the same view as the reply, so a listener needs no further request.
    EXPECT_EQ(events[0].payload["shop"], reply.value["shop"]);
    ASSERT_TRUE(saved());
    auto stored = state::read_game_state(file(app->paths.game));
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(stored->bounties.size(), 3u);
    // Comparing whole states checks that nothing is lost between writing the file and reading it
    // back.
    EXPECT_EQ(*stored, app->game.lock()->state);

    // Nothing is due right after.
    ASSERT_TRUE(call("game_view").ok);
    EXPECT_EQ(changed_events(), 1u);
    EXPECT_EQ(rev(), 1u);
}

TEST_F(GameCommands, SeenEmptiesTheAwaySummaryAndAlwaysSaves) {
    app->game.lock()->state.away = state::Away{.gold = 50, .minutes = 3, .treasures = 2, .treasure_gold = 9};
    auto reply = call("game_seen");
    ASSERT_TRUE(reply.ok) << reply.error;
    // Compared as text, which also pins the key order and the number forms: 0.0 for gold and
    // minutes, a plain 0 for the treasure count.
    EXPECT_EQ(json::write_compact(reply.value["away"]), R"({"gold":0.0,"minutes":0.0,"treasures":0,"treasureGold":0.0})");
    EXPECT_EQ(reply.value["rev"], 1u);
    reply = call("game_seen");  // already empty: saved and announced all the same
    EXPECT_EQ(reply.value["rev"], 2u);
    EXPECT_EQ(changed_events(), 2u);
    EXPECT_TRUE(saved());
}

TEST(GameCommandGrants, OnlyTheManagerMayCall) {
    const auto& grants = commands::app_command_grants();
    for (const char* command : {"game_view", "game_seen"}) {
        EXPECT_TRUE(grants.check(command, "manager").ok()) << command;
        for (const char* other : {"card", "capture", "pet-0a1b2c3d"}) EXPECT_FALSE(grants.check(command, other).ok()) << other;
    }
}

TEST_F(GameCommands, SaveWithTheManagerClosedStillWrites) {
    shell.close_window("manager");
    // With no manager window to tell, each save still raises the revision, and no event is kept
    // for the window.
    game::save_game_and_notify(shell, *app);
    game::save_game_and_notify(shell, *app);
    EXPECT_EQ(rev(), 2u);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(shell.events_for("manager").empty());
}

TEST_F(GameCommands, IdleTickPaysTheEarnersAndAnnounces) {
    const std::string cat = add_codex_pet("cat");
    const std::string fox = add_codex_pet("fox");
    put_out(cat, "00000001");
    put_out(cat, "00000002");
    put_out(fox, "00000003");
    app->settings.lock()->care = false;  // every mood 1.0
    // Adding pets and putting them out can leave events of their own, which would spoil the count
    // of one below.
    shell.clear_records();
    care::run_game_idle_tick(shell, 2.0);
    // Copies the whole game under a short lock, so that the checks below see one consistent
    // moment.
    const state::Game game = *app->game.lock();
    // cat and fox in key order: 1.5 and 1.0 of the base rate of 36, for two minutes.
    const double expected = 1000 + (cat < fox ? (1.5 + 1.0) : (1.0 + 1.5)) * 36 * 2;
    EXPECT_DOUBLE_EQ(game.state.gold, expected);
    EXPECT_DOUBLE_EQ(game.state.away.gold, expected - 1000);
    EXPECT_EQ(game.state.away.minutes, 2.0);
    EXPECT_EQ(game.rev, 1u);
    const auto events = manager_events("game-changed");
    ASSERT_EQ(events.size(), 1u);
    // Income is the rate per minute, 2.5 x 36 = 90, not the 180 paid for the two minutes.
    EXPECT_EQ(events[0].payload["income"], 90.0);
    // Three windows are open, but the cat's two count as one earner.
    EXPECT_EQ(events[0].payload["earners"].size(), 2u);
}

TEST_F(GameCommands, IdleTickWithNobodyOutEarnsNothing) {
    care::run_game_idle_tick(shell, 1.0);
    EXPECT_EQ(app->game.lock()->state.gold, 1000.0);
    // Time away is counted even when no pet earns anything in it.
    EXPECT_EQ(app->game.lock()->state.away.minutes, 1.0);
}

TEST_F(GameCommands, TreasuresGoToTheFirstReadyBottomWindowOfEachEarner) {
    const std::uint32_t first = put_out("l_cat", "00000001");
    const std::uint32_t second = put_out("l_cat", "00000002", {.ready = true});
    const std::uint32_t fox = put_out("l_fox", "00000003", {.ready = true, .lane = state::Lane::Top});  // no treasure up there
    const std::vector<game::Earner> earners = {{"l_cat", 54}, {"l_fox", 36}};
    const auto now = std::chrono::steady_clock::now();
    // Stands in for the random source: a draw of 0 falls below any positive chance, so every
    // eligible earner gets its treasure.
    const auto sure = [] { return std::uint64_t{0}; };
    // The cat's first window isn't ready, so the offer goes to its second. The time is passed in,
    // which lets the later calls move it on without waiting.
    game::offer_treasures(*app, earners, 0.25, 180, now, sure);
    {
        auto offers = app->treasure_offers.lock();
        ASSERT_EQ(offers->size(), 1u);
        EXPECT_EQ(offers->begin()->first, "pet-00000002");
        EXPECT_EQ(offers->begin()->second.amount, 180.0);
    }
    EXPECT_TRUE(shell.channel_texts(first).empty());
    EXPECT_EQ(shell.channel_texts(second), std::vector<std::string>{R"({"type":"treasure","amount":180.0})"});
    EXPECT_TRUE(shell.channel_texts(fox).empty());

    // A pending offer keeps another away; one 180 s old goes.
    game::offer_treasures(*app, earners, 0.25, 200, now + std::chrono::seconds(179), sure);
    // The amount is still 180 and not 200, so a pending offer is neither replaced nor raised.
    EXPECT_EQ(app->treasure_offers.lock()->at("pet-00000002").amount, 180.0);
    const auto never = [] { return ~std::uint64_t{0}; };  // (2^53 - 1) / 2^53 is not below 0.125 x 2
    // An offer expires at exactly 180 seconds. The draw that never succeeds keeps this call from
    // placing a new one, so an empty map proves the removal.
    game::offer_treasures(*app, earners, 2, 200, now + std::chrono::seconds(180), never);
    EXPECT_TRUE(app->treasure_offers.lock()->empty());
    EXPECT_NEAR(game::treasure_amount(7, 2), 302.951173831, 1e-9);  // 5 minutes of 36 x 1.07^5 x 1.2
}

}  // namespace
