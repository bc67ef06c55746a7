// A new player's first session of the Quest game with only the two starter
// pets, played as the Quest tab plays it: every change goes through the game
// commands; the default party, the fights and the push mode are the tab's
// own (run by web/scripts/quest-fight.ts beside the test); the bookings,
// prices, idle gold and unlocks are the back end's. Time is played, not
// waited for: each battle is booked with the pace of the gap that the fights
// and their pauses took, the views and the care thread's game pass (every
// 15 s of play) see the played time, so that the run is the same every time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/game/game_commands.h"
#include "game/battle.h"
#include "game/battle_report.h"
#include "game/save.h"
#include "game/tick.h"
#include "library/pet_library.h"
#include "support/session_services.h"
#include "windows/pet_fixture.h"

namespace {

using testing_support::Child;
using windows::testing::PetCommandFixture;

constexpr std::uint64_t kStartUnix = 1'800'000'000;

// Seconds of play until each step of a new player's way, -1 when never.
struct Reached {
    double stage2 = -1;      // the second stage cleared
    double shop = -1;        // the shop open (account level 2)
    double bounties = -1;    // the bounty board open (account level 3)
    double first_boss = -1;  // the first region's boss beaten
};

struct NewPlayer : PetCommandFixture {
    std::unique_ptr<Child> fighter;
    double played = 0;        // seconds of play
    double next_pass = 15;    // the care thread's next game pass
    std::optional<double> last_battle;
    std::uint32_t seed = 20261218;
    std::uint32_t battles = 0, losses = 0, levels_bought = 0;

    void SetUp() override {
        PetCommandFixture::SetUp();
        app->settings.lock()->quest = true;
        app->game.lock()->state.salt = 0x5eed'0001;
        {
            auto lib = app->library.lock();
            library::forget_pet(*lib, "l_cat");
            library::forget_pet(*lib, "l_dog");
        }
        // The starters as the first launch imports them: their kinds name no
        // class, so their keys choose one.
        windows::testing::add_library_pet(*app, "l_mochi", "Mochi", "cat");
        windows::testing::add_library_pet(*app, "l_pebble", "Pebble", "bunny");
        // The first launch brings the first starter out.
        put_out("l_mochi", "00000001", 300);

        const std::filesystem::path web = WEB_DIR;
        ASSERT_TRUE(std::filesystem::exists(web / "node_modules/.bin/vite-node"))
            << "the pages' packages are not installed (make pages)";
        fighter = std::make_unique<Child>(std::vector<std::string>{
            "sh", "-c", "cd '" + web.string() + "' && exec node_modules/.bin/vite-node scripts/quest-fight.ts"});
        ASSERT_TRUE(fighter->started());
        ASSERT_TRUE(fighter->wait_for_line("ready", std::chrono::seconds(60))) << "the fight script did not start";
    }

    // One request to the tab's side; a failed one fails the test. Lines
    // that are no JSON object (a warning of the tools) are passed over.
    json::Value tab(const json::Value& ask) {
        EXPECT_TRUE(fighter->say(json::write_compact(ask)));
        while (const auto line = fighter->line(std::chrono::seconds(60))) {
            if (line->empty() || line->front() != '{') continue;
            auto answer = json::read(*line);
            if (!answer.ok()) break;
            if (answer->contains("error"))
                ADD_FAILURE() << "the fight script: " << json::write_compact((*answer)["error"]);
            return *answer;
        }
        ADD_FAILURE() << "the fight script did not answer " << json::write_compact(ask);
        return json::Value::object();
    }

    json::Value manager(const std::string& command, json::Value args = json::Value::object()) {
        auto reply = call("manager", command, std::move(args));
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
        return reply.value;
    }

    std::uint64_t unix_now() const { return kStartUnix + static_cast<std::uint64_t>(played); }

    // What the command game_view answers, at the played time.
    json::Value view() { return commands::game_cmd::game_view_job(shell, *app, unix_now()); }

    std::uint32_t account_level() { return view()["account"]["level"].get<std::uint32_t>(); }

    // Play goes on for `seconds`, with a game pass every 15 s of it.
    void play(double seconds) {
        played += seconds;
        while (next_pass <= played) {
            game::run_game_tick(shell, *app, 0.25, kStartUnix + static_cast<std::uint64_t>(next_pass));
            next_pass += 15;
        }
    }

    // Every level that the gold buys, one at a time, always to the party's
    // lowest hero, as a player pressing "+1" on the weaker hero would.
    bool spend_gold() {
        bool bought = false;
        while (true) {
            const json::Value v = view();
            std::string lowest;
            std::uint32_t lowest_level = 0;
            for (const auto& key : v["party"]) {
                const std::uint32_t level = v["heroes"][key.get<std::string>()]["level"].get<std::uint32_t>();
                if (lowest.empty() || level < lowest_level) lowest = key.get<std::string>(), lowest_level = level;
            }
            if (lowest.empty()) return bought;
            if (v["heroes"][lowest]["levelCost"].get<double>() > v["gold"].get<double>()) return bought;
            auto reply = call("manager", "game_level_up", {{"key", lowest}, {"count", 1}});
            if (!reply.ok) return bought;
            ++levels_bought;
            bought = true;
        }
    }

