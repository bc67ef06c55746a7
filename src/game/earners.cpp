/*
 * Works out which desktop pets earn idle gold and how much. The needs are copied under the care
 * lock and joined to the pet keys read under the instances lock; mood and ranking then work on
 * those copies with no lock held.
 */
#include "game/earners.h"

#include <algorithm>
#include <set>

#include "game/random.h"

namespace game {

state::NeedsMap snapshot_care_needs(state::AppState& app) {
    // The guard is a temporary, so the settings lock is released when this statement ends, before
    // the care lock is taken.
    const bool care = app.settings.lock()->care;
    if (!care) return {};
    return app.care.lock()->pets;
}

std::vector<DesktopPet> list_desktop_pets_with_needs(state::AppState& app, const state::NeedsMap& needs) {
    std::vector<std::string> keys;
    {
        auto table = app.instances.lock();
        keys.reserve(table->size());
        for (const auto& [label, window] : *table) keys.push_back(window.instance.pet_key);
    }
    std::stable_sort(keys.begin(), keys.end());
    std::vector<DesktopPet> out;
    out.reserve(keys.size());
    for (auto& key : keys) {
        DesktopPet pet{std::move(key), std::nullopt};
        if (auto it = needs.find(pet.pet_key); it != needs.end()) pet.needs = it->second;
        out.push_back(std::move(pet));
    }
    return out;
}

double mood_multiplier(const std::optional<state::Needs>& needs) {
    if (!needs) return 1.0;
    const state::Needs& n = *needs;
    if (n.asleep) return 0.25;
    // The first match wins, so the low limits come first: food 60 and fun 80 give 0.5 at energy
    // 20, 1 at energy 40 and 1.5 at energy 60.
    if (n.food < 12 || n.fun < 10 || n.energy < 25) return 0.5;
    if (n.food < 30 || n.fun < 25) return 0.75;
    if (n.food > 50 && n.fun > 70 && n.energy > 50) return 1.5;
    return 1.0;
}

double idle_rate(std::uint32_t cleared, std::uint32_t stars) {
    // Integer division rounds down: 13 cleared stages count as 10.
    const std::uint32_t e = kIdleStep * (cleared / kIdleStep);
    return reward_base(stars, e);
}

std::vector<Earner> rank_earners(const std::vector<DesktopPet>& pets, std::uint32_t cleared, std::uint32_t stars) {
    struct Ranked {
        const std::string* key;
        double mood;
    };
    std::vector<Ranked> ranked;
    // The views point into the keys of pets, which stays unchanged throughout.
    std::set<std::string_view> taken;
    for (const DesktopPet& pet : pets) {
        if (!taken.insert(pet.pet_key).second) continue;
        ranked.push_back({&pet.pet_key, mood_multiplier(pet.needs)});
    }
    // Stable, so pets of equal mood keep their input order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.mood > b.mood; });
    const double base = idle_rate(cleared, stars);
    // With base 36, moods 1.5, 1 and 0.5 earn 81, 36 and 9.
    std::vector<Earner> out;
    for (std::size_t i = 0; i < ranked.size() && i < std::size(kEarnerWeights); ++i)
        out.push_back({*ranked[i].key, (ranked[i].mood * base) * kEarnerWeights[i]});
    return out;
}

}  // namespace game
