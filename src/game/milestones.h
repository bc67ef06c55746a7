// The account level and the features and hit effects it opens. Nothing of
// it is stored: everything follows from the account's total experience.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace game {

struct Milestone {
    std::uint32_t level = 0;  // the account level at which the row opens
    std::string_view id;
};

// In table order; rows with the same id each count.
inline constexpr std::array<Milestone, 20> kMilestones = {{
    {2, "shop"},           {3, "bounties"},  {4, "fx:splash"},  {4, "fx:fire"},          {5, "bag"},
    {6, "reroll"},         {8, "reserve"},   {10, "stock:epic"}, {10, "fx:wind"},        {12, "bag"},
    {12, "shop-slot"},     {15, "fx:spikes"}, {15, "fx:bolt"},  {18, "shop-slot"},       {20, "stock:legendary"},
    {20, "bag"},           {20, "bag"},      {20, "fx:explosion"}, {25, "fx:hearts"},   {25, "fx:portal"},
}};

struct AccountLevel {
    std::uint32_t level = 1;
    std::uint32_t into = 0;   // experience past the level's threshold
    std::uint32_t next = 25;  // what the step to the next level costs in all
    bool operator==(const AccountLevel&) const = default;
};

// Level 1 at no experience; the step from L to L + 1 costs 15 L + 10.
AccountLevel account_level(std::uint32_t xp);

// How many rows of `id` are open at this experience (exact comparison).
std::uint32_t count_unlocks(std::uint32_t xp, std::string_view id);

// The ids newly opened by a rise from the account level of `before` to that
// of `after`, in table order, duplicates included.
std::vector<std::string_view> newly_unlocked(std::uint32_t xp_before, std::uint32_t xp_after);

// The account level of the first row of `id` (0 when no row has it).
std::uint32_t unlock_level(std::string_view id);

// Bag places: 20 plus 5 for each open "bag" row.
std::uint32_t bag_capacity(std::uint32_t xp);

}  // namespace game
