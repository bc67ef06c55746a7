/*
 * Refills the shop and the bounty board of a game state in place. Both entry points first check
 * that the account's experience has unlocked their feature, and return false if not. New bounties
 * draw task, tier and reward through the game state's own random source, so the order of the draws
 * is part of the result.
 */
#include "game/upkeep.h"

#include <limits>

#include "base/saturating.h"
#include "game/milestones.h"
#include "game/random.h"

namespace game {

namespace {

struct BountyRow {
    std::uint32_t goal;
    double gold;
    std::uint32_t xp;
};

// By task ("wins", "bosses", "kills", "flawless") and tier.
constexpr BountyRow kRows[4][3] = {
    {{20, 3.0, 10}, {30, 4.5, 15}, {50, 7.5, 25}},
    {{2, 4.0, 15}, {3, 6.0, 20}, {5, 10.0, 30}},
    {{15, 2.5, 10}, {25, 4.0, 15}, {40, 6.0, 25}},
    {{5, 3.0, 15}, {8, 4.5, 20}, {12, 7.0, 30}},
};
// The index drawn becomes the rarity: weights 60, 35 and 5 for 1 to 3, none for 0 and 4.
constexpr double kBountyItemRarity[] = {0, 60, 35, 5, 0};

state::Bounty make_bounty(state::GameState& game) {
    const std::vector<std::string> kinds = bounty_kinds(game);
    const std::uint32_t tier = static_cast<std::uint32_t>(next_game_random(game) % 3);
    // Without kinds the kills task weighs 0 to keep it out of the draw, since kinds.size() is the
    // divisor when a kind is picked.
    const double weights[] = {25, 15, kinds.empty() ? 0.0 : 25.0, 15, 20};
    const std::size_t task = pick_weighted(game, weights);

    state::Bounty b;
    if (task == 4) {
        const bool far = tier % 2 == 1;
        // Only tier 1 is far: with 10 cleared it asks for stage 13, tiers 0 and 2 for stage 12.
        // The sum is made in 64 bits and then capped, so it can't wrap.
        const std::uint64_t stage = std::uint64_t(game.cleared) + (far ? 3 : 2);
        b.task = state::TaskReach{static_cast<std::uint32_t>(std::min<std::uint64_t>(stage, UINT32_MAX))};
        b.goal = 1;
        b.gold = far ? 10.0 : 6.0;
        b.xp = far ? 30 : 20;
    } else {
        switch (task) {
            case 0: b.task = state::TaskWins{}; break;
            case 1: b.task = state::TaskBosses{}; break;
            case 2: b.task = state::TaskKills{kinds[next_game_random(game) % kinds.size()]}; break;
            default: b.task = state::TaskFlawless{}; break;
        }
        const BountyRow& row = kRows[task][tier];
        b.goal = row.goal;
        b.gold = row.gold;
        b.xp = row.xp;
    }
    if (unit_interval(next_game_random(game)) < 1.0 / 3.0)
        b.item = static_cast<state::Rarity>(pick_weighted(game, kBountyItemRarity));
    // The counter holds the last id given, so it rises before it is used.
    ++game.next_bounty;
    b.id = game.next_bounty;
    b.progress = 0;
    return b;
}

}  // namespace

bool restock_shop_if_due(state::GameState& game, std::uint64_t now) {
    if (count_unlocks(game.xp, "shop") == 0) return false;
    state::ShopState& shop = game.shop;
    // A stamp of 0 counts as not stocked yet. The sums saturate, so a stamp near the top of the
    // range can't wrap and look long past.
    const bool due = shop.refreshed_at == 0 || now >= base::saturating_add(shop.refreshed_at, kShopSecs) ||
                     shop.refreshed_at > base::saturating_add(now, kShopSecs);
    if (due) {
        restock_shop(game);
        shop.refreshed_at = now;
        // With no rerolls counted, reroll_cost is back at its base price.
        shop.rerolls = 0;
        return true;
    }
    bool added = false;
    // Only missing places are rolled, and the stamp stays, so the next timed restock isn't put
    // off.
    while (shop.stock.size() < shop_size(game)) {
        shop.stock.emplace_back(roll_shop_offer(game));
        added = true;
    }
    return added;
}

bool refill_bounties(state::GameState& game) {
    if (count_unlocks(game.xp, "bounties") == 0) return false;
    bool added = false;
    while (game.bounties.size() < kBountySlots) {
        game.bounties.push_back(make_bounty(game));
        added = true;
    }
    return added;
}

}  // namespace game
