// The rules of `game_act`'s actions on a game state whose lock the caller
// holds: gear and the bag, the shop, perks, the reserve, hit effects and
// bounty claims. A rule either refuses with one sentence before it changes
// anything, or makes its change and says what it moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "game/action.h"
#include "state/game.h"

namespace game {

// What an action moved: gold received (+) or paid (-), the item it concerned,
// the experience it paid.
struct ActOutcome {
    double gold = 0;
    std::optional<state::Item> item;
    std::uint32_t xp = 0;
};

// The full course under the game lock: the due restock and refill at `now`,
// the rule, and the follow-up restock and refill when the account level rose.
// Also reports the experience before and after, for the account rise.
struct ActBooking {
    ActOutcome outcome;
    std::uint32_t xp_before = 0;
    std::uint32_t xp_after = 0;
};
base::Result<ActBooking> run_game_action(state::GameState& game, const GameAction& action, std::uint64_t now);

// Takes the entry at `position` (below the bag's length) out of the bag;
// later entries move up, so the bag keeps its order.
state::Item take_bag_item(std::vector<state::Item>& bag, std::size_t position);

// The pet key that the action names as a hero and that must be a library
// pet, if any (equipItem, unequip, pickPerk, setFx, and setReserve with a key).
const std::string* hero_key_of(const GameAction& action);

}  // namespace game
