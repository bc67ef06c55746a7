// The Quest game's price and reward formulas. Each is evaluated with the
// same double-precision operations in the same order wherever it is used
// (the rules that charge or pay, and the game view that shows the figure),
// so that a price the view shows as affordable is accepted to the last bit.
#pragma once

#include <cstdint>

namespace game {

// Reward base of a stage: (1 + 0.1 × stars) × (1.07^stage × 36); boss stages
// pay double on top of it where a reward says so.
double stage_base(std::uint32_t stars, std::uint32_t stage);

inline bool is_boss_stage(std::uint32_t stage) { return stage % 5 == 4; }

// What the shop asks for an item of that level and rarity factor.
double offer_price(std::uint32_t stars, std::uint32_t ilvl, double rarity_factor);
// A quarter of the shop price at item level min(ilvl, cleared + 5).
double sale_price(std::uint32_t stars, std::uint32_t cleared, std::uint32_t ilvl, double rarity_factor);
// 2^rerolls × 15 stage bases at `cleared`.
double reroll_cost(std::uint32_t stars, std::uint32_t cleared, std::uint32_t rerolls);
// A bounty's gold factor times the base of the highest stage cleared.
double bounty_gold(std::uint32_t stars, std::uint32_t cleared, double factor);

// Whether the non-boss replay that finds `replays` won replays before it is
// a lucky one (one SplitMix64 step of `replays`, divisible by 12).
bool is_lucky(std::uint64_t replays);

// Hero prices.
inline std::uint32_t level_cap(std::uint32_t tier) { return 20u * (tier + 1u); }
double levels_price(std::uint32_t level, std::uint32_t count);  // `count` levels from `level` on
double train_price(std::uint32_t trained);                      // the next step of a stat trained `trained` times
double evolve_price(std::uint32_t tier);                        // from `tier` to the next

}  // namespace game