    struct Fought {
        bool won = false;
        bool first_clear = false;
        double duration = 0;
        double party = 0, foes = 0;
    };

    // One battle: the tab fights it, reports it, plays it back at speed 1 (8
    // when the party is three times as strong) and pauses before the next.
    Fought fight(std::uint32_t stage) {
        seed = seed * 1664525u + 1013904223u;
        json::Value ask = json::Value::object();
        ask["type"] = "fight";
        ask["view"] = view();
        {
            auto lib = app->library.lock();
            ask["pets"] = library::pet_list_value(library::library_snapshot(*lib));
        }
        ask["stage"] = stage;
        ask["seed"] = seed;
        const json::Value answer = tab(ask);
        Fought f;
        if (!answer.contains("won")) return f;
        f.won = answer["won"].get<bool>();
        f.duration = answer["duration"].get<double>();
        f.party = answer["party"].get<double>();
        f.foes = answer["foes"].get<double>();

        // Booked as game_battle books it, with the pace of the played gap.
        auto report = game::read_battle_report(answer["report"]);
        EXPECT_TRUE(report.ok());
        if (!report.ok()) return f;
        std::optional<double> since;
        if (last_battle) since = played - *last_battle;
        last_battle = played;
        auto booked = app->game.with([&](state::Game& g) {
            return game::book_battle(g.state, stage, f.won, *report, game::battle_pace(since), unix_now());
        });
        EXPECT_TRUE(booked.ok()) << booked.error().message;
        if (!booked.ok()) return f;
        game::save_game_and_notify(shell, *app);
        f.first_clear = booked->first_clear;
        ++battles;
        if (!f.won) ++losses;
        const double speed = f.party >= 3 * f.foes ? 8 : 1;
        play(f.duration / speed + (f.won ? 1.3 : 1.8) + 0.05);
        return f;
    }

    // The session: the tab sets the default party, then the player keeps
    // to push mode and spends the gold on levels between battles, until
    // the first boss fell and the bounty board opened, or `limit` seconds.
    Reached play_session(double limit) {
        json::Value out = json::Value::array(), library_keys = json::Value::array();
        {
            auto windows = app->instances.lock();
            for (const auto& [label, window] : *windows) out.push_back(window.instance.pet_key);
        }
        for (const auto& pet : library::library_snapshot(*app->library.lock())) library_keys.push_back(pet.key);
        const json::Value party = tab({{"type", "party"}, {"out", out}, {"library", library_keys}});
        manager("game_set_party", {{"keys", party["keys"]}});
        std::uint32_t stage = 0;
        Reached at;
        while (played < limit && !::testing::Test::HasFailure()) {
            if (spend_gold()) tab({{"type", "stronger"}});
            const Fought f = fight(stage);
            const std::uint32_t cleared = view()["cleared"].get<std::uint32_t>();
            const json::Value step = tab({{"type", "after"},
                                          {"stage", stage},
                                          {"won", f.won},
                                          {"firstClear", f.first_clear},
                                          {"cleared", cleared}});
            if (!step.contains("next")) break;
            stage = step["next"].get<std::uint32_t>();
            const std::uint32_t level = account_level();
            if (at.stage2 < 0 && cleared >= 2) at.stage2 = played;
            if (at.shop < 0 && level >= 2) at.shop = played;
            if (at.bounties < 0 && level >= 3) at.bounties = played;
            if (at.first_boss < 0 && cleared >= 5) at.first_boss = played;
            if (at.first_boss >= 0 && at.bounties >= 0) break;
        }
        return at;
    }
};

// With the start gold spent on levels, the second stage falls within the
// first minutes of play; the shop (account level 2), the first region's
// boss and the bounty board (account level 3) follow within minutes, with
// no third pet and no gear bought.
TEST_F(NewPlayer, TheTwoStartersClearTheFirstRegionAndOpenTheShopAndBounties) {
    const Reached at = play_session(30 * 60);
    const json::Value v = view();
    std::printf("new player: %u battles (%u lost), %u levels bought in %.0f s of play; heroes at %u and %u, "
                "cleared %u, account level %u\n",
                battles, losses, levels_bought, played, v["heroes"]["l_mochi"]["level"].get<std::uint32_t>(),
                v["heroes"]["l_pebble"]["level"].get<std::uint32_t>(), v["cleared"].get<std::uint32_t>(),
                v["account"]["level"].get<std::uint32_t>());
    std::printf("reached after (s): stage 2 %.0f, shop %.0f, first boss %.0f, bounties %.0f\n", at.stage2, at.shop,
                at.first_boss, at.bounties);
    auto within = [](double reached, double limit) { return reached >= 0 && reached <= limit; };
    EXPECT_TRUE(within(at.stage2, 3 * 60)) << "the second stage cleared after " << at.stage2 << " s";
    EXPECT_TRUE(within(at.shop, 6 * 60)) << "the shop opened after " << at.shop << " s";
    EXPECT_TRUE(within(at.first_boss, 8 * 60)) << "the first boss fell after " << at.first_boss << " s";
    EXPECT_TRUE(within(at.bounties, 10 * 60)) << "the bounty board opened after " << at.bounties << " s";
    EXPECT_EQ(v["shop"]["offers"].size(), 4u);
    EXPECT_EQ(v["bounties"].size(), 3u);
}

}  // namespace
