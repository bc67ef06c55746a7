// The game's random stream, kept in the save (salt and counter) so that it
// goes on where it stopped after a restart, and the rolls built on it: new
// items, shop offers and restocks. Callers hold the game lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/game.h"

namespace game {

// A fresh random value from the system's source (not the game's stream).
std::uint64_t random_u64();

// One step of SplitMix64 from state x.
std::uint64_t splitmix64(std::uint64_t x);

// The next number: F(F(rolls + 1) xor salt); raises `rolls` by one.
std::uint64_t next_game_random(state::GameState& game);

// A number of the stream as a double in [0, 1) from its top 53 bits.
double unit_interval(std::uint64_t r);

// An index chosen with the given weights (none negative, not empty); a
// weight of 0 is never chosen. Draws one number.
std::size_t pick_weighted(state::GameState& game, std::span<const double> weights);

enum class ItemSource { Normal, Boss, Mimic, Stock };

inline constexpr double kRarityPrice[] = {1, 2.2, 5, 12, 30};
inline constexpr double kItemPrice = 20;
inline constexpr double kIdleBase = 36;
inline constexpr double kRewardGrowth = 1.07;
inline constexpr double kStarBonus = 0.1;
inline constexpr std::uint32_t kShopSlots = 4;

// The reward base of stage s: (1 + 0.1 stars) x (36 x 1.07^s).
double reward_base(std::uint32_t stars, double stage);

// A new item of that level from the source's rarity table; raises next_item.
state::Item roll_item(state::GameState& game, std::uint32_t ilvl, ItemSource source);

// The shop's price of an item: its level's reward base times its rarity's price.
double shop_price(const state::Item& item, std::uint32_t stars);

// A shop offer of item level `cleared`, priced by its rarity.
state::ShopOffer roll_shop_offer(state::GameState& game);

// Shop places: 4 plus one for each open "shop-slot" row.
std::uint32_t shop_size(const state::GameState& game);

// Replaces the whole stock with fresh offers; leaves refreshed_at and rerolls.
void restock_shop(state::GameState& game);

// The kinds a new kill bounty may name: recent kinds, in order, but for
// "mimic", "dragon" and the kinds open kill bounties already name.
std::vector<std::string> bounty_kinds(const state::GameState& game);

}  // namespace game
