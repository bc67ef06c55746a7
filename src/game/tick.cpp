/*
 * Runs one pass of the idle game. run_game_tick collects the needs and the desktop pets before it
 * takes the game lock, then ranks and pays the earners under it. The earner list and the treasure
 * amount are copies, so offer_treasures can work with them once the lock is released. Saving comes
 * last and takes the game lock again by itself.
 */
#include "game/tick.h"

#include <algorithm>
#include <set>

#include "game/earners.h"
#include "game/random.h"
#include "protocol/pet_message.h"
#include "game/save.h"
#include "game/upkeep.h"

namespace game {

double run_idle_pass(state::GameState& game, const std::vector<Earner>& earners, double minutes, std::uint64_t now) {
    double paid = 0;
    // Rates are gold per minute: earners at 2 and 3 over half a minute add 2.5 to both the purse
    // and the away tally.
    for (const Earner& e : earners) paid += e.rate * minutes;
    game.gold += paid;
    game.away.gold += paid;
    game.away.minutes += minutes;
    restock_shop_if_due(game, now);
    refill_bounties(game);
    return paid;
}

double treasure_amount(std::uint32_t cleared, std::uint32_t stars) { return 5 * idle_rate(cleared, stars); }

void offer_treasures(state::AppState& app, const std::vector<Earner>& earners, double minutes, double amount,
                     std::chrono::steady_clock::time_point now, const std::function<std::uint64_t()>& random) {
    constexpr auto kOfferLife = std::chrono::seconds(180);
    constexpr double kChancePerMinute = 0.125;
    struct Spot {
        std::string label, pet_key;
        bool free = false;  // ready and in the bottom lane
    };
    std::vector<Spot> spots;
    {
        auto table = app.instances.lock();
        for (const auto& [label, window] : *table)
            spots.push_back({label, window.instance.pet_key, window.ready && window.instance.lane == state::Lane::Bottom});
    }
    // Sorted by label, so a pet with several free windows gets the same pick whatever the table's
    // order.
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.label < b.label; });

    std::vector<std::string> offered;
    {
        auto offers = app.treasure_offers.lock();
        // Expiry runs first: a stale offer no longer counts as pending, and its pet can get a new
        // one in this same pass.
        std::erase_if(*offers, [&](const auto& entry) { return now - entry.second.offered_at >= kOfferLife; });
        for (const Earner& earner : earners) {
            const bool pending = std::any_of(spots.begin(), spots.end(), [&](const Spot& s) {
                return s.pet_key == earner.pet_key && offers->count(s.label) > 0;
            });
            // An offer on any window of the pet blocks it, even on a window that isn't free.
            if (pending) continue;
            auto spot = std::find_if(spots.begin(), spots.end(),
                                     [&](const Spot& s) { return s.pet_key == earner.pet_key && s.free; });
            if (spot == spots.end()) continue;
            // The threshold grows with the pass: 0.0625 for half a minute, 1 for eight minutes.
            if (unit_interval(random()) >= kChancePerMinute * minutes) continue;
            (*offers)[spot->label] = state::TreasureOffer{amount, now};
            offered.push_back(spot->label);
        }
    }
    if (offered.empty()) return;
    auto table = app.instances.lock();
    for (const std::string& label : offered) {
        // The instances lock was released in between, so the label is looked up again; if the
        // window has gone, no message is sent.
        auto window = table->find(label);
        if (window != table->end()) protocol::write_pet_message(window->second.channel, protocol::msg::Treasure{amount});
    }
}

void run_game_tick(shell::Shell& shell, state::AppState& app, double minutes, std::uint64_t now) {
    const state::NeedsMap needs = snapshot_care_needs(app);
    const std::vector<DesktopPet> desktop = list_desktop_pets_with_needs(app, needs);
    std::vector<Earner> earners;
    double amount = 0;
    {
        auto game = app.game.lock();
        earners = rank_earners(desktop, game->state.cleared, game->state.stars);
        run_idle_pass(game->state, earners, minutes, now);
        amount = treasure_amount(game->state.cleared, game->state.stars);
    }
    offer_treasures(app, earners, minutes, amount, std::chrono::steady_clock::now(), random_u64);
    save_game_and_notify(shell, app);
}

}  // namespace game
