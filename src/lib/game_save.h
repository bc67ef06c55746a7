// Bringing an older Quest save up to the current version at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "state/game.h"

namespace app {

inline constexpr std::uint32_t kGameVersion = 3;

// Hats given for cleared stages by the old saves, in order.
inline constexpr std::array<const char*, 8> kStageHats = {"flower", "leaf", "miner", "sunhat",
                                                          "beanie", "lily", "pumpkin", "flame"};

// Migrates `game` in place (a copy of an older or newer game.json is kept
// first, as game.v<N>.json beside it) and gives it a salt when it has none.
// Returns whether the save changed and must be written.
bool migrate_game_save(state::GameState& game, const std::filesystem::path& game_path,
                       const std::function<std::uint64_t()>& random_u64);

}  // namespace app
