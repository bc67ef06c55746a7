/*
 * Prices hero levels as a geometric series and inverts that series to find how many levels an
 * amount of gold buys.
 */
#include "game/levels.h"

#include <cmath>

namespace game {

namespace {
constexpr double kLnGrowth = 0.126632650933366;
constexpr double kGrowthLessOne = kLevelGrowth - 1;
}  // namespace

double level_price(std::uint32_t level) {
    // The signed 64-bit step keeps level 0 from wrapping to a huge exponent.
    return std::pow(kLevelGrowth, static_cast<double>(static_cast<std::int64_t>(level) - 1)) * kLevelBase;
}

double levels_cost(std::uint32_t level, std::uint32_t k) {
    const double base = level_price(level);
    // From level 1, two levels cost 300 + 340.5 = 640.5.
    return ((std::pow(kLevelGrowth, static_cast<double>(k)) - 1) * base) / kGrowthLessOne;
}

std::uint32_t affordable_levels(std::uint32_t level, double gold, std::uint32_t cap) {
    if (cap == 0) return 0;
    const double base = level_price(level);
    // The logarithm is only an estimate that rounding can shift, so the loops below settle the
    // count with levels_cost itself.
    const double e = std::floor(std::log((kGrowthLessOne * gold) / base + 1) / kLnGrowth);
    std::uint32_t n = 0;
    if (std::isfinite(e)) {
        // Converting a double outside the integer's range is undefined, hence the clamp first.
        const double held = e < 0 ? 0 : (e > 4294967295.0 ? 4294967295.0 : e);
        n = static_cast<std::uint32_t>(held);
        if (n > cap) n = cap;
    }
    while (n > 0 && levels_cost(level, n) > gold) --n;
    while (n < cap && levels_cost(level, n + 1) <= gold) ++n;
    return n;
}

std::uint32_t level_cap(std::uint32_t tier) { return kLevelsPerTier * (tier + 1); }

std::uint32_t levels_left(std::uint32_t level, std::uint32_t tier) {
    const std::uint32_t cap = level_cap(tier);
    return level >= cap ? 0 : cap - level;
}

}  // namespace game
