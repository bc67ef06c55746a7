#include "game/tick.h"

#include "game/earners.h"
#include "game/save.h"
#include "game/upkeep.h"

namespace game {

double run_idle_pass(state::GameState& game, const std::vector<Earner>& earners, double minutes, std::uint64_t now) {
    double paid = 0;
    for (const Earner& e : earners) paid += e.rate * minutes;
    game.gold += paid;
    game.away.gold += paid;
    game.away.minutes += minutes;
    restock_shop_if_due(game, now);
    refill_bounties(game);
    return paid;
}

void run_game_tick(shell::Shell& shell, state::AppState& app, double minutes, std::uint64_t now) {
    const state::NeedsMap needs = snapshot_care_needs(app);
    const std::vector<DesktopPet> desktop = list_desktop_pets_with_needs(app, needs);
    {
        auto game = app.game.lock();
        const auto earners = rank_earners(desktop, game->state.cleared, game->state.stars);
        run_idle_pass(game->state, earners, minutes, now);
    }
    // Seam (treasures): the treasure offers to the earners' pet windows are
    // drawn here by their owner, after the gold and before the save.
    save_game_and_notify(shell, app);
}

}  // namespace game
