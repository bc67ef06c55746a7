/*
 * Answers the two commands that look at the game, splitting each into a thin wrapper and a job
 * that takes its state explicitly.
 */
#include "commands/game/game_commands.h"

#include "base/time.h"
#include "game/save.h"
#include "game/upkeep.h"

namespace commands::game_cmd {

json::Value respond_with_game_view(const game::GameView& view) { return game::game_view_value(view); }

json::Value game_view_job(shell::Shell& shell, state::AppState& app, std::uint64_t now) {
    bool changed = false;
    {
        auto game = app.game.lock();
        const bool restocked = game::restock_shop_if_due(game->state, now);
        // Both calls run before the results are combined; joining them directly with || would skip
        // the refill whenever the shop restocked.
        const bool refilled = game::refill_bounties(game->state);
        changed = restocked || refilled;
    }
    if (changed) game::save_game_and_notify(shell, app);
    return respond_with_game_view(game::build_game_view(app));
}

json::Value game_seen_job(shell::Shell& shell, state::AppState& app) {
    // The lock is a temporary that ends with this statement, so it is released before saving.
    app.game.lock()->state.away = state::Away{};
    game::save_game_and_notify(shell, app);
    return respond_with_game_view(game::build_game_view(app));
}

Answer game_view(CommandContext& context) {
    return game_view_job(context.shell, state::get_app_state(context.shell), base::unix_time_now_secs());
}

Answer game_seen(CommandContext& context) { return game_seen_job(context.shell, state::get_app_state(context.shell)); }

}  // namespace commands::game_cmd
