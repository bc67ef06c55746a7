/*
 * Hands the pass's minutes and the current Unix time to the game's tick.
 */
#include "care/game_tick.h"

#include "base/time.h"
#include "game/tick.h"

namespace care {

void run_game_idle_tick(shell::Shell& shell, double tick_minutes) {
    game::run_game_tick(shell, state::get_app_state(shell), tick_minutes, base::unix_time_now_secs());
}

}  // namespace care
