// Keeping the shop stocked and the bounty board full. Both run under the
// game lock their caller holds and report whether they changed anything;
// the caller then saves.
#pragma once

#include <cstdint>

#include "state/game.h"

namespace game {

inline constexpr std::uint64_t kShopSecs = 14400;
inline constexpr std::size_t kBountySlots = 3;

// Restocks the whole shop when four hours have passed since the last timed
// restock (or the clock went back by more than that); otherwise adds the
// places that a newly reached "shop-slot" row opens. Nothing before the
// shop opens.
bool restock_shop_if_due(state::GameState& game, std::uint64_t now);

// Adds bounties until three are open, once the board has opened.
bool refill_bounties(state::GameState& game);

}  // namespace game
