// The game's share of each care pass while the Quest game is switched on:
// idle gold from the pets that are out, shop restock and bounty refill.
#pragma once

#include <cstdint>

#include "shell/shell.h"
#include "state/app_state.h"
#include "game/earners.h"
#include "state/game.h"

namespace game {

// Pays the earners for `minutes` and brings the shop and the board up to
// date, under the game lock the caller holds. Returns the gold paid.
double run_idle_pass(state::GameState& game, const std::vector<Earner>& earners, double minutes,
                     std::uint64_t now);

// One pass: earners from the desktop and the care book, then the game, then
// save and notify. `now` is Unix seconds.
void run_game_tick(shell::Shell& shell, state::AppState& app, double minutes, std::uint64_t now);

}  // namespace game
