/*
 * Gathers pet instances from the shared state for saving, sorts loaded ones by whether the library
 * can show them, and looks up care needs. The functions that read shared state take its locks
 * themselves, one after another. What they return is built for the caller, so later work on it
 * needs no lock.
 */
#include "state/app_state.h"

#include <algorithm>

namespace state {

// The braces fill the members by position, so this order has to match their declaration.
DataPaths DataPaths::in(const std::filesystem::path& folder) {
    return {folder / "settings.json", folder / "instances.json", folder / "care.json", folder / "game.json",
            folder / "buddy.json",    folder / "notes.json",     folder / "run.json"};
}

std::vector<std::filesystem::path> DataPaths::all() const { return {settings, instances, care, game, buddy, notes, run}; }

std::vector<Instance> snapshot_instances(AppState& state) {
    std::vector<Instance> list;
    {
        // Held only for this block, so the table is free again before the list is returned.
        auto table = state.instances.lock();
        list.reserve(table->size());
        for (const auto& [label, window] : *table) list.push_back(window.instance);
        sort_by_id(list);
    }
    return list;
}

std::vector<Instance> instances_to_save(AppState& state) {
    // The restore and held-back lists are read before the table: a pet leaves
    // them only after it entered the table, so it is always found in one.
    std::vector<Instance> waiting = state.restoring.copy();
    std::vector<Instance> held = state.held_back.copy();
    std::vector<Instance> list = snapshot_instances(state);
    auto add_new = [&list](std::vector<Instance>& more) {
        for (auto& instance : more) {
            auto same = [&](const Instance& i) { return i.id == instance.id; };
            // The first copy of an id wins: if pet 2 is in both the table and the restore list,
            // the table's is kept.
            if (std::none_of(list.begin(), list.end(), same)) list.push_back(std::move(instance));
        }
    };
    add_new(waiting);
    add_new(held);
    sort_by_id(list);
    return list;
}

SavedPets split_saved_pets(const library::PetLibrary& library, std::vector<Instance> saved) {
    SavedPets out;
    for (Instance& instance : saved) {
        if (library::find_pet(library, instance.pet_key)) {
            out.readable.push_back(std::move(instance));
            continue;
        }
        const bool unreadable = std::any_of(library.problems.begin(), library.problems.end(),
                                            [&](const library::LibraryProblem& p) { return p.key == instance.pet_key; });
        // A pet whose key has neither a library entry nor a problem lands in neither list and is
        // dropped.
        if (unreadable) out.held.push_back(std::move(instance));
    }
    return out;
}

std::optional<CareEntry> care_entry_of(AppState& state, std::string_view pet_key) {
    // This lock ends with the condition, before the care book is locked.
    if (!state.settings.lock()->care) return std::nullopt;
    auto book = state.care.lock();
    // An existing entry stays untouched; `made` is true only when the defaults were just inserted.
    auto [it, made] = book->pets.try_emplace(std::string(pet_key), kDefaultNeeds);
    return CareEntry{it->second, made};
}

// Asking also creates a missing entry, through care_entry_of.
std::optional<Needs> care_needs_of(AppState& state, std::string_view pet_key) {
    if (auto entry = care_entry_of(state, pet_key)) return entry->needs;
    return std::nullopt;
}

}  // namespace state
