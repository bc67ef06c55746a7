/*
 * Pushes the game's state outward: a change is counted and queued for saving first, then the view
 * is built anew and sent to the manager.
 */
#include "game/save.h"

#include "events/manager_events.h"
#include "game/view.h"
#include "persist/files.h"

namespace game {

void save_game_and_notify(shell::Shell& shell, state::AppState& app) {
    {
        // The block lets go of the game lock before build_game_view, which takes it again.
        auto game = app.game.lock();
        ++game->rev;
        persist::save_game_state(app.paths.game, game->state);
    }
    const GameView view = build_game_view(app);
    events::emit_to_manager(shell, "game-changed", game_view_value(view));
}

void publish_game_view(shell::Shell& shell, state::AppState& app) {
    if (!app.settings.lock()->quest) return;
    events::emit_to_manager(shell, "game-changed", game_view_value(build_game_view(app)));
}

}  // namespace game
