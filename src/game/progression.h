// Spending gold on heroes (levels, training, evolving) and starting the run
// over for stars. Rules over a game state whose lock the caller holds; a
// refusal changes nothing, and no hero is stored by a refused command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "state/game.h"

namespace game {

inline constexpr std::uint32_t kAsManyLevelsAsGoldBuys = 4294967295u;
inline constexpr std::uint32_t kRebirthStage = 60;

// Returns the number of levels bought.
base::Result<std::uint32_t> level_up_hero(state::GameState& game, const std::string& key, std::uint32_t count);
base::Status train_hero(state::GameState& game, const std::string& key, std::uint64_t stat);
base::Status evolve_hero(state::GameState& game, const std::string& key);

struct Rebirth {
    std::uint32_t gained = 0;
    std::optional<std::string> hat;  // "crown" the first time
};
base::Result<Rebirth> rebirth(state::GameState& game);

}  // namespace game
