// The Quest game's share of the care thread's pass.
#pragma once

#include "shell/shell.h"

namespace care {

// Seam (game): the idle tick of the Quest game (gold earned by the pets that
// are out, shop restock, bounties, treasure offers), run by the care thread
// before its care step with the pass's tick in minutes. The game area
// replaces this body; until then a pass earns nothing.
void run_game_idle_tick(shell::Shell& shell, double tick_minutes);

}  // namespace care
