// The Quest game's random stream: every chance the back end decides is drawn
// from the saved `salt` and the counter `rolls`, so a game continues the same
// after a restart and depends on nothing else. Callers hold the game lock.
#pragma once

#include <cstdint>
#include <span>

namespace game {

// One step of SplitMix64 from state x.
std::uint64_t splitmix64(std::uint64_t x);

// The n-th number of a stream is splitmix64(splitmix64(n) ^ salt); `rolls`
// counts the numbers given and moves on by one (wrapping).
std::uint64_t next_random(std::uint64_t salt, std::uint64_t& rolls);

// The top 53 bits of a stream number as a double in [0, 1).
double unit_interval(std::uint64_t r);

// The index that `u` in [0, 1) picks from non-negative weights; a weight of 0
// is never picked. When rounding leaves nothing picked, the last index with a
// positive weight (0 when none).
std::size_t pick_index(std::span<const double> weights, double u);

}  // namespace game
