/*
 * Derives the account level from total experience and reads the open rows off kMilestones, so a
 * changed row takes effect for existing accounts too.
 */
#include "game/milestones.h"

namespace game {

AccountLevel account_level(std::uint32_t xp) {
    AccountLevel a{1, xp, 25};
    // With 70 experience, 25 and then 40 are taken off, leaving level 3 with 5 of 55.
    while (a.into >= a.next) {
        a.into -= a.next;
        ++a.level;
        a.next = 15 * a.level + 10;
    }
    return a;
}

std::uint32_t count_unlocks(std::uint32_t xp, std::string_view id) {
    const std::uint32_t level = account_level(xp).level;
    std::uint32_t n = 0;
    for (const Milestone& m : kMilestones)
        if (m.level <= level && m.id == id) ++n;
    return n;
}

std::vector<std::string_view> newly_unlocked(std::uint32_t xp_before, std::uint32_t xp_after) {
    const std::uint32_t from = account_level(xp_before).level;
    const std::uint32_t to = account_level(xp_after).level;
    std::vector<std::string_view> out;
    // The old level is excluded and the new one included, so an unchanged level yields nothing.
    for (const Milestone& m : kMilestones)
        if (m.level > from && m.level <= to) out.push_back(m.id);
    return out;
}

std::uint32_t unlock_level(std::string_view id) {
    for (const Milestone& m : kMilestones)
        if (m.id == id) return m.level;
    return 0;
}

// At level 20 four "bag" rows are open, giving 40 places.
std::uint32_t bag_capacity(std::uint32_t xp) { return 20 + 5 * count_unlocks(xp, "bag"); }

}  // namespace game
