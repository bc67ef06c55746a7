// Booking a battle that the Quest tab fought and reported: the open check,
// counters and first clears, the record, boss hats, the gold reward with its
// pace against rapid replays, lucky replays, experience, the monster book,
// bounty progress and the drop. The page never has the fight run again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "game/battle_report.h"
#include "state/game.h"

namespace game {

struct RankUp {
    std::string kind;
    std::uint32_t rank = 0;
    bool operator==(const RankUp&) const = default;
};

// What a battle earned, in the order of the reply's keys (the view follows).
struct BattleResult {
    double gold = 0;
    bool first_clear = false;
    bool lucky = false;
    bool new_record = false;
    bool idle_up = false;
    bool rebirth_ready = false;
    std::optional<std::string> hat;
    std::optional<std::uint32_t> next_region;
    std::uint32_t xp = 0;
    std::optional<std::uint32_t> account_up;
    std::vector<std::string> unlocks;
    std::optional<state::Item> item;
    double sold = 0;
    std::vector<RankUp> ranks;
};

// The pace factor of a battle: 1 without an earlier battle, else the seconds
// since it over 6, held between 0.2 and 1.
double battle_pace(std::optional<double> seconds_since_last);

// The book rank of a kill count: how many of 10, 100 and 1000 it reached.
std::uint32_t book_rank(std::uint32_t kills);

// Books the battle on `game` (whose lock the caller holds), with the shop and
// the bounty board brought up to date at `now` (Unix seconds) afterwards.
// Refuses a stage that is not open yet and then changes nothing.
base::Result<BattleResult> book_battle(state::GameState& game, std::uint32_t stage, bool won, const BattleReport& report,
                                       double pace, std::uint64_t now);

}  // namespace game
