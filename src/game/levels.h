// The hero level ladder: every level costs 1.135 times the one before, the
// first (level 1 to 2) 300 gold.
#pragma once

#include <cstdint>

namespace game {

inline constexpr double kLevelBase = 300;
inline constexpr double kLevelGrowth = 1.135;
inline constexpr std::uint32_t kLevelsPerTier = 20;

// The price of the next level of a hero at `level`.
double level_price(std::uint32_t level);

// What k level-ups in a row cost a hero at `level` (0 for k = 0).
double levels_cost(std::uint32_t level, std::uint32_t k);

// The largest n from 1 to cap whose price is at most `gold`, or 0.
std::uint32_t affordable_levels(std::uint32_t level, double gold, std::uint32_t cap);

// The level cap of a tier: 20 x (tier + 1).
std::uint32_t level_cap(std::uint32_t tier);

// Levels left below the cap (0 at or above it).
std::uint32_t levels_left(std::uint32_t level, std::uint32_t tier);

}  // namespace game
