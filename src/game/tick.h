// The game's share of each care pass while the Quest game is switched on:
// idle gold from the pets that are out, shop restock and bounty refill.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "shell/shell.h"
#include "state/app_state.h"
#include "game/earners.h"
#include "state/game.h"

namespace game {

// Pays the earners for `minutes` and brings the shop and the board up to
// date, under the game lock the caller holds. Returns the gold paid.
double run_idle_pass(state::GameState& game, const std::vector<Earner>& earners, double minutes,
                     std::uint64_t now);

// Treasures: stale offers (180 s or older) go; then each earner without a
// pending offer may get one on its first ready bottom-lane window, with a
// chance of 0.125 per minute of the pass. Takes the instances and the
// treasure-offer locks one at a time; sends the pet pages their message.
void offer_treasures(state::AppState& app, const std::vector<Earner>& earners, double minutes, double amount,
                     std::chrono::steady_clock::time_point now, const std::function<std::uint64_t()>& random);

// What a treasure pays: five times the idle rate of the current block.
double treasure_amount(std::uint32_t cleared, std::uint32_t stars);

// One pass: earners from the desktop and the care book, then the game, then
// the treasures, then save and notify. `now` is Unix seconds.
void run_game_tick(shell::Shell& shell, state::AppState& app, double minutes, std::uint64_t now);

}  // namespace game
