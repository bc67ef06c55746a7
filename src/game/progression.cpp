/*
 * Applies levelling, training, evolving and rebirth to a game state. The hero commands read
 * through hero_or_default, make their checks, and only then take the gold and call
 * hero_for_change, the one step that can store a new hero. Moving that call earlier would let a
 * refused command leave a hero behind.
 */
#include "game/progression.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/heroes.h"
#include "game/levels.h"
#include "game/upkeep.h"
#include "game/view.h"

namespace game {

base::Result<std::uint32_t> level_up_hero(state::GameState& game, const std::string& key, std::uint32_t count) {
    const state::Hero hero = hero_or_default(game, key).take();
    const std::uint32_t cap = level_cap(hero.tier);
    if (hero.level >= cap) return base::fail("At the level cap: evolve first.");
    const std::uint32_t room = cap - hero.level;
    // A hero of level 18 in tier 0 has room for 2 levels, so asking for 10 buys 2, and asking for
    // 0 buys 1.
    std::uint32_t n = count == kAsManyLevelsAsGoldBuys ? affordable_levels(hero.level, game.gold, room)
                      : count == 0                     ? 1
                                                       : std::min(count, room);
    // Only the as-many-as-possible request can reach 0 here, since room is at least 1.
    if (n == 0) return base::fail("Not enough gold.");
    double price = levels_cost(hero.level, n);
    // An explicit count is not lowered to what the gold covers; it is refused as a whole.
    if (price > game.gold) return base::fail("Not enough gold.");
    game.gold -= price;
    hero_for_change(game, key).level += n;
    return n;
}

base::Status train_hero(state::GameState& game, const std::string& key, std::uint64_t stat) {
    // Must come before the index into train, which has no check of its own.
    if (stat >= 4) return base::fail("Unknown stat.");
    const std::uint32_t trained = hero_or_default(game, key)->train[stat];
    double price = train_price(trained);
    if (price > game.gold) return base::fail("Not enough gold.");
    game.gold -= price;
    hero_for_change(game, key).train[stat] += 1;
    return {};
}

base::Status evolve_hero(state::GameState& game, const std::string& key) {
    const state::Hero hero = hero_or_default(game, key).take();
    const std::uint32_t cap = level_cap(hero.tier);
    if (hero.level < cap) return base::fail(fmt::format("Evolving needs level {}.", cap));
    double price = evolve_price(hero.tier);
    if (price > game.gold) return base::fail("Not enough gold.");
    game.gold -= price;
    // The level stays, so a hero evolving at 20 goes on from there towards 40.
    hero_for_change(game, key).tier += 1;
    return {};
}

base::Result<Rebirth> rebirth(state::GameState& game) {
    if (game.cleared < kRebirthStage) return base::fail(fmt::format("Rebirth opens at stage {}.", kRebirthStage));
    Rebirth r;
    // The stage check above keeps this from wrapping. Stages 60 to 64 give 3 stars, 65 gives 4.
    r.gained = (game.cleared - 45) / 5;
    game.stars += r.gained;
    game.rebirths += 1;
    game.gold = 1000;
    game.cleared = 0;
    for (auto& [key, hero] : game.heroes) {
        hero.level = 1;
        hero.tier = 0;
        hero.train = {};
        hero.perks = {};
    }
    game.shop.refreshed_at = 0;
    game.shop.rerolls = 0;
    // Runs after cleared became 0, so reach bounties for any stage above 0 go, while other tasks
    // stay. It precedes the refill, which then sees the shortened list.
    std::erase_if(game.bounties, [&](const state::Bounty& b) {
        const auto* reach = std::get_if<state::TaskReach>(&b.task);
        return reach && reach->stage > game.cleared;
    });
    refill_bounties(game);
    // The crown is reported only when it is newly added, so later rebirths leave r.hat empty.
    if (std::find(game.hats.begin(), game.hats.end(), "crown") == game.hats.end()) {
        game.hats.push_back("crown");
        r.hat = "crown";
    }
    return r;
}

}  // namespace game
