// Test helper: the experience that puts the account at a level exactly,
// from the level table's rule (level n needs 15·n + 10 more than n − 1).
#pragma once

#include <cstdint>

namespace game::testing {

inline std::uint32_t xp_at(std::uint32_t level) {
    std::uint32_t xp = 0;
    for (std::uint32_t l = 1; l < level; ++l) xp += 15 * l + 10;
    return xp;
}

}  // namespace game::testing
