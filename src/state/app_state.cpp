#include "state/app_state.h"

#include <algorithm>

namespace state {

DataPaths DataPaths::in(const std::filesystem::path& folder) {
    return {folder / "settings.json", folder / "instances.json", folder / "care.json", folder / "game.json",
            folder / "buddy.json",    folder / "notes.json",     folder / "run.json"};
}

std::vector<std::filesystem::path> DataPaths::all() const { return {settings, instances, care, game, buddy, notes, run}; }

std::vector<Instance> snapshot_instances(AppState& state) {
    std::vector<Instance> list;
    {
        auto table = state.instances.lock();
        list.reserve(table->size());
        for (const auto& [label, window] : *table) list.push_back(window.instance);
        sort_by_id(list);
    }
    return list;
}

std::vector<Instance> instances_to_save(AppState& state) {
    // The restore list is read before the table: a pet leaves the list only
    // after it entered the table, so it is always found in one of the two.
    std::vector<Instance> waiting = state.restoring.copy();
    std::vector<Instance> list = snapshot_instances(state);
    const std::size_t out = list.size();
    for (auto& instance : waiting) {
        auto same = [&](const Instance& i) { return i.id == instance.id; };
        if (std::none_of(list.begin(), list.begin() + std::ptrdiff_t(out), same)) list.push_back(std::move(instance));
    }
    sort_by_id(list);
    return list;
}

std::optional<CareEntry> care_entry_of(AppState& state, std::string_view pet_key) {
    if (!state.settings.lock()->care) return std::nullopt;
    auto book = state.care.lock();
    auto [it, made] = book->pets.try_emplace(std::string(pet_key), kDefaultNeeds);
    return CareEntry{it->second, made};
}

std::optional<Needs> care_needs_of(AppState& state, std::string_view pet_key) {
    if (auto entry = care_entry_of(state, pet_key)) return entry->needs;
    return std::nullopt;
}

}  // namespace state
