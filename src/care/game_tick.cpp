#include "care/game_tick.h"

namespace care {

void run_game_idle_tick(shell::Shell&, double) {}

}  // namespace care
