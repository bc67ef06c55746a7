// Every change to the game ends here: the revision rises, game.json is
// queued for the saver and the manager gets a fresh view.
#pragma once

#include "shell/shell.h"
#include "state/app_state.h"

namespace game {

// Takes the game lock itself: the caller holds none of the locks the view
// takes (library, settings, care, instances, game). Emits "game-changed"
// with the view; a closed manager window gets nothing.
void save_game_and_notify(shell::Shell& shell, state::AppState& app);

// Sends "game-changed" with the current view while the game is on, with no
// change to the game (the revision stays): the view has a hero for every
// library pet, so a pet that has just come into the library has its hero on
// the page before the page lists the pet. Takes the same locks as the above.
void publish_game_view(shell::Shell& shell, state::AppState& app);

}  // namespace game
